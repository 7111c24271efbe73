// The team handle and its script class.
#include "game/records/team_handle.h"

LuaBoundClass g_team_handle_class;

void TeamHandle::bind_table(lua_State* L, int index) {
    // Turns a relative index into an absolute one and leaves pseudo-indices alone: with five
    // values on the stack, -1 becomes 5.
    const int at = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    release_table(L);
    lua_pushvalue(L, at);
    // luaL_ref pops the copy. For nil it gives LUA_REFNIL, which is negative, so push_table then
    // pushes nil and release_table has nothing to free.
    table_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void TeamHandle::release_table(lua_State* L) {
    if (table_ref >= 0) luaL_unref(L, LUA_REGISTRYINDEX, table_ref);
    table_ref = LUA_NOREF;
}

void TeamHandle::push_table(lua_State* L) const {
    if (table_ref >= 0) lua_rawgeti(L, LUA_REGISTRYINDEX, table_ref);
    else lua_pushnil(L);
}

namespace {
const LuaClassSpec kHandleSpec{.name = "TeamHandle",
                               .bound = &g_team_handle_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8};
LUA_REGISTER_CLASS(kHandleSpec);
}  // namespace
