#pragma once
// The game-state object that interface screens share: the change counter the lists watch, the
// highlight state they copy, and the colour list (the ring knob's picks). Screens pass it along
// to the competition's fixture summaries; the lists find it in the environment.
#include <cstdint>

#include "script/binding/lua_class.h"

// One entry of the game state's colour list: an id (-1 from the ring knob) and a colour.
struct UiColourEntry {
    int32_t id;
    uint8_t r, g, b, extra;
};
static_assert(sizeof(UiColourEntry) == 8);

// The name under which the engine's game state is registered (and the lists find it).
constexpr const char* kGameStateName = "game_state";

struct GameState {
    static constexpr int32_t kColourCapacity = 16;
    int32_t change_count = 0;
    int32_t highlight_state = -1;
    UiColourEntry colours[kColourCapacity] = {};
    int32_t colour_count = 0;
};

// The game state at `arg`; a value of another class raises the script type error naming it.
const GameState* game_state_arg(lua_State* L, int arg);

extern LuaBoundClass g_game_state_class;
