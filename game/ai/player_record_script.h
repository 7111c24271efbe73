#pragma once
// The PlayerRecord script value: a player record scripts can fill (kind, id and the stored
// skills the ratings are computed from) and hand to interface widgets that read a player.
#include "game/ai/player_ratings.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_player_record_class;

// The record at `arg`, or null when the value there is not a PlayerRecord.
const PlayerRecord* player_record_arg(lua_State* L, int arg);
