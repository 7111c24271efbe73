#pragma once
// The script class of the team database, and the team record class it hands out.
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
