#pragma once
// The script classes of definition values, player ratings and a side's statistics block.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_definition_level_enum;
extern LuaBoundClass g_definition_entry_class;
extern LuaBoundClass g_definition_set_class;
extern LuaBoundClass g_player_rating_class;
extern LuaBoundClass g_player_rating_map_class;
extern LuaBoundClass g_side_stats_block_class;
