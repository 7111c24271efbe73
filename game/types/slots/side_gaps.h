#pragma once
// Side gap estimates: for an entity in one slot of the slot pair, how far its reach lies from each
// of the two sides, how long covering each gap takes, the event ring's delays for its sides and
// two limits blended by an input value.
#include <cstddef>
#include <cstdint>

#include "game/types/slots/slot_pair.h"
#include "script/hosting/component_table.h"
#include "script/hosting/pose_anchors.h"

namespace side_gap_constants {
inline constexpr float kOpposedOffset = 1.0f;  // seconds added when the speed points away
inline constexpr float kBlendRate = 0.1f;
}  // namespace side_gap_constants

struct alignas(16) SideGapEstimate {
    int32_t slot;
    int32_t nearer_side;
    float offset_1, offset_2;
    float gap_1, gap_2;
    float time_1, time_2;
    float span_ratio;
    float own_delay;
    float margin;
    float other_delay;
    float base_delay;
    float own_side_distance, other_side_distance;
    float choice;
    float input_value;
    float reach;
    uint8_t flagged_reach;
    uint8_t reach_beyond;
    float limit_a, limit_b;
    int64_t stamp;
    uint8_t slow;
    uint8_t wide;

    // Slot 2 and zeros, except the four delays, the choice and the input value.
    void reset();
    float gap_for(int32_t side) const { return side == 1 ? gap_1 : (side == 2 ? gap_2 : 0.0f); }
    float offset_for(int32_t side) const { return side == 1 ? offset_1 : (side == 2 ? offset_2 : 0.0f); }
    float time_for(int32_t side) const { return side == 1 ? time_1 : (side == 2 ? time_2 : 0.0f); }
};
static_assert(sizeof(SideGapEstimate) == 112 && offsetof(SideGapEstimate, reach) == 68 &&
              offsetof(SideGapEstimate, limit_a) == 76 && offsetof(SideGapEstimate, stamp) == 88 &&
              offsetof(SideGapEstimate, slow) == 96);

struct GapRange {
    float start, end;
};
struct SideGapParams {
    float p0, p1, p2, p3, p4;
    GapRange range_a, range_b, range_c;
    float p11, p12, p13, p14, p15, p16, p17, p18, p19, p20;

    GapRange* range_at(int32_t index) { return index == 0 ? &range_a : (index == 1 ? &range_b : &range_c); }
};
static_assert(sizeof(SideGapParams) == 84 && offsetof(SideGapParams, p14) == 56 && offsetof(SideGapParams, p20) == 80);

// The reach (the most extreme height of the anchors used: the flagged ones when any is flagged,
// else all nineteen) and whether it came from flagged points.
void reach_from_anchors(SideGapEstimate* out, const PoseAnchorSet* anchors, const uint8_t* extra_points);

// Inputs 0 to 16 as listed in side_gaps.cpp; output 0 the estimate. The context integer is the
// entity.
void system_estimate_side_gaps(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                               ComponentRef* outputs);

extern LuaBoundClass g_side_gap_estimate_class;
extern LuaBoundClass g_side_gap_params_class;
