#include "game/sim/mask128_script.h"

LuaBoundClass g_mask128_class;

namespace {

Mask128* self(lua_State* L) { return lua_self<Mask128>(L, g_mask128_class); }

// A bit number argument: an integer from 0 to 127.
uint32_t bit_arg(lua_State* L, int arg) {
    const lua_Integer n = luaL_checkinteger(L, arg);
    luaL_argcheck(L, n >= 0 && n < 128, arg, "bit number from 0 to 127 expected");
    return static_cast<uint32_t>(n);
}
int mask_set(lua_State* L) {
    Mask128* m = self(L);
    *m = *m | Mask128::bit(bit_arg(L, 2));
    return 0;
}
int mask_test(lua_State* L) {
    lua_pushboolean(L, self(L)->test_bit(bit_arg(L, 2)));
    return 1;
}
int mask_clear(lua_State* L) {
    *self(L) = Mask128{{0, 0}};
    return 0;
}
int mask_empty(lua_State* L) {
    lua_pushboolean(L, self(L)->empty());
    return 1;
}
void construct_mask(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<Mask128*>(object) = {}; }

const LuaMethod kMaskMethods[] = {{"set", mask_set}, {"test", mask_test}, {"clear", mask_clear}, {"empty", mask_empty}};
const LuaClassSpec kMaskSpec{.name = "Mask128",
                             .bound = &g_mask128_class,
                             .storage = kLuaStorageValue,
                             .alignment = 8,
                             .size_of = lua_size_of<Mask128>,
                             .to_native = lua_value_to_native<Mask128>,
                             .push = lua_value_push<Mask128>,
                             .construct = construct_mask,
                             .trivial = true,
                             .methods = kMaskMethods};
LUA_REGISTER_CLASS(kMaskSpec);

}  // namespace
