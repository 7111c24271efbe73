// Slot pair state operations.
#include "game/types/slots/slot_pair.h"

#include <cstring>

// Changes the slot pair in place: a reset zeroes it and then unsets both entities and the three
// times, an assignment fills one slot, and the cycle is worked out from both slots. Assigning
// unsets the shared pair time even when the slot index is invalid.
void SlotPair::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    for (SlotPairEntry& e : slots) {
        e.entity = kSlotNoEntity;
        e.time = kTimeUnset;
    }
    pair_time = kTimeUnset;
}

void SlotPair::assign(int32_t s, uint8_t entity_byte, int64_t t) {
    if (SlotPairEntry* e = entry(s)) {
        const int32_t own = s == 0 ? kSideFirst : kSideSecond;
        e->side_a = s == 0 ? kSideSecond : kSideFirst;
        e->side_b = own;
        e->side_c = own;
        e->entity = entity_byte;
        e->phase = 0;
        e->time = t;
    }
    pair_time = kTimeUnset;
}

void SlotPair::set_target(int32_t s, int32_t n) {
    if (SlotPairEntry* e = entry(s)) {
        e->target = n;
        if (n > e->peak_target) e->peak_target = n;
    }
}

bool SlotPair::below_target(int32_t s) const { return valid(s) && slots[s].count < slots[s].target; }
bool SlotPair::has_mode(int32_t s) const { return !valid(s) || slots[s].mode != 0; }

// Counts 2 and 3 with targets 3 and 3 give cycle 3, the lower count plus one. Equal counts advance
// only while a slot has a nonzero phase and slot 0's side_c equals its side_a.
void SlotPair::update_cycle() {
    const int32_t c0 = slots[0].count, c1 = slots[1].count;
    const int32_t low = c0 < c1 ? c0 : c1;
    const int32_t low_target = slots[0].target < slots[1].target ? slots[0].target : slots[1].target;
    int32_t step = low_target > low ? 1 : 0;
    if (c0 == c1) {
        const bool moving = slots[0].phase != 0 || slots[1].phase != 0;
        if (!(moving && slots[0].side_c == slots[0].side_a)) step = 0;
    }
    cycle = low + step;
    started = 1;
}

void SlotPair::begin() {
    // update_cycle sets the same flag, so a begin after it leaves the counts as they are.
    if (started) return;
    started = 1;
    slots[0].count = slots[1].count = 0;
}
