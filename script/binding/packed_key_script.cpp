// Script class of PackedKey64: a value copy of the 64-bit word, compared and shown as a number.
// The class's descriptor is defined beside its registration, so the registration never runs
// before the descriptor is built; the member kinds of the binding core push and set through it.
#include "game/state/packed_key.h"

#include <cinttypes>
#include <cstdio>

#include "script/binding/member_kinds.h"

LuaBoundClass g_packed_key64_class;

namespace {

void construct_key(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    static_cast<PackedKey64*>(object)->bits =
        lua_isnoneornil(L, first) ? 0 : static_cast<uint64_t>(luaL_checkinteger(L, first));
}
int key_bits(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(lua_self<PackedKey64>(L, g_packed_key64_class)->bits));
    return 1;
}
int key_text(lua_State* L) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, lua_self<PackedKey64>(L, g_packed_key64_class)->bits);
    lua_pushstring(L, text);
    return 1;
}
int key_eq(lua_State* L) {
    lua_pushboolean(L, lua_self<PackedKey64>(L, g_packed_key64_class)->bits ==
                           static_cast<PackedKey64*>(LuaBinding::to_native(L, &g_packed_key64_class.descriptor, 2, nullptr))->bits);
    return 1;
}
const LuaMethod kKeyMethods[] = {{"bits", key_bits}, {"__tostring", key_text}, {"__eq", key_eq}};

const LuaClassSpec kPackedKeySpec = lua_value_class<PackedKey64>(
    {.name = "PackedKey64",
     .bound = &g_packed_key64_class,
     .alignment = 8,
     .construct = construct_key,
     .ctor_arg_count = 1,
     .methods = kKeyMethods});
LUA_REGISTER_CLASS(kPackedKeySpec);

}  // namespace
