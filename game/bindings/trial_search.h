#pragma once
// The trial search: requests run in rounds of up to five trial simulations over a pool of trial
// world blocks; after each round the outcomes are triangulated, the aim point's weights
// interpolate the parameter values, and a script callback judges whether the search is done.
#include <cstddef>
#include <cstdint>

#include "game/bindings/trial_bank.h"
#include "game/sim/anim/sim_points.h"

// Weights at or below this add nothing to the interpolated values.
inline constexpr float kTrialWeightThreshold = 1e-4f;
// The pattern of trial world names (the trial index follows) and the pool's default name.
inline constexpr char kTrialWorldNamePattern[] = "trial_search_world_%d";
inline constexpr char kTrialSearchDefaultName[] = "trial search";

struct TrialRequest {
    TrialConfig* config;
    SimPoints* result;
    // Registry reference of {callback, configuration, result record}: the callback is called
    // through it, and it keeps both records alive while the request is pending.
    int32_t callback_ref;
    int32_t round;
};
static_assert(sizeof(TrialRequest) == 24);

struct SampleSet {
    static constexpr int32_t kCapacity = 5;
    int32_t count;
    int32_t capacity;
    int64_t word;
    struct {
        float x, y;
    } pairs[kCapacity];
};
static_assert(sizeof(SampleSet) == 56);

struct TrialSearch {
    static constexpr int32_t kRequestCapacity = 52;
    static constexpr int32_t kPoolCapacity = 50;
    static constexpr int32_t kRounds = 5;
    static constexpr int32_t kTrialsPerRound = 5;

    struct {
        int32_t count;
        int32_t capacity;
        int64_t word;
        TrialRequest items[kRequestCapacity];
    } requests;
    struct {
        int32_t capacity;
        void* first_free;
        void* block;
        int32_t in_use;
        int32_t highest;
        int64_t stride;
        uint8_t flag;
        char name[64];
    } pool;
    struct {
        int32_t count;
        int32_t capacity;
        int64_t word;
        SampleSet items[SampleSet::kCapacity];
    } sample_sets;
    int32_t lookup_parameter;
    // Registry reference of the script value handed to the setup function (-1 none), in the room
    // of a pointer.
    alignas(8) int32_t context_ref;
    int32_t context_spare;
    int32_t setup_function;
    TrialWorldManager* manager;

    TrialSearch();
    ~TrialSearch();
    TrialSearch(const TrialSearch&) = delete;
    TrialSearch& operator=(const TrialSearch&) = delete;

    int32_t free_block_count() const;
    // Collects the running round of a request: worlds back to the pool, outcomes into the slots.
    void collect(const TrialRequest& request);
    // Collects every pending request without calling callbacks and empties the list.
    void finish_all(lua_State* L);
    // The request leaves the list: its configuration is no longer this search's.
    void let_go(const TrialRequest& request);
    // Rebuilds the result record's interpolated values from its slots around the aim point.
    void interpolate(const TrialRequest& request) const;

    void* take_block();
    void return_block(void* block);
};
static_assert(sizeof(TrialSearch) == 1704);
static_assert(offsetof(TrialSearch, pool) == 1264 && offsetof(TrialSearch, sample_sets) == 1376 &&
              offsetof(TrialSearch, lookup_parameter) == 1672 && offsetof(TrialSearch, setup_function) == 1688 &&
              offsetof(TrialSearch, manager) == 1696);

// Copies text into a 64-byte buffer keeping at most 63 bytes; a cut inside a UTF-8 character
// moves back to that character's start.
void copy_name_text(char out[64], const char* text);

extern LuaBoundClass g_trial_search_class;
