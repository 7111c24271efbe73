#pragma once
// A candidate of a ranked list: an entity byte and its cost (lower is better).
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct CandidateEntry {
    uint8_t entity;  // 128: none
    uint8_t pad[3];
    float cost;

    // a.cost < b.cost; false when either is NaN.
    static bool cost_less(const CandidateEntry& a, const CandidateEntry& b) { return a.cost < b.cost; }
};
static_assert(sizeof(CandidateEntry) == 8 && offsetof(CandidateEntry, cost) == 4);

extern LuaBoundClass g_candidate_entry_class;
