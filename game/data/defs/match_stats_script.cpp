// The script class under which the statistics part of a match session is pushed (by reference).
// Its blocks are handed out by reference too: the four innings blocks and the two sides' blocks,
// each view keeping the statistics (and so the session that holds them) alive.
#include "game/data/defs/match_stats.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_match_stats_class;
extern LuaBoundClass g_innings_stats_class;
extern LuaBoundClass g_side_stats_block_class;

namespace {

MatchStats* stats_self(lua_State* L) { return lua_self<MatchStats>(L, g_match_stats_class); }

// A 1-based block number; anything outside 1 to count is an argument error.
int32_t block_number(lua_State* L, int32_t count, const char* what) {
    const int32_t n = lua_check_int32(L, 2);
    if (n < 1 || n > count) luaL_argerror(L, 2, what);
    return n - 1;
}

// innings(n): innings block n (1 to 4).
int stats_innings(lua_State* L) {
    MatchStats* s = stats_self(L);
    const int32_t i = block_number(L, 4, "innings number from 1 to 4 expected");
    return LuaBinding::push_object(L, &g_innings_stats_class.descriptor, &s->innings[i]);
}
// side(n): the statistics block of side n (1 or 2).
int stats_side(lua_State* L) {
    MatchStats* s = stats_self(L);
    const int32_t i = block_number(L, 2, "side number 1 or 2 expected");
    return LuaBinding::push_object(L, &g_side_stats_block_class.descriptor, &s->sides[i]);
}

void members(LuaClassBuilder& b) {
    b.field_readonly("counter", &MatchStats::counter)
        .add_int32_field_readonly("feed_count", static_cast<int32_t>(offsetof(MatchStats, feed.count)));
}

const LuaMethod kMethods[] = {{"innings", stats_innings}, {"side", stats_side}};
LuaBoundClass* const kPrerequisites[] = {&g_innings_stats_class, &g_side_stats_block_class};
const LuaClassSpec kMatchStatsSpec{.name = "MatchStats",
                                   .bound = &g_match_stats_class,
                                   .methods = kMethods,
                                   .members = members,
                                   .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kMatchStatsSpec);

}  // namespace
