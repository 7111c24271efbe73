#include "script/hosting/entity_script.h"

extern "C" {
#include <lauxlib.h>
}

EntityIndex lua_to_entity(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return kNoEntity;
    if (!lua_isnumber(L, arg)) luaL_typerror(L, arg, "entity index");
    const lua_Integer v = lua_tointeger(L, arg);
    return v < 0 || v >= kMaxEntities ? kNoEntity : static_cast<EntityIndex>(v);
}

void lua_push_entity(lua_State* L, EntityIndex e) {
    if (e >= kNoEntity)
        lua_pushnil(L);
    else
        lua_pushinteger(L, e);
}
