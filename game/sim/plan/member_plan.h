#pragma once
// The member plan kernel: refreshes the owner's member plan state for one entity each step. Every
// member gets tag bits from the predicted motion (speed band, direction sector), the entity's
// role, the level and the shared tags; its matched definitions; and three target choices.
#include <cstdint>

#include "game/sim/plan/owner_plan.h"

struct ComponentRef;
struct EntityContext;
struct JobTypeDescriptor;

namespace member_plan {
inline constexpr int32_t kInputs = 18;
inline constexpr float kDegreesPerRadian = 57.29577951308232f;
inline constexpr float kSectorOffset = 180.0f;  // straight ahead maps to 180, straight behind to 0 or 360
inline constexpr float kSectorMax = 360.0f;
inline constexpr float kLevelScale = 1.0f / 255.0f;
inline constexpr float kHeadingEpsilon = 1e-8f;
inline constexpr float kReachEpsilon = 1e-4f;
inline constexpr float kVelocityEpsilon = 1e-8f;
struct Sector {
    float upper;
    int32_t bit;
};
// Eight 45-degree sectors around the heading; behind wraps to the first sector's bit.
inline constexpr Sector kDirectionSectors[8] = {{22.5f, 33}, {67.5f, 34},  {112.5f, 35}, {157.5f, 36},
                                                {202.5f, 37}, {247.5f, 38}, {292.5f, 39}, {360.0f, 33}};
// The tuning fields by byte position: reach radius, look-ahead and longest arrival in seconds,
// shortest and longest hold in seconds, the four level thresholds.
inline constexpr int32_t kReachByte = 0, kLookAheadByte = 4, kArrivalByte = 8, kMinHoldByte = 36, kMaxHoldByte = 40;
inline constexpr int32_t kLevelBytes[4] = {276, 280, 284, 288};
// A kind-1 or kind-2 part: target key (int64) at byte 16; a kind-1 part's hold seconds (float) at 24.
inline constexpr int32_t kPartKeyByte = 16, kPartHoldByte = 24;
}  // namespace member_plan

// The role class of a role code: 0 for 63; 1, 3 to 7 by the fixed lists; 8 for 22 and 64-255.
int32_t member_role_class(uint8_t code);

// 18 inputs: entity set, tunables, definitions, owner record, focus record, motion owner, motion
// path record, movement profile, clock, move choice, scheduled event, shared tags, role table,
// level record, side table, side number, member slot (size only), previous plan state. Output 0
// the plan state being built.
void member_plan_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor g_member_plan_job_type;
