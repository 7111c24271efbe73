#include "script/hosting/entity_script.h"

#include "script/binding/lua_class.h"

EntityIndex lua_to_entity(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return kNoEntity;
    if (!lua_isnumber(L, arg)) luaL_typerror(L, arg, "entity index");
    // Compared as the number it is: 2^32 and NaN are no entity.
    return static_cast<EntityIndex>(lua_enum_number(L, arg, 0, kMaxEntities - 1, kNoEntity));
}

void lua_push_entity(lua_State* L, EntityIndex e) {
    if (e >= kNoEntity)
        lua_pushnil(L);
    else
        lua_pushinteger(L, e);
}
