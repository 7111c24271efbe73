#pragma once
// The script class of the team database, the team record class it hands out, and what keeps the
// team records a script's objects store.
#include <span>
#include <vector>

#include "game/ai/team_player_database.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_team_record_class;
extern LuaBoundClass g_team_player_database_class;
// The competition database: a team database (its methods and conversions) with competitions.
extern LuaBoundClass g_competition_database_class;
// The statistics source and squads objects the team lists take as arguments (held by C++).
extern LuaBoundClass g_team_stats_source_class;
extern LuaBoundClass g_team_squads_class;
// The record store (a statistics source too) and the rule object of the database fills.
extern LuaBoundClass g_team_record_store_class;
extern LuaBoundClass g_team_rule_check_class;

// The team records a script reaches belong to the engine's team data, which lives as long as the
// state, or to a career (the records of its team list, which its list views hand out). An object
// that stores a pointer to a record keeps the record's owner, the career's value, found from the
// record's address however the record reached it: a record taken through a position view (a
// grid's selected team, a row's team) keeps its career, not the view, whose position shows
// another team once its grid is filled again.
// The owners the instance at `holder` keeps for the records it stores (its rows' teams, a
// season's teams), made again from `teams`: one per career, none for the engine's records.
void keep_team_owners(lua_State* L, int holder, std::span<const TeamRecord* const> teams);
// The owner of `team` kept beside those the instance at `holder` keeps already.
void add_team_owner(lua_State* L, int holder, const TeamRecord* team);
// The owner of the team of a row copied into the row array at `array`, kept by what holds the
// rows: the array, or the grid or list whose `rows` the array is.
void add_row_team_owner(lua_State* L, int array, const TeamRecord* team);
// The owner of the record the holder's member `field` points to, kept under that field in place
// of what was kept there.
void keep_team_owner(lua_State* L, int holder, const void* field, const TeamRecord* team);
// Pushes what a view into `team` (a part of the record) keeps, and returns its stack index: the
// career's value, else the value at `arg` the record came from (an engine record's reference).
int push_team_record_owner(lua_State* L, int arg, const TeamRecord* team);
// keep_team_owners over rows that have a `team` member.
template <typename Rows>
void keep_row_team_owners(lua_State* L, int holder, const Rows& rows) {
    std::vector<const TeamRecord*> teams;
    teams.reserve(rows.size());
    for (const auto& row : rows) teams.push_back(row.team);
    keep_team_owners(L, holder, teams);
}
