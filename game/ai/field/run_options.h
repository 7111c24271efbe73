#pragma once
// Run planning: for a runner at a point of the field plane, the time to reach each end of the
// pitch on a first or second run, on either leg, classified against the lead and base times of
// the pair summary.
#include <cstddef>
#include <cstdint>

struct PairSummary;

// Tunables of the planner (seconds and field units).
inline constexpr float kNegExtentScale = -0.5f;   // where an end of negative sign lies, per span
inline constexpr float kStartDelay = 0.4f;        // added on a first run
inline constexpr float kTurnDelay = 0.8f;         // added on a second run, and for the farther end
inline constexpr float kLegFreeDistance = 2.0f;   // leg distance that costs only the base time
inline constexpr float kLegBaseTime = 0.3f;
inline constexpr float kLegTimePerDistance = 0.05f;

// Field-geometry floats the planner reads (indices into the 224-byte record's floats).
inline constexpr int32_t kGeometrySpanFloat = 44;
inline constexpr int32_t kGeometryBandCapFloat = 50;

enum RunResult : int32_t { kRunBeforeLead = 0, kRunAfterLead = 1, kRunBeforeBase = 2, kRunAfterBase = 3 };

struct alignas(16) RunnerProfile {
    float tunables[17];
    float band_near[2];  // each band's speed is its second float
    float band_mid[2];
    float band_far[2];
    uint8_t reserved_a[4];
    float band_limits[4];  // second: near limit, third: mid limit
    uint8_t reserved_b[16];
};
static_assert(sizeof(RunnerProfile) == 128 && offsetof(RunnerProfile, band_near) == 68 &&
              offsetof(RunnerProfile, band_far) == 84 && offsetof(RunnerProfile, band_limits) == 96);

struct RunOption {
    int32_t code;  // 1 leg 1 end 1, 2 leg 0 end 1, 3 leg 1 end 2, 4 leg 0 end 2
    int32_t end;   // 1 or 2
    int32_t leg;
    int32_t run;   // 0 first, 1 second
    float time;
    int32_t result;
    float margin;
    float speed;
    float distance;
};
static_assert(sizeof(RunOption) == 36 && offsetof(RunOption, time) == 16 && offsetof(RunOption, distance) == 32);

struct RunOptionList {
    static constexpr int32_t kCapacity = 8;
    int32_t count;
    int32_t capacity;
    int64_t word;
    RunOption options[kCapacity];

    void init() { count = 0, capacity = kCapacity, word = 0; }
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
    // The first option with that end on leg 1, with that code, or of that run; else the last
    // option; null on an empty list.
    const RunOption* find_by_end(int32_t end) const;
    const RunOption* find_by_code(int32_t code) const;
    const RunOption* first_of_run(int32_t run) const;
    const RunOption* first() const { return size() > 0 ? &options[0] : nullptr; }
};
static_assert(sizeof(RunOptionList) == 304);

namespace RunPlanner {
// The band speed for a distance: the band of the capped distance (at least the unit factor).
float speed_for_distance(const RunnerProfile& profile, const float* geometry, float distance);
// Appends the eight options while room remains, then classifies every option of the list.
void build_options(const RunnerProfile& profile, const float* geometry, const PairSummary& summary, int32_t direction,
                   const float* runner, const float* p1, const float* p2, const float* v, RunOptionList& list);
// build_options, then the list sorted by run_option_before.
void plan(const RunnerProfile& profile, const float* geometry, const PairSummary& summary, int32_t direction,
          const float* runner, const float* p1, const float* p2, const float* v, RunOptionList& list);
// The best option of a fresh plan with no leg points.
RunOption best(const RunnerProfile& profile, const float* geometry, const PairSummary& summary, int32_t direction,
               const float* runner);
}  // namespace RunPlanner

bool run_option_before(const RunOption& x, const RunOption& y);
