#pragma once
// What-if prediction: if the moving object goes on undisturbed from its present state, which of a
// set of candidate entities reaches its path first? A run snapshots the state the prediction
// needs, simulates the path into a 32-sample TimeSampleRing and scans the candidates in ascending
// entity order, keeping the earliest reach time among those within the distance, height and speed
// limits. Scripts call it as `what_if.first_to_reach`.
#include <cstdint>

#include "game/bindings/counted_short_list.h"
#include "game/data/tags/mask128.h"
#include "game/types/time_sample_ring.h"
#include "script/binding/arena.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table.h"
#include "script/modules/quantized_grid.h"

// The field-state record: the leading grid, a second grid-sized block, then the list.
struct FieldStateRecord {
    QuantizedGrid grid;
    QuantizedGrid second;
    CountedShortList list;

    static void init(FieldStateRecord* r);
};
static_assert(offsetof(FieldStateRecord, list) == 2 * sizeof(QuantizedGrid));

// The working state handed to the path simulation, which may change it freely.
struct WhatIfSnapshot {
    const void* environment;
    QuantizedGrid grid;
    CountedShortList list;
};

// The services the prediction calls. The engine's own are plain (a ballistic fill and linear
// blends); tests put theirs in place.
struct WhatIfServices {
    void (*simulate)(ArenaScope* scope, const Float4ValueA* launch_position, const Float4ValueA* launch_velocity,
                     int64_t start, WhatIfSnapshot* snapshot, TimeSampleRing* ring);
    bool (*reach_time)(const TimeSampleRing* ring, const int64_t* now, const int64_t* start, const float* from,
                       const float* offset, int64_t* out);
    bool (*bracket)(const TimeSampleRing* ring, int64_t t, int32_t* i0, int32_t* i1, float* f);
    bool (*velocity_at)(const TimeSampleRing* ring, int64_t t, RingVec4* out);
};
extern WhatIfServices g_what_if_services;
extern const WhatIfServices kPlainWhatIfServices;

namespace what_if_constants {
inline constexpr double kStartLookBack = 0.05;   // seconds before now at which the simulation starts
inline constexpr double kReachLookBack = 0.1;    // seconds: reach times must be after now minus this
inline constexpr float kInitialBound = 3.402823466e38f;
inline constexpr float kFieldRadiusSq = 90.0f * 90.0f;
inline constexpr float kReachDistanceSq = 5.0f * 5.0f;
inline constexpr float kHeightLimit = 2.5f;
inline constexpr float kMinSpeedSq = 0.25f;
inline constexpr int32_t kRingCapacity = 32;
inline constexpr size_t kScratchBytes = 32768;
inline constexpr double kSimStep = 0.1;          // seconds between simulated samples
inline constexpr float kGravity = 9.81f;
inline constexpr float kRestitution = 0.5f;
inline constexpr float kRollFriction = 0.8f;     // ground-speed factor kept at each bounce
}  // namespace what_if_constants

namespace WhatIfSim {

// Writes the chosen entity (kNoEntity when none) into *result and returns result. The subject
// must have a position element; a subject that is none or lacks one gives none at once. A
// candidate without a position element is skipped.
EntityIndex* run(EntityIndex* result, const Mask128* candidates, const int64_t* now, EntityIndex subject,
                 const ComponentTable* positions, const Float4ValueA* object_a, const Float4ValueA* object_b,
                 const void* environment, const FieldStateRecord* field_state, Mask128* out_mask);

// The plain path simulation: from the launch position and velocity, a ballistic fall with bounces
// at height 0, one sample per step from the start time until the ring is full.
void simulate(ArenaScope* scope, const Float4ValueA* launch_position, const Float4ValueA* launch_velocity,
              int64_t start, WhatIfSnapshot* snapshot, TimeSampleRing* ring);

int script_first_to_reach(lua_State* L);

}  // namespace WhatIfSim

// The position-table class through which scripts hand ComponentTables of ground positions (two
// floats x, z at the start of each element).
extern LuaBoundClass g_position_table_class;
extern LuaBoundClass g_field_state_class;
