// The game-state object's script class.
#include "game/state/game_state.h"

#include <new>

LuaBoundClass g_game_state_class;

const GameState* game_state_arg(lua_State* L, int arg) {
    const auto* s = static_cast<const GameState*>(LuaBinding::test_native(L, &g_game_state_class.descriptor, arg));
    if (!s) luaL_typerror(L, arg, "GameState");
    return s;
}

namespace {
void members(LuaClassBuilder& b) {
    b.add_int32_field("change_count", offsetof(GameState, change_count))
        .add_int32_field("highlight_state", offsetof(GameState, highlight_state));
}
const LuaClassSpec kSpec{.name = "GameState",
                         .bound = &g_game_state_class,
                         .storage = kLuaStorageValue,
                         .alignment = 4,
                         .size_of = lua_size_of<GameState>,
                         .to_native = lua_value_to_native<GameState>,
                         .push = lua_value_push<GameState>,
                         .construct = lua_construct_default<GameState>,
                         .destruct = lua_destruct<GameState>,
                         .trivial = true,
                         .members = members};
LUA_REGISTER_CLASS(kSpec);
}  // namespace
