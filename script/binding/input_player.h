#pragma once
// The two script classes through which scripts hand a player and an input source to engine code
// that reads input actions. A player names whose actions are read; an input source is an object
// of any class based on InputSource. Every such class keeps, at the start of its native object,
// the engine's action-read interface (declared by the input layer), so engine code converts the
// argument through InputSource and reads actions through that interface.
#include <cstdint>

#include "script/binding/lua_class.h"

struct InputPlayer {
    int32_t number = 0;  // the player's number; 0 is the first local player
};

// "InputPlayer": scripts make one with InputPlayer(number) (no number: player 0) and read or
// change `number`.
extern LuaBoundClass g_input_player_class;
// "InputSource": the abstract base of the input-source classes.
extern LuaBoundClass g_input_source_class;

// The player of script argument `arg`: an InputPlayer object, or null for nil (reads then take
// the default player). Any other value raises a script error naming InputPlayer.
const InputPlayer* input_player_arg(lua_State* L, int arg);
// The native object of script argument `arg` when it is an object of a class based on
// InputSource, null for nil; any other value raises a script error naming InputSource.
void* input_source_arg(lua_State* L, int arg);
