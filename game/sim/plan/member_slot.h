#pragma once
// The member slot kernel: fills an entity's MemberSlot from the owner's member plan state, taking
// the current member when the entity's scheduled event is pending or the entity is within reach
// of it, and otherwise the first other member the entity can reach in time.
#include <cstdint>

#include "game/sim/plan/owner_plan.h"

struct ComponentRef;
struct EntityContext;
struct JobTypeDescriptor;

namespace member_slot {
inline constexpr int32_t kInputs = 23;
inline constexpr int32_t kTakenState = 3;  // the member counter of a taken member
inline constexpr int32_t kLeastState = 2;  // members below this counter are not reachable
// The record the reach queries are filed under (its 16-bit name key).
inline constexpr const char* kMemberReachRecordName = "member_reach";
}  // namespace member_slot

// True when the entity can reach member m's ground position before m's time: it stands within
// `reach` of it already, or a straight run at the speed cap (the smaller of the member's limit and
// the profile's cap, 0 for the profile under tag 12) gets there in the seconds left. Past the
// first test the result is also stored in the slot's flag. `inputs` are the kernel's.
bool member_reachable(const PlanMember& m, const ComponentRef* inputs, MemberSlot* slot, float reach);

// 23 inputs: entity set, tunables, path track, slot record (size only), owner record, clock, side
// table, side number, movement profile, motion owner, seven what-if records (size only here),
// a scale record, member plan state, scheduled event. Output 0 the entity's MemberSlot.
void member_slot_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor g_member_slot_job_type;
