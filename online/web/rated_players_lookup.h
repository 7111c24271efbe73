#pragma once
// How the rating library reaches the rated players of a match: the match state is a game record,
// above online play, so the module that binds it installs the lookup at start-up.
#include "online/web/rating.h"

struct lua_State;

// Returns the rated players of the match value at `arg`, raising a script error naming the
// expected class when the value is not a match.
using RatedPlayersLookup = RatedPlayerTable* (*)(lua_State* L, int arg);

// Null until the match state's module has started.
extern RatedPlayersLookup g_rated_players_lookup;
