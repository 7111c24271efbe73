/*
 * Sets up, copies and compares plan members in storage the caller provides. init zeroes the whole
 * record and fixes the list capacities before it runs reset, so reset alone is enough to reuse a
 * member that has been through init. assign also leaves the destination's capacities alone, which
 * is why copy_construct calls init first.
 */
#include "game/sim/plan/plan_member.h"

#include <cfloat>
#include <cstring>
#include <initializer_list>

PlanMember* PlanMember::init(PlanMember* m) {
    // Clears the reserved bytes and name slots as well, which reset does not touch.
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    for (PlanNameList* list : {&m->candidate_keys, &m->matched_keys}) {
        list->capacity = kPlanNameCapacity;
        list->grow_step = 0;
    }
    reset(m);
    m->extra = 0.0f;
    return m;
}

void PlanMember::reset(PlanMember* m) {
    m->time = m->key_a = m->key_b = -1;
    m->position[0] = m->position[1] = 0.0f;
    m->facing[0] = 0.0f;
    m->facing[1] = 1.0f;
    m->value_a = m->value_c = 0.0f;
    m->value_b = FLT_MAX;
    m->value_d = 24.0f;
    std::memset(m->vector_a, 0, sizeof m->vector_a);
    std::memset(m->vector_b, 0, sizeof m->vector_b);
    m->state = static_cast<int32_t>(PlanMemberState::Waiting);
    // Lists are emptied by count alone; old handles stay in the slots, so readers must stop at
    // in_use().
    m->candidate_keys.count = 0;
    m->matched_keys.count = 0;
    m->tags = Mask128{{0, 0}};
    m->extra_present = 0;
    m->flag = 0;
}

namespace {
void copy_names(PlanNameList* dst, const PlanNameList& src) {
    // A count of 200 copies 128 names and stores 128, so the destination's count is in range even
    // when the source's is not.
    const int32_t n = src.in_use();
    for (int32_t i = 0; i < n; ++i) dst->names[i] = src.names[i];
    dst->count = n;
}
}  // namespace

void PlanMember::assign(PlanMember* dst, const PlanMember& src) {
    if (dst == &src) return;
    dst->time = src.time;
    std::memcpy(dst->position, src.position, sizeof dst->position);
    std::memcpy(dst->facing, src.facing, sizeof dst->facing);
    dst->value_a = src.value_a, dst->value_b = src.value_b, dst->value_c = src.value_c, dst->value_d = src.value_d;
    std::memcpy(dst->vector_a, src.vector_a, sizeof dst->vector_a);
    std::memcpy(dst->vector_b, src.vector_b, sizeof dst->vector_b);
    dst->key_a = src.key_a, dst->key_b = src.key_b;
    dst->state = src.state;
    copy_names(&dst->candidate_keys, src.candidate_keys);
    copy_names(&dst->matched_keys, src.matched_keys);
    dst->tags = src.tags;
    if (src.extra_present) dst->extra = src.extra;
    dst->extra_present = src.extra_present;
    dst->flag = src.flag;
}

void PlanMember::copy_construct(PlanMember* dst, const PlanMember& src) {
    // Must come before init, which would wipe the source.
    if (dst == &src) return;
    init(dst);
    assign(dst, src);
}

bool PlanMember::equals(const PlanMember& a, const PlanMember& b) {
    if (a.time != b.time || !(a.tags == b.tags) || a.state != b.state)
        return false;
    if (!a.extra_present || !b.extra_present) return !a.extra_present && !b.extra_present;
    // Neither less nor greater counts as equal, so a NaN matches any number here.
    return !(a.extra < b.extra) && !(a.extra > b.extra);
}
