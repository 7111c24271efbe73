#pragma once
// Where a predicted path crosses the planes of the surface groups, and the blends of those
// crossings over the groups' samples: one crossing and one blend per group, by group name.
#include <cstddef>
#include <cstdint>

#include "game/types/surfaces/inline_name_map.h"

struct alignas(16) PathCrossing {
    float world_point[4];
    float offset[4];  // world point minus the placed group centre
    float u, v;
    int64_t time;
    int32_t priority;
    uint8_t soon;     // the group's lead time exceeds the seconds until the crossing
    uint8_t flagged;  // one of the group's lowest three flag bits is set
};
static_assert(sizeof(PathCrossing) == 64 && offsetof(PathCrossing, time) == 40 && offsetof(PathCrossing, priority) == 48);

struct CrossingBlend {
    int32_t sample_index[3];
    int32_t vertex[3];  // mesh vertex index + 1
    float weight[3];
    int64_t lead_start;
    int64_t crossing_time;
    int32_t priority;
    float distance;
    uint8_t code_a;
    uint8_t code_b;
    uint8_t inside;
    uint8_t soon;
    uint8_t flagged;
    uint8_t reserved[11];

    void reset();
};
static_assert(sizeof(CrossingBlend) == 80 && offsetof(CrossingBlend, lead_start) == 40 && offsetof(CrossingBlend, inside) == 66);

struct alignas(16) PathCrossingSet {
    InlineNameMap<PathCrossing> crossings;
    InlineNameMap<CrossingBlend> blends;
    float origin[2];
    float facing[2];
    const void* selected;  // the timeline entry of the last crossing, or null

    void construct();
    void destruct();
};
static_assert(sizeof(InlineNameMap<PathCrossing>::Entry) == 80 && sizeof(InlineNameMap<CrossingBlend>::Entry) == 88);
static_assert(sizeof(PathCrossingSet) == 6816);

struct CrossingChoice {
    int64_t crossing_time;
    int64_t lead_offset;  // lead start minus now, in ticks
    NameHandle* name;
    uint8_t inside;
    uint8_t soon;
};
static_assert(sizeof(CrossingChoice) == 32 && offsetof(CrossingChoice, inside) == 24);

namespace crossing_constants {
inline constexpr float kLargeDistance = 1e30f;
inline constexpr int64_t kTicksPerLeadStep = 100;  // one tenth of a second in millisecond ticks
inline constexpr float kInsideAdjust = -0.5f;
inline constexpr int32_t kSoonLeadCut = 5;  // lead steps a soon crossing gives up
}  // namespace crossing_constants

struct ComponentRef;
struct EntityContext;
// Inputs: entity list, participating list, previous crossing set, group set, mesh set, now (16
// bytes), a pair of side lists, the match context; outputs: the crossing set and the choice.
void system_blend_crossings(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                            ComponentRef* outputs);

// The timeline handed to the crossing kernel: a count and up to 29 entries of 24 bytes, each
// beginning with its time, in time order.
struct TimelineEntry {
    int64_t time;
    uint8_t data[16];
};
struct Timeline704 {
    int32_t count;
    int32_t reserved;
    TimelineEntry entries[29];
};
static_assert(sizeof(Timeline704) == 704);
// The last entry whose time is not after t; -1 when none.
int32_t find_timeline_entry(const Timeline704* timeline, int64_t t);

namespace crossing_constants {
inline constexpr float kMinSpeedSquared = 0.01f;
inline constexpr float kMinHorizontal = 1e-3f;
inline constexpr float kCrossingSlack = 0.25f;  // seconds
inline constexpr bool kUseVelocityFacing = true;
inline constexpr bool kForceLive = false;
inline constexpr int32_t kRestrictedKindFirst = 51;
inline constexpr int32_t kRestrictedKindLast = 56;
}  // namespace crossing_constants
namespace context_keys {
inline constexpr const char* kCrossingsEnabled = "crossings_enabled";
inline constexpr const char* kCrossingRole = "crossing_role";
}  // namespace context_keys

// Inputs 0 to 15 as listed in path_crossings.cpp; output 0 the crossing set. The context integer
// is a position in the entity list of input 2.
void system_find_path_crossings(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                                ComponentRef* outputs);
