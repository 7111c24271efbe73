#pragma once
// The position sampler: time-stamped 3-D samples of a moving entity, kept oldest first, and the
// rebuild of a pair's adjustment row over the 64 position codes from them. The codes the recent
// samples came near gain weight, the others give up the same amount in equal shares.
#include <cstddef>
#include <cstdint>

#include "game/ai/pair_stats/pair_stats.h"
#include "script/binding/value_classes.h"

struct Boundary224;

constexpr int64_t kSampleTimeUnset = static_cast<int64_t>(0xC000000000000000ull);

struct PositionSample {
    float x, y, z, w;
    int64_t time;
    uint8_t flags;  // bit 0: quick, bits 1 and 2: counted as outside
    uint8_t pad[7];
};
static_assert(sizeof(PositionSample) == 32 && offsetof(PositionSample, time) == 16);

// A list of samples as their producer hands them over.
struct SampleList {
    int32_t count;
    const PositionSample* samples;
};

// The scale and the field geometry the sampler reads: its outline, its span (45th float) and
// position (47th float).
struct SampleBoundary {
    float scale;
    const Boundary224* shape;
};
static_assert(sizeof(SampleBoundary) == 16);

// The constants of the row rebuild.
constexpr float kQuickAge = 0.25f;
constexpr float kQuickGrowth = 6.0f;
constexpr float kQuickMinRadius = 2.0f;
constexpr float kRowGrowth[5] = {4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
constexpr float kRowMaxRadius = 20.0f;
constexpr float kNearLimit = 15.0f;
constexpr float kPlaceWeight[4] = {0.4f, 0.3f, 0.2f, 0.1f};
constexpr float kRowCap = 10.0f;
constexpr float kShareThreshold = 0.5f;
constexpr int32_t kSampleWeightSets = 3;
// Six weights per set: the five age rows and the quick row.
constexpr float kSampleWeights[kSampleWeightSets][6] = {
    {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 1.0f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
};

// Codes 8, 9, 12, 13, 30, 37 and 51 to 56 are never scored.
bool position_code_unscored(int32_t code);

struct alignas(16) PositionSampler {
    static constexpr int32_t kCapacity = 1024;
    static constexpr int32_t kCodes = 63;

    void* source;
    int64_t start_time;
    struct {
        int32_t count;
        int32_t capacity;
        alignas(16) PositionSample items[kCapacity];
    } samples;
    Float2ValueA locations[kCodes];
    alignas(16) uint8_t extras[kCodes][16];
    float row[64];
    uint8_t excluded[kCodes];

    void construct();
    void start(void* src, int64_t time);
    void restart();
    // Appends the samples newer than the newest stored one (dropping the oldest when full); true
    // when the newest stored sample counts as outside (Algorithms of the owner's notes).
    bool add_samples(const SampleList& list, const SampleBoundary& boundary);
    // Rebuilds `row` for the pair from its adjustment row in the statistics. `reach` holds the
    // reach heights of the fielders (n of them).
    void update_row(const SampleBoundary& boundary, PairStats& stats, PairKey pair, int32_t weight_set,
                    const float* reach, int32_t n);
};
static_assert(sizeof(PositionSampler) == 34640 && alignof(PositionSampler) == 16);
static_assert(offsetof(PositionSampler, samples) == 16 && offsetof(PositionSampler, locations) == 16 + 16 + 32768 &&
              offsetof(PositionSampler, extras) == 33312 && offsetof(PositionSampler, row) == 34320 &&
              offsetof(PositionSampler, excluded) == 34576);
