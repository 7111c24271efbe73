#pragma once
// The game-state object that interface screens pass along to the competition's fixture
// summaries: the change counter that screens watch and the highlight state they copy.
#include <cstdint>

#include "script/binding/lua_class.h"

struct GameState {
    int32_t change_count = 0;
    int32_t highlight_state = -1;
};

// The game state at `arg`; a value of another class raises the script type error naming it.
const GameState* game_state_arg(lua_State* L, int arg);

extern LuaBoundClass g_game_state_class;
