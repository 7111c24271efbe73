// The MatchAi script library: the match AI's estimates as plain numbers for the scripts that
// steer the batting side, and the BattingStyle enumeration its estimates take.
#include <algorithm>

#include "game/ai/match_ai/match_ai.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_session.h"
#include "game/data/defs/match_stats.h"
#include "game/data/defs/script_args.h"
#include "game/records/match_rules_script.h"
#include "game/records/match_state.h"
#include "script/binding/lua_class.h"

// Bridges Lua to the match AI's estimates. Most calls take the state, statistics, progress and
// innings objects at stack positions 1 to 4, with anything further from position 5; recent_runs
// and innings_balls unpack their own layouts. The wrappers keep no state of their own between
// calls: they convert arguments, call the estimates or DeliveryLog, push numbers and return how
// many they pushed. The two specs at the end register the style enumeration and the function
// table.
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_match_stats_class;
extern LuaBoundClass g_delivery_kind_enum;
extern LuaBoundClass g_delivery_class_enum;

LuaBoundClass g_batting_style_enum;

namespace {

// The cast is unchecked, so T must be the native type that the bound class describes; the compiler
// can't catch a mismatched pair.
template <typename T>
T* arg(lua_State* L, LuaBoundClass& bound, int index) {
    return static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, index, nullptr));
}

// Borrowed pointers to the script's objects, used only for the duration of one call.
struct MatchArgs {
    MatchState* state;
    MatchStats* stats;
    MatchProgress* progress;
    InningsState* innings;
};
MatchArgs match_args(lua_State* L) {
    return {arg<MatchState>(L, g_match_state_class, 1), arg<MatchStats>(L, g_match_stats_class, 2),
            arg<MatchProgress>(L, g_match_progress_class, 3), arg<InningsState>(L, g_innings_state_class, 4)};
}

// An absent argument has type LUA_TNONE (-1) and nil has LUA_TNIL (0), so both count as omitted,
// while an explicit false counts as given.
bool present(lua_State* L, int index) { return lua_type(L, index) > LUA_TNIL; }

// The stored format unless it asks to be derived.
int32_t stored_format(const MatchRules& rules) { return rules.format_of(false) & 3; }

// Null when the innings index falls outside the four blocks; callers test for it before reading.
const InningsStats* innings_block(const MatchArgs& a) {
    const int32_t i = a.innings->innings_index;
    return (i >= 0 && i < 4) ? &a.stats->innings[i] : nullptr;
}

int estimate_adjusted(lua_State* L) {
    const MatchArgs a = match_args(L);
    const int32_t style = check_enum_arg(L, 5, g_batting_style_enum, 5, "batting style out of range (0 to 4)");
    float rate = 0.0f, level = 0.0f;
    MatchAi::estimate_adjusted(*a.state, *a.stats, *a.progress, *a.innings, style, &rate, &level);
    // The push order is the script's result order: rate first, then level.
    lua_pushnumber(L, rate);
    lua_pushnumber(L, level);
    return 2;
}

int estimate_pair(lua_State* L) {
    const MatchArgs a = match_args(L);
    float rate = 0.0f, level = 0.0f;
    MatchAi::estimate_pair(*a.state, *a.stats, *a.progress, *a.innings, &rate, &level);
    lua_pushnumber(L, rate);
    lua_pushnumber(L, level);
    return 2;
}

// The estimate takes the mode by pointer, so it gets the address of a local copy. The same state
// serves as both the match state and the measure state.
float intent_of(const MatchArgs& a) {
    uint8_t mode = a.state->config.intent_mode;
    return MatchAi::batting_intent(*a.state, &mode, *a.state, *a.stats, *a.progress, *a.innings);
}

int batting_intent(lua_State* L) {
    lua_pushnumber(L, intent_of(match_args(L)));
    return 1;
}

int projected_total(lua_State* L) {
    const MatchArgs a = match_args(L);
    const int32_t f = stored_format(a.state->config.rules);
    // Intent is a rate per over, so an intent of 8 with the built-in 20 overs of format 2 gives
    // 160.
    lua_pushnumber(L, intent_of(a) * static_cast<float>(match_ai_tables().overs_per_innings[f]));
    return 1;
}

int recent_innings_runs(lua_State* L) {
    const MatchArgs a = match_args(L);
    // An omitted kind becomes 5, one past the last valid kind, which a script can't pass
    // explicitly.
    const int32_t kind = present(L, 5) ? check_enum_arg(L, 5, g_delivery_kind_enum, 5, "delivery kind out of range (0 to 4)") : 5;
    const InningsStats* block = innings_block(a);
    float runs = 0.0f;
    // The sum stays 0 when history is off, the innings index has no block, or no over has been
    // recorded yet.
    if (!a.state->config.history_off && block && block->over_record_count > 0) {
        const MatchRules& rules = a.state->config.rules;
        // The window is a full innings in balls: 50 overs of 6 give 300. Class 3 is likewise one
        // past the last delivery class.
        runs = DeliveryLog::sum_recent(match_ai_tables().overs_per_innings[stored_format(rules)] * rules.balls_per_over,
                                       *a.progress, kind, 3);
    }
    lua_pushnumber(L, runs);
    return 1;
}

// A batter without a line in the innings, or without a ball faced, has no rate: 0.
int player_over_rate(lua_State* L) {
    const MatchArgs a = match_args(L);
    const int32_t id = lua_check_int32(L, 5);
    const InningsStats* block = innings_block(a);
    const PlayerLine* line = block ? block->find_line(id) : nullptr;
    // Without a ball faced there is no rate (never a division by zero).
    if (!line || line->balls == 0) {
        lua_pushnumber(L, 0.0);
        return 1;
    }
    // Both operands are cast before dividing to keep the fraction: 30 runs off 20 balls in
    // six-ball overs give 9, where integer division would give 6.
    const float rate = static_cast<float>(line->runs) / static_cast<float>(line->balls) *
                       static_cast<float>(a.state->config.rules.balls_per_over);
    lua_pushnumber(L, rate);
    return 1;
}

int recent_runs(lua_State* L) {
    const int32_t n = lua_check_int32(L, 1);
    // Arguments 2, 3 and 5 are converted but their results dropped; only 1, 4, 7 and 8 affect the
    // sum. The positions must stay, since scripts pass arguments by place.
    arg<MatchRules>(L, g_match_rules_class, 2);
    arg<MatchStats>(L, g_match_stats_class, 3);
    auto* progress = arg<MatchProgress>(L, g_match_progress_class, 4);
    arg<InningsState>(L, g_innings_state_class, 5);
    (void)lua_toboolean(L, 6);
    const int32_t kind = present(L, 7) ? check_enum_arg(L, 7, g_delivery_kind_enum, 5, "delivery kind out of range (0 to 4)") : 5;
    const int32_t cls = present(L, 8) ? check_enum_arg(L, 8, g_delivery_class_enum, 3, "delivery class out of range (0 to 2)") : 3;
    // Checked for being an integer when given, then ignored.
    if (present(L, 9)) (void)luaL_checkinteger(L, 9);
    lua_pushnumber(L, DeliveryLog::sum_recent(n, *progress, kind, cls));
    return 1;
}

int innings_balls(lua_State* L) {
    const auto* rules = arg<MatchRules>(L, g_match_rules_class, 1);
    const auto* innings = arg<InningsState>(L, g_innings_state_class, 2);
    const int32_t overs = match_ai_tables().overs_per_innings[stored_format(*rules)];
    const int32_t balls = overs * rules->balls_per_over;
    lua_pushinteger(L, overs);
    lua_pushinteger(L, balls);
    // The third result adds the current over's deliveries less both extras counts: 20 overs of 6
    // with 4 deliveries, one of them an extra, give 120 + 4 - 1 = 123.
    lua_pushinteger(L, balls + innings->over_deliveries - innings->over_extras_b - innings->over_extras_a);
    return 3;
}

const LuaMethod kFunctions[] = {{"estimate_adjusted", estimate_adjusted},
                                {"estimate_pair", estimate_pair},
                                {"batting_intent", batting_intent},
                                {"projected_total", projected_total},
                                {"recent_innings_runs", recent_innings_runs},
                                {"player_over_rate", player_over_rate},
                                {"recent_runs", recent_runs},
                                {"innings_balls", innings_balls}};

// The values must stay 0 to 4: estimate_adjusted checks against a count of 5, and the style tables
// hold five entries per row.
const LuaEnumValue kBattingStyles[] = {{"Anchor", 0}, {"Steady", 1}, {"Balanced", 2}, {"Aggressive", 3},
                                       {"Hitter", 4}};
const LuaClassSpec kBattingStyleSpec{.name = "BattingStyle", .bound = &g_batting_style_enum,
                                     .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kBattingStyles,
                                     .enum_default = &kBattingStyles[0]};
LUA_REGISTER_CLASS(kBattingStyleSpec);

// There is no bound class because the library has only module functions and no values.
const LuaClassSpec kMatchAiLibrarySpec{.name = "MatchAi", .bound = nullptr, .module = "MatchAi",
                                       .module_functions = kFunctions};
LUA_REGISTER_CLASS(kMatchAiLibrarySpec);

}  // namespace
