#pragma once
// What a match-up screen shows of a match besides its two teams: the two per-side records it is
// given (each ending with the side's 16-bit number), the match kind, and the match title made
// from both team names.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct MatchState;
struct NameHandle;

struct SideNumberRecord {
    uint16_t number;
};
struct SideRecords {
    SideNumberRecord sides[2];
};
static_assert(sizeof(SideRecords) == 4 && offsetof(SideRecords, sides[1].number) == 2);

// A match kind: a script value whose value is an integer.
struct MatchKind {
    int32_t value;
};

// "<side 1> v <side 2>", interned (the caller owns the reference). `records`, `state` and
// `formatted` (the match-format byte is 2) are what a richer title reads; the plain title
// names only the teams.
NameHandle* compose_match_title(const SideRecords& records, const MatchState& state, const char* side1_name,
                                const char* side2_name, bool formatted);

extern LuaBoundClass g_side_records_class;
extern LuaBoundClass g_match_kind_class;
