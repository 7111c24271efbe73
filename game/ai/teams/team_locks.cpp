// The script class of the engine's team availability: lock(key), unlock(key), is_available(key).
#include "game/ai/teams/team_locks.h"

// Exposes TeamLocks to Lua scripts: each wrapper fetches the bound object, reads an int32 key and
// calls the matching method, and the spec ties these wrappers to the class handle for
// registration.
LuaBoundClass g_team_locks_class;

namespace {
TeamLocks* self(lua_State* L) { return lua_self<TeamLocks>(L, g_team_locks_class); }
int locks_lock(lua_State* L) {
    // Stack index 2 holds the key because the method call puts the object itself at index 1.
    self(L)->lock(lua_check_int32(L, 2));
    return 0;
}
int locks_unlock(lua_State* L) {
    self(L)->unlock(lua_check_int32(L, 2));
    return 0;
}
int locks_is_available(lua_State* L) {
    lua_pushboolean(L, self(L)->is_available(lua_check_int32(L, 2)));
    return 1;
}
constexpr LuaMethod kMethods[] = {{"lock", locks_lock}, {"unlock", locks_unlock}, {"is_available", locks_is_available}};
const LuaClassSpec kSpec{.name = "TeamAvailability",
                         .bound = &g_team_locks_class,
                         .storage = kLuaStorageObject,
                         .alignment = 8,
                         .methods = kMethods};
LUA_REGISTER_CLASS(kSpec);
}  // namespace
