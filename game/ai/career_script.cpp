// The script classes under which the engine hands its competition's team list, team ids and the
// career database to scripts (by reference; scripts do not create them).
#include "game/ai/career_database.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_team_source_class;
LuaBoundClass g_competition_teams_class;
LuaBoundClass g_career_database_class;
LuaBoundClass g_team_record_class;

namespace {

void team_source_members(LuaClassBuilder& b) { b.add_int32_field_readonly("count", offsetof(TeamSource, count)); }
void competition_members(LuaClassBuilder& b) { b.add_int32_field_readonly("count", offsetof(CompetitionTeams, count)); }

const LuaClassSpec kTeamSourceSpec{.name = "TeamSource", .bound = &g_team_source_class, .members = team_source_members};
const LuaClassSpec kCompetitionSpec{.name = "CompetitionTeams", .bound = &g_competition_teams_class,
                                    .members = competition_members};
void team_record_members(LuaClassBuilder& b) {
    b.add_uint32_field("id", offsetof(TeamRecord, id))
        .add_uint32_field("second_id", offsetof(TeamRecord, second_id))
        .add_int32_field_readonly("lineup_count", offsetof(TeamRecord, lineup_count));
}
const LuaClassSpec kTeamRecordSpec{.name = "TeamRecord", .bound = &g_team_record_class, .members = team_record_members};
LUA_REGISTER_CLASS(kTeamRecordSpec);
const LuaClassSpec kCareerDatabaseSpec{.name = "CareerDatabase", .bound = &g_career_database_class};
LUA_REGISTER_CLASS(kTeamSourceSpec);
LUA_REGISTER_CLASS(kCompetitionSpec);
LUA_REGISTER_CLASS(kCareerDatabaseSpec);

}  // namespace
