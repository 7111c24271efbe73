// The entity-to-object map's script class.
#include "game/sim/entity_object_map.h"

// Lets scripts fill and read the entity-to-object map by entity number. Both methods pass the
// number through entity_arg, so an index outside the map ends in a script error and never reaches
// the array.
ClipPlayService g_clip_play_service = nullptr;
LuaBoundClass g_entity_object_map_class;

namespace {

EntityObjectMap* self(lua_State* L) { return lua_self<EntityObjectMap>(L, g_entity_object_map_class); }

// Accepts 0 to 127. The test is made on the signed value, before the cast could turn -1 into a
// huge index.
uint32_t entity_arg(lua_State* L, int arg) {
    const lua_Integer e = luaL_checkinteger(L, arg);
    if (e < 0 || e >= EntityObjectMap::kEntities) luaL_argerror(L, arg, "entity out of range");
    return static_cast<uint32_t>(e);
}

// set(entity, object): any script-bound object, or nil to clear. The controller is kept.
int map_set(lua_State* L) {
    EntityObjectMap* map = self(L);
    const uint32_t e = entity_arg(L, 2);
    ScriptBoundObject* object = nullptr;
    if (!lua_isnoneornil(L, 3)) {
        LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 3);
        // Only framework references are accepted, because bound_part_of has to find the
        // ScriptBoundObject within the complete object.
        if (!d || d->storage_kind != kLuaStorageFrameworkRef) luaL_typerror(L, 3, "bound object");
        void* complete = LuaBinding::to_native(L, d, 3, nullptr);
        object = complete ? bound_part_of(d, complete) : nullptr;
    }
    // After a clear, controller_of gives null although the controller pointer remains; setting an
    // object brings it back.
    map->objects[e] = object;
    return 0;
}
int map_get(lua_State* L) {
    LuaBinding::push_bound(self(L)->object_of(entity_arg(L, 2)), L);
    return 1;
}

constexpr LuaMethod kMapMethods[] = {{"set", map_set}, {"get", map_get}};
const LuaClassSpec kMapSpec{.name = "EntityObjectMap",
                            .bound = &g_entity_object_map_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<EntityObjectMap>,
                            .construct = lua_construct_default<EntityObjectMap>,
                            .methods = kMapMethods};
LUA_REGISTER_CLASS(kMapSpec);

}  // namespace
