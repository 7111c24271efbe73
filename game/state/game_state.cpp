// The game-state object's script class.
#include "game/state/game_state.h"

#include <new>

LuaBoundClass g_game_state_class;

const GameState* game_state_arg(lua_State* L, int arg) {
    // test_native gives null for a value of another class; luaL_typerror then raises and does not
    // return, so callers get a non-null pointer.
    const auto* s = static_cast<const GameState*>(LuaBinding::test_native(L, &g_game_state_class.descriptor, arg));
    if (!s) luaL_typerror(L, arg, "GameState");
    return s;
}

namespace {
// Scripts get these two integers as fields; the colour list and its count are not bound here.
void members(LuaClassBuilder& b) {
    b.field("change_count", &GameState::change_count)
        .field("highlight_state", &GameState::highlight_state);
}
const LuaClassSpec kSpec = lua_constructible_value_class<GameState>(
    {.name = "GameState",
     .bound = &g_game_state_class,
     .alignment = 4,
     .destruct = lua_destruct<GameState>,
     .members = members});
LUA_REGISTER_CLASS(kSpec);
}  // namespace
