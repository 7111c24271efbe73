// The FlagSet script class (its objects are plain bit sets; methods reach any implementation
// through the interface) and the FlagSetKind enumeration.
#include "script/modules/flag_set.h"
#include "script/modules/script_modules.h"

LuaBoundClass g_flag_set_class;
LuaBoundClass g_flag_set_kind_class;

namespace {

FlagSet* self(lua_State* L) { return lua_self<FlagSet>(L, g_flag_set_class); }

// Keeps the low 32 bits of the integer without a range error. BitFlagSet then uses the low five
// bits, so 33 means bit 1 and -1 means bit 31.
int32_t check_bit(lua_State* L, int arg) { return static_cast<int32_t>(static_cast<int64_t>(luaL_checkinteger(L, arg))); }

int test_fn(lua_State* L) {
    lua_pushboolean(L, self(L)->test(check_bit(L, 2)));
    return 1;
}
int set_bit_fn(lua_State* L) {
    FlagSet* s = self(L);
    // Lua counts the number 0 as true, so without this type check set_bit(3, 0) would turn the
    // flag on.
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    s->set(check_bit(L, 2), lua_toboolean(L, 3));
    return 0;
}
int reset_fn(lua_State* L) {
    self(L)->reset();
    return 0;
}
int any_fn(lua_State* L) {
    FlagSet* s = self(L);
    // The mask is cut to its low 32 bits: -1 asks for all 32 flags. A mask of 0 gives true in the
    // base class, even on an empty set.
    lua_pushboolean(L, s->any(static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, 2)))));
    return 1;
}
int mask_fn(lua_State* L) {
    // The unsigned mask is pushed as a non-negative integer, so bit 31 alone reads as 2147483648.
    lua_pushinteger(L, self(L)->mask());
    return 1;
}

const LuaMethod kFlagSetMethods[] = {
    {"test", test_fn}, {"set_bit", set_bit_fn}, {"reset", reset_fn}, {"any", any_fn}, {"mask", mask_fn}};

// Size, constructor and destructor must name the same concrete class, while the methods use the
// abstract interface.
const LuaClassSpec kFlagSetSpec{.name = "FlagSet",
                                .bound = &g_flag_set_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<BitFlagSet>,
                                .construct = lua_construct_default<BitFlagSet>,
                                .destruct = lua_destruct<BitFlagSet>,
                                .methods = kFlagSetMethods};

const LuaEnumValue kFlagSetKindValues[] = {{"bits", 0}};
const LuaClassSpec kFlagSetKindSpec{.name = "FlagSetKind", .bound = &g_flag_set_kind_class,
                                    .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kFlagSetKindValues,
                                    .enum_default = &kFlagSetKindValues[0]};

LUA_REGISTER_CLASS(kFlagSetSpec);
LUA_REGISTER_CLASS(kFlagSetKindSpec);

}  // namespace
