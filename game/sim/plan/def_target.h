#pragma once
// Target scoring of one action definition for one plan member: the first kind-1 part that the
// predicted motion reaches in time and whose placement lines up with the motion and the member
// within the tuning's three angle limits. Every part looked at is entered in the caller's
// candidate list while it has room.
#include <cstdint>

#include "game/bindings/tunables_record.h"
#include "game/sim/plan/action_def.h"
#include "game/sim/plan/owner_plan.h"

namespace def_target {
// A packed placement: offset bytes (x low, z high) at 1/32 unit from -4, angles in 1/65536 turns
// from -pi.
inline constexpr float kPackScale = 1.0f / 32.0f;
inline constexpr float kPackOffset = 4.0f;
inline constexpr float kAngleScale = 6.28318530718f / 65536.0f;
inline constexpr float kAngleOffset = 3.14159265359f;
inline constexpr float kReachEpsilon = 1e-4f;
inline constexpr float kHoldTicks = 100.0f;  // ticks per hold count
inline constexpr float kNoTargetCost = 3.402823466e38f;
}  // namespace def_target

// The predicted motion the target is scored against: position, reference direction, velocity
// (ground pairs) and the look-ahead tick.
struct TargetMotion {
    float position[2];
    float direction[2];
    float velocity[2];
    int64_t t0;
};

// The tick at which the motion reaches the ground point; false when it does not in time.
bool arrival_time(const TunablesRecord& tuning, const TargetMotion& m, const float point[2], int64_t* time);
// The aim point and direction and the two placements of a part for the member.
void place_def_part(const PlanMember& member, const ActionDefPart& part, const TargetMotion& m, PlanTarget* entry);
// The cost (aim alignment plus facing alignment) of the first part that passes, copied to
// `out`; kNoTargetCost (out untouched) when none passes.
float score_def_target(const TunablesRecord& tuning, const TargetMotion& m, const ActionDef& def, const PlanMember& member,
                       PlanTarget* out, Component38080::Candidates* candidates);
