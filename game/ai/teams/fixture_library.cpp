// The fixture script library: the operations scripts use to prepare and run a match. This holds
// the over and category counters of the innings state and the fallback team ids.
#include "game/ai/match_stats.h"
#include "game/ai/teams/fixture.h"
#include "game/ai/teams/fixture_library.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/script_args.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_team_set_enum;
LuaBoundClass g_innings_stats_class;

void count_over(InningsStats& block, InningsState& state, int32_t, int32_t side_code) {
    int32_t* group = state.category_groups[InningsState::group_of(side_code)];
    const OverRecord* r = block.over_record(block.overs_bowled);
    if (r && r->over_runs == 0) group[3] += 1;
    group[2] += 1;
    block.overs_bowled = static_cast<uint16_t>(block.overs_bowled + 1);
}

namespace {

int32_t side_code_arg(lua_State* L, int arg) { return static_cast<int8_t>(luaL_checkinteger(L, arg)); }

int count_until(lua_State* L) {
    auto* state = static_cast<InningsState*>(LuaBinding::to_native(L, &g_innings_state_class.descriptor, 1, nullptr));
    state->count_until(side_code_arg(L, 2), static_cast<int32_t>(luaL_checkinteger(L, 3)));
    return 0;
}

int count_over_fn(lua_State* L) {
    auto* block = static_cast<InningsStats*>(LuaBinding::to_native(L, &g_innings_stats_class.descriptor, 1, nullptr));
    auto* state = static_cast<InningsState*>(LuaBinding::to_native(L, &g_innings_state_class.descriptor, 2, nullptr));
    count_over(*block, *state, static_cast<int32_t>(luaL_optinteger(L, 3, 0)), side_code_arg(L, 4));
    return 0;
}

int default_team(lua_State* L) {
    const int32_t set = check_enum_arg(L, 1, g_team_set_enum, 256, "team set out of range (0 to 255)");
    lua_pushinteger(L, default_team_id(static_cast<uint8_t>(set), static_cast<uint8_t>(luaL_checkinteger(L, 2))));
    return 1;
}

const LuaMethod kFunctions[] = {
    {"count_until", count_until}, {"count_over", count_over_fn}, {"default_team_id", default_team}};
const LuaClassSpec kFixtureLibrarySpec{.name = "Fixtures", .bound = nullptr, .module = "Fixtures",
                                       .module_functions = kFunctions};
LUA_REGISTER_CLASS(kFixtureLibrarySpec);

void innings_stats_members(LuaClassBuilder& b) {
    b.add_uint16_field_readonly("overs_bowled", offsetof(InningsStats, overs_bowled))
        .add_uint8_field_readonly("wickets_fallen", offsetof(InningsStats, wickets_fallen))
        .add_uint8_field_readonly("innings_side", offsetof(InningsStats, innings_side));
}
const LuaClassSpec kInningsStatsSpec{.name = "InningsStats", .bound = &g_innings_stats_class,
                                     .members = innings_stats_members};
LUA_REGISTER_CLASS(kInningsStatsSpec);

}  // namespace
