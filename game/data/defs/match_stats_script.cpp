// The script class under which the statistics part of a match session is pushed (by reference).
#include "game/data/defs/match_stats.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_match_stats_class;

namespace {

void members(LuaClassBuilder& b) {
    b.field_readonly("counter", &MatchStats::counter)
        .add_int32_field_readonly("feed_count", static_cast<int32_t>(offsetof(MatchStats, feed.count)));
}

const LuaClassSpec kMatchStatsSpec{.name = "MatchStats", .bound = &g_match_stats_class, .members = members};
LUA_REGISTER_CLASS(kMatchStatsSpec);

}  // namespace
