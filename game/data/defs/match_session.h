#pragma once
// Everything the engine keeps about one match while it is played: the match state, the live
// progress record and the statistics, one after the other.
#include <cstddef>

#include "script/binding/lua_class.h"

#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_state.h"

struct alignas(16) MatchSession {
    MatchState state;
    alignas(16) MatchProgress progress;
    MatchStats stats;

    static void construct(MatchSession* s);
    static void destroy(MatchSession* s);
    // Returns all three parts to their constructed state; the progress is zero-filled first.
    static void reset(MatchSession* s);
    // Part by part: the state member-wise, the progress and the statistics as whole blocks (they
    // hold no pointers).
    static void copy_from(MatchSession* target, const MatchSession* source);
};

extern LuaBoundClass g_match_session_class;
extern LuaBoundClass g_match_progress_class;
// The class of a progress record's `definitions`: the definition set's script class, registered by
// the bound gameplay records, which build on this module, install it when they are linked. Until
// then the member reads nil.
extern LuaBoundClass* g_progress_definitions_class;
