// The EntityList script value class.
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_script.h"

// Gives Lua a list of entity indices, built inside the script object's own storage, which the
// methods read and change in place.
LuaBoundClass g_entity_list_class;

namespace {

EntityList* self(lua_State* L) { return lua_self<EntityList>(L, g_entity_list_class); }

int list_append(lua_State* L) {
    // Nil and numbers outside the entity range reach push as kNoEntity; any other non-number
    // raises a Lua error before the list is touched.
    lua_pushboolean(L, self(L)->push(lua_to_entity(L, 2)));
    return 1;
}
int list_get(lua_State* L) {
    const EntityList* list = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Lua positions start at 1: with three entries, 3 reads slot 2, while 0 and 4 give nil, not an
    // error.
    if (i < 1 || i > list->size())
        lua_pushnil(L);
    else
        lua_push_entity(L, list->entities[i - 1]);
    return 1;
}
int list_clear(lua_State* L) {
    // Resets the count alone; the stored indices are not wiped.
    self(L)->count = 0;
    return 0;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, self(L)->size());
    return 1;
}
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) EntityList(EntityList::make()); }

const LuaMethod kListMethods[] = {{"append", list_append}, {"get", list_get}, {"clear", list_clear}};
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};

const LuaClassSpec kListSpec = lua_value_class<EntityList>(
    {.name = "EntityList",
     .bound = &g_entity_list_class,
     .alignment = 8,
     .construct = construct_list,
     .methods = kListMethods,
     .properties = kListProperties});
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
