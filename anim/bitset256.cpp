// The Bitset256 script value: constructed empty; set(i) and test(i) count bits from 1 (bit 1 is
// the lowest bit of the first word); count.
#include "anim/bitset256.h"

#include <new>

LuaBoundClass g_bitset256_class;

namespace {

Bitset256* self(lua_State* L) { return lua_self<Bitset256>(L, g_bitset256_class); }
// Turns the script's 1-based index into the 0-based one Bitset256 uses: 65 becomes 64, the lowest
// bit of the second word. The range is checked before narrowing, so a large integer cannot wrap
// into it.
int32_t bit_arg(lua_State* L, int arg) {
    const lua_Integer b = luaL_checkinteger(L, arg);
    luaL_argcheck(L, b >= 1 && b <= 256, arg, "bit index 1 to 256 expected");
    return static_cast<int32_t>(b - 1);
}
void construct_bits(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) Bitset256(); }
int bits_set(lua_State* L) {
    self(L)->set(bit_arg(L, 2));
    return 0;
}
// An index outside 1 to 256 raises an argument error here, though Bitset256::test itself would
// answer false.
int bits_test(lua_State* L) {
    lua_pushboolean(L, self(L)->test(bit_arg(L, 2)));
    return 1;
}
// Counts the set bits, not the capacity: an empty set gives 0.
int bits_count(lua_State* L) {
    lua_pushinteger(L, self(L)->count());
    return 1;
}
// set changes the object and goes through lua_writes; test only reads and is bound directly.
constexpr LuaMethod kMethods[] = {{"set", lua_writes<bits_set>}, {"test", bits_test}};
constexpr LuaProperty kProperties[] = {{"count", bits_count, nullptr}};
const LuaClassSpec kSpec = lua_value_class<Bitset256>({.name = "Bitset256",
                                                       .bound = &g_bitset256_class,
                                                       .alignment = 16,
                                                       .construct = construct_bits,
                                                       .methods = kMethods,
                                                       .properties = kProperties});
LUA_REGISTER_CLASS(kSpec);

}  // namespace
