#pragma once
// The player record of the game data as the attribute panels read it: the player's role, his type
// and the seven (attribute id, level) pairs of his attribute block, slot 0 first.
#include <cstdint>

#include "game/data/defs/player_skills.h"

struct PlayerDataRecord {
    static constexpr int32_t kSlots = 7;
    uint8_t role = 0;
    uint8_t type = 0;
    SkillLevel attributes[kSlots] = {};
};
static_assert(sizeof(PlayerDataRecord) == 16);

extern struct LuaBoundClass g_player_data_record_class;
