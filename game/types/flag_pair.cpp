/*
 * Gives scripts the two flags both as named bool fields and through get and set by slot number.
 * The slot methods only convert Lua arguments and leave the slot rules to FlagPair.
 */
#include "game/types/flag_pair.h"

#include <cstring>


namespace {

// Clears the reserved bytes along with the flags.
void construct_flag_pair(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(FlagPair));
}
void flag_pair_members(LuaClassBuilder& b) {
    b.add_bool_field("flag_a", offsetof(FlagPair, flag_a));
    b.add_bool_field("flag_b", offsetof(FlagPair, flag_b));
}
// Slots are integers taken as a byte (257 is slot 1); only 1 and 2 name a flag.
FlagPair* flag_pair_self(lua_State* L) { return lua_self<FlagPair>(L, g_flag_pair_class); }
uint8_t slot_arg(lua_State* L) { return static_cast<uint8_t>(luaL_checkinteger(L, 2)); }
int flag_pair_get(lua_State* L) {
    const FlagPair* p = flag_pair_self(L);
    lua_pushboolean(L, p->get(slot_arg(L)) != 0);
    return 1;
}
int flag_pair_set(lua_State* L) {
    FlagPair* p = flag_pair_self(L);
    // Any Lua value except false and nil counts as set, the number 0 included. A missing third
    // argument therefore clears the flag.
    p->set(slot_arg(L), lua_toboolean(L, 3) ? 1 : 0);
    return 0;
}
const LuaMethod kFlagPairMethods[] = {{"get", flag_pair_get}, {"set", lua_writes<flag_pair_set>}};

}  // namespace

// constinit guarantees constant initialisation, so initialisers in other files can already read
// this spec.
constinit const LuaClassSpec kFlagPairSpec{.name = "FlagPair", .bound = &g_flag_pair_class, .alignment = 1,
                                           .size_of = lua_size_of<FlagPair>, .construct = construct_flag_pair,
                                           .methods = kFlagPairMethods, .members = flag_pair_members,
                                           .size_method = true};
