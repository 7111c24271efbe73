#pragma once
// Script arguments the team grid and the team list read alike: both classes take the same team
// source and the same argument lists for their database fills, checked in argument order.
#include <cstdint>

#include "ui/elements/team_grid.h"

struct lua_State;

// The TeamGridSource at arg; another value is a script type error naming the class.
TeamGridSource& team_grid_source_arg(lua_State* L, int arg);

// fill_from_database(environment, scene or nil, context (not read), database, record store, rule
// object or nil, filter, [preferred id]).
struct TeamDatabaseFillArgs {
    VectorScene* scene;
    const TeamPlayerDatabase& database;
    TeamRecordStore& store;
    TeamRuleCheck* rules;
    const TeamFilter& filter;
    bool has_preferred;
    int32_t preferred;
};
TeamDatabaseFillArgs team_database_fill_args(lua_State* L);

// fill_from_database_b(environment, scene or nil, context (not read), database, statistics source
// or nil, squads, filter, [preferred id]). Without `read_stats` the statistics argument is not
// read at all (stats stays null): a list shows no statistics.
struct TeamSquadsFillArgs {
    VectorScene* scene;
    const TeamPlayerDatabase& database;
    TeamStatsSource* stats;
    const TeamSquads& squads;
    const TeamFilter& filter;
    bool has_preferred;
    int32_t preferred;
};
TeamSquadsFillArgs team_squads_fill_args(lua_State* L, bool read_stats);
