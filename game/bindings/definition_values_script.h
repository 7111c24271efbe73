#pragma once
// The script classes of definition values, player ratings and a side's statistics block.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_definition_level_enum;
extern LuaBoundClass g_definition_entry_class;
extern LuaBoundClass g_definition_set_class;
extern LuaBoundClass g_player_rating_class;
extern LuaBoundClass g_player_rating_map_class;
extern LuaBoundClass g_side_stats_block_class;

// The pair-statistics class lives in the match AI module, which builds on this one: it installs
// the conversions of a block's `tally_pairs` member when it is linked. Until then the member
// reads nil and cannot be assigned.
struct TallyPairsBinding {
    LuaMemberSet set = nullptr;
    LuaMemberPush push = nullptr;
};
extern TallyPairsBinding g_tally_pairs_binding;
