#include "game/sim/plan/plan_member.h"

#include <cfloat>
#include <cstring>
#include <initializer_list>

PlanMember* PlanMember::init(PlanMember* m) {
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
    m->candidate_keys.count = 0;
    m->matched_keys.count = 0;
    m->tags = Mask128{{0, 0}};
    m->extra_present = 0;
    m->flag = 0;
}
