// The match-sheet query and the script table whose function answers what is left of the
// current innings.
#include "ui/controls/match_sheet_query.h"

#include <cstring>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_stats.h"
#include "game/state/scorecards/sheet_computation.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_match_config_class;
extern LuaBoundClass g_innings_state_class;
extern LuaBoundClass g_match_stats_class;

// The order matters. clear_parts has to see the parts before memset overwrites them, and init has
// to come last because it sets up the sheet that memset has just zeroed.
void MatchSheetQuery::reset() {
    sheet.clear_parts();
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    sheet.init();
}

// Starts from reset, so nothing of an earlier query survives when the new sheet turns out invalid.
void MatchSheetQuery::compute(const MatchConfig& config, const InningsState& batting, const MatchStats& stats,
                              int32_t part, const Params& params) {
    reset();
    compute_match_sheet(sheet, config, batting, stats);
    finish(part, params);
}

void MatchSheetQuery::copy_from(const MatchSheet& source, int32_t part, const Params& params) {
    reset();
    copy_match_sheet(sheet, source);
    finish(part, params);
}

// Shared last step of compute and copy_from. The caller's values are stored whether or not the
// sheet is valid, and ready is set in both cases, so ready tells only that the query ran; valid
// tells whether the counters mean anything.
void MatchSheetQuery::finish(int32_t part, const Params& params) {
    param1 = params.values[0], param2 = params.values[1], param3 = params.values[2];
    param4 = params.values[3], param5 = params.values[4];
    param_flag1 = params.flags[0], param_flag2 = params.flags[1];
    first_count = second_count = third_count = 0;
    valid = (sheet.flags & MatchSheet::kValid) != 0;
    // A slot outside the four parts reads nothing.
    if (valid && part >= 0 && part < 4) {
        const MatchSheetPart& p = sheet.parts[part];
        // The counters are taken in reverse: a slot holding {3, 5, 20} gives first_count 20,
        // second_count 5 and third_count 3.
        first_count = p.counters[2];
        second_count = p.counters[1];
        third_count = p.counters[0];
    }
    ready = true;
}

// Each counter is widened to a signed 32-bit value before the subtraction, so the result can go
// below zero: {3, 5, 20} leaves 12, while {3, 4, 5} leaves -2.
int32_t match_sheet_remaining(const MatchSheetPart& part) {
    return static_cast<int32_t>(part.counters[2]) - static_cast<int32_t>(part.counters[1]) -
           static_cast<int32_t>(part.counters[0]);
}

namespace {

// Fetches a script argument as a native object. luaL_typerror raises a script error and does not
// return, so the dereference is reached only with a non-null pointer.
template <typename T>
const T& object_arg(lua_State* L, int arg, LuaBoundClass& bound, const char* name) {
    const auto* p = static_cast<const T*>(LuaBinding::test_native(L, &bound.descriptor, arg));
    if (!p) luaL_typerror(L, arg, name);
    return *p;
}

// sheet_result(config, innings state, statistics): true and what is left of the innings slot the
// innings state names when the computed sheet is valid, else false alone.
int sheet_result(lua_State* L) {
    // All three arguments are checked before the sheet is allocated, because a script error jumps
    // out of this function and would leave the allocation behind.
    const MatchConfig& config = object_arg<MatchConfig>(L, 1, g_match_config_class, "MatchConfig");
    const InningsState& batting = object_arg<InningsState>(L, 2, g_innings_state_class, "InningsState");
    const MatchStats& stats = object_arg<MatchStats>(L, 3, g_match_stats_class, "MatchStats");
    // The sheet is large: it lives on the heap, not the script call's stack.
    auto* sheet = new MatchSheet;
    sheet->init();
    compute_match_sheet(*sheet, config, batting, stats);
    const int32_t part = batting.innings_index;
    int results = 1;
    if ((sheet->flags & MatchSheet::kValid) && part >= 0 && part < 4) {
        lua_pushboolean(L, 1);
        lua_pushinteger(L, match_sheet_remaining(sheet->parts[part]));
        results = 2;
    } else {
        lua_pushboolean(L, 0);
    }
    // The parts are cleared before the sheet is freed, on both the valid and the invalid path.
    sheet->clear_parts();
    delete sheet;
    return results;
}

constexpr LuaMethod kFunctions[] = {{"sheet_result", sheet_result}};
// sheet_result checks its arguments against the descriptors of these three classes, so they are
// listed as prerequisites of the module.
LuaBoundClass* const kFirst[] = {&g_match_config_class, &g_innings_state_class, &g_match_stats_class};
const LuaClassSpec kToolsSpec{.name = "MatchSheetTools",
                              .bound = nullptr,
                              .module = "MatchSheetTools",
                              .module_functions = kFunctions,
                              .prerequisites = kFirst};
LUA_REGISTER_CLASS(kToolsSpec);

}  // namespace
