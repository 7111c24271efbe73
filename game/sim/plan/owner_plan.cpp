/*
 * Sets up, empties and copies the fixed-size plan records, all in place and without allocating.
 * Construction zeroes a record, writes the list capacities and ends in the reset, which never
 * touches capacities and so depends on them being set first. Copies move only the counted entries,
 * clamped to the room, so whatever lies past a count in the destination is old data and must not
 * be read.
 */
#include "game/sim/plan/owner_plan.h"

#include <cstring>

void PlanTarget::reset(PlanTarget* t) {
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    // Tick 0 is a valid time, so the zeroed words need -1 to read as none.
    t->time = -1;
    t->aux = -1;
}

void PlanChoice::reset(PlanChoice* c) {
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    PlanTarget::reset(&c->first);
    PlanTarget::reset(&c->second);
    // Must follow the memset: the zero it leaves would read as action kind 0.
    c->kind = kPlanChoiceUnset;
}

void PlanChoiceList::fill_defaults() {
    // A negative count would index before the array. With count 2, entries 2, 3 and 4 are reset
    // and the count ends at 5.
    if (count < 0) count = 0;
    while (count < kPlanChoiceCapacity) PlanChoice::reset(&choices[count++]);
}

void PlanChoiceList::assign(PlanChoiceList* dst, const PlanChoiceList& src) {
    if (dst == &src) return;
    const int32_t n = src.in_use();
    // Bounded to five entries by in_use, so a bad source count cannot overrun the array.
    if (n > 0) std::memcpy(static_cast<void*>(dst->choices), src.choices, sizeof(PlanChoice) * static_cast<size_t>(n));
    dst->count = n;
}

void PlanChoiceList::copy_construct(PlanChoiceList* dst, const PlanChoiceList& src) {
    if (dst == &src) return;
    // The destination may be raw memory, and assign leaves these two words alone.
    dst->capacity = kPlanChoiceCapacity;
    dst->reserved = 0;
    assign(dst, src);
}

Component38080* Component38080::init(Component38080* c) {
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->plans.capacity = kPlanMemberCapacity;
    for (PlanChoiceList& l : c->plans.lists) l.capacity = kPlanChoiceCapacity;
    c->current_plan.capacity = kPlanChoiceCapacity;
    c->members.capacity = kPlanMemberCapacity;
    for (PlanMember& m : c->members.entries) PlanMember::init(&m);
    c->candidates.capacity = kPlanCandidateCapacity;
    PlanMember::init(&c->current_member);
    c->owner = 0;
    // All counts are 0 here, so the reset's loops do nothing; it empties the current member and
    // sets selected to -1.
    reset(c);
    return c;
}

void Component38080::reset(Component38080* c) {
    for (int32_t i = 0, n = c->plans_in_use(); i < n; ++i) {
        PlanChoiceList& l = c->plans.lists[i];
        // Goes over all five choices, not just the counted ones, so no old target survives in a
        // used list.
        for (PlanChoice& choice : l.choices) PlanChoice::reset(&choice);
        l.count = 0;
    }
    // Zeroed only after the loop, which takes its bound from this count.
    c->plans.count = 0;
    c->current_plan.count = 0;
    for (int32_t i = 0, n = c->members_in_use(); i < n; ++i) {
        c->members.entries[i].candidate_keys.count = 0;
        c->members.entries[i].matched_keys.count = 0;
    }
    c->members.count = 0;
    PlanMember::reset(&c->current_member);
    c->candidates.count = 0;
    c->selected = -1;
}

// Unlike reset, leaves the choices' contents, selected and owner as they are.
void Component38080::clear(Component38080* c) {
    c->candidates.count = 0;
    c->current_member.candidate_keys.count = 0;
    c->current_member.matched_keys.count = 0;
    for (int32_t i = 0, n = c->members_in_use(); i < n; ++i) {
        c->members.entries[i].candidate_keys.count = 0;
        c->members.entries[i].matched_keys.count = 0;
    }
    c->members.count = 0;
    c->current_plan.count = 0;
    for (int32_t i = 0, n = c->plans_in_use(); i < n; ++i) c->plans.lists[i].count = 0;
    c->plans.count = 0;
}

void Component38080::assign(Component38080* dst, const Component38080& src) {
    if (dst == &src) return;
    const int32_t plans = src.plans_in_use();
    for (int32_t i = 0; i < plans; ++i) {
        // The list assign does not write the capacity, so it is set here.
        dst->plans.lists[i].capacity = kPlanChoiceCapacity;
        PlanChoiceList::assign(&dst->plans.lists[i], src.plans.lists[i]);
    }
    dst->plans.count = plans;
    PlanChoiceList::assign(&dst->current_plan, src.current_plan);
    const int32_t members = src.members_in_use();
    for (int32_t i = 0; i < members; ++i) PlanMember::assign(&dst->members.entries[i], src.members.entries[i]);
    dst->members.count = members;
    PlanMember::assign(&dst->current_member, src.current_member);
    dst->selected = src.selected;
    const int32_t candidates = src.candidates_in_use();
    if (candidates > 0)
        std::memcpy(static_cast<void*>(dst->candidates.entries), src.candidates.entries,
                    sizeof(PlanTarget) * static_cast<size_t>(candidates));
    dst->candidates.count = candidates;
    dst->owner = src.owner;
}

MemberSlot* MemberSlot::init(MemberSlot* s) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    PlanMember::init(&s->current_member);
    s->plan.count = 0;
    s->plan.capacity = kPlanChoiceCapacity;
    reset(s);
    return s;
}

// The plan keeps its count, so a caller that wants it empty too must zero it.
void MemberSlot::reset(MemberSlot* s) {
    s->owner = 0;
    s->flag = 0;
    PlanMember::reset(&s->current_member);
}

void MemberSlot::clear(MemberSlot* s) {
    s->plan.count = 0;
    s->current_member.candidate_keys.count = 0;
    s->current_member.matched_keys.count = 0;
}
