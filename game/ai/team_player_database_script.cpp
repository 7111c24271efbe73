// The script class of the team database (its records go to scripts through the TeamRecord class).
#include "game/ai/team_player_database_script.h"

LuaBoundClass g_team_player_database_class;
LuaBoundClass g_competition_database_class;
LuaBoundClass g_team_stats_source_class;
LuaBoundClass g_team_squads_class;
LuaBoundClass g_team_record_store_class;
LuaBoundClass g_team_rule_check_class;

namespace {

TeamPlayerDatabase* db_self(lua_State* L) { return lua_self<TeamPlayerDatabase>(L, g_team_player_database_class); }

// find_team(id): the team of the id (custom first, then built-in), or nil.
int db_find_team(lua_State* L) {
    const TeamRecord* t = db_self(L)->find_team(lua_check_int32(L, 2));
    return LuaBinding::push_object(L, &g_team_record_class.descriptor, t);
}

constexpr LuaMethod kDatabaseMethods[] = {{"find_team", db_find_team}};

const LuaClassSpec kDatabaseSpec{.name = "TeamPlayerDatabase",
                                 .bound = &g_team_player_database_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .methods = kDatabaseMethods};
LUA_REGISTER_CLASS(kDatabaseSpec);

// Derives from the team database's class, so it converts wherever a TeamPlayerDatabase is taken.
const LuaClassSpec kCompetitionDatabaseSpec{.name = "CompetitionDatabase",
                                            .bound = &g_competition_database_class,
                                            .base = &g_team_player_database_class,
                                            .storage = kLuaStorageObject,
                                            .alignment = 8};
LUA_REGISTER_CLASS(kCompetitionDatabaseSpec);

const LuaClassSpec kStatsSourceSpec{.name = "TeamStatsSource",
                                    .bound = &g_team_stats_source_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8};
LUA_REGISTER_CLASS(kStatsSourceSpec);

const LuaClassSpec kSquadsSpec{.name = "TeamSquads",
                               .bound = &g_team_squads_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8};
LUA_REGISTER_CLASS(kSquadsSpec);

// Derives from the statistics source's class: the store is taken wherever a source is.
const LuaClassSpec kRecordStoreSpec{.name = "TeamRecordStore",
                                    .bound = &g_team_record_store_class,
                                    .base = &g_team_stats_source_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8};
LUA_REGISTER_CLASS(kRecordStoreSpec);

const LuaClassSpec kRuleCheckSpec{.name = "TeamRuleCheck",
                                  .bound = &g_team_rule_check_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8};
LUA_REGISTER_CLASS(kRuleCheckSpec);

}  // namespace
