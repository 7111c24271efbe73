// Script classes of the collision world, its objects and object lists. Worlds and objects are
// created by their owners and pushed to scripts; lists are made by scripts.
#include "geometry/collision_world.h"
#include "script/binding/lua_class.h"
#include "script/binding/kept_values.h"

// Each descriptor is filled through its spec's bound pointer below and is what the argument
// helpers pass to to_native to unwrap a script value.
LuaBoundClass g_collision_world_class;
LuaBoundClass g_collision_object_class;
LuaBoundClass g_collision_object_list_class;

namespace {

// The world is the method's self, at stack index 1, so the script's own arguments start at index
// 2.
CollisionWorld* world_arg(lua_State* L) { return lua_self<CollisionWorld>(L, g_collision_world_class); }
CollisionObject* object_arg(lua_State* L, int arg) {
    return static_cast<CollisionObject*>(LuaBinding::to_native(L, &g_collision_object_class.descriptor, arg, nullptr));
}
CollisionObjectList* list_arg(lua_State* L, int arg) {
    return static_cast<CollisionObjectList*>(
        LuaBinding::to_native(L, &g_collision_object_list_class.descriptor, arg, nullptr));
}

// The additions and removals answer whether the world took every object.
// The world holds the objects (and lists) added to it until they are removed: it keeps their
// values, each under its own address.
int world_add_object(lua_State* L) {
    CollisionWorld* w = world_arg(L);
    CollisionObject* o = object_arg(L, 2);
    // The value is kept only after the world has taken the object, since the world's list and tree
    // then hold raw pointers to it. A refused object leaves nothing behind to let go.
    const bool added = w->add_object(o);
    if (added) LuaBinding::keep_with_owner(L, 1, o, 2);
    lua_pushboolean(L, added);
    return 1;
}
int world_remove_object(lua_State* L) {
    CollisionWorld* w = world_arg(L);
    CollisionObject* o = object_arg(L, 2);
    lua_pushboolean(L, w->remove_object(o));
    // remove_object may have dropped the last reference and destroyed the object, so from here on
    // o serves only as the key of the kept value and must not be read through. Index 0 stands
    // where a value's index would go.
    LuaBinding::keep_with_owner(L, 1, o, 0);
    return 1;
}
int world_add_objects(lua_State* L) {
    CollisionWorld* w = world_arg(L);
    auto* list = list_arg(L, 2);
    const bool added = w->add_objects(*list);
    if (added) LuaBinding::keep_with_owner(L, 1, list, 2);
    lua_pushboolean(L, added);
    return 1;
}
int world_remove_objects(lua_State* L) {
    CollisionWorld* w = world_arg(L);
    auto* list = list_arg(L, 2);
    lua_pushboolean(L, w->remove_objects(*list));
    LuaBinding::keep_with_owner(L, 1, list, 0);
    return 1;
}
int world_draw(lua_State* L) {
    CollisionWorld* w = world_arg(L);
    // luaL_checknumber raises a Lua error when the argument is not a number, so draw is not
    // reached in that case.
    w->draw(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
const LuaMethod kWorldMethods[] = {{"add_object", world_add_object},
                                   {"remove_object", world_remove_object},
                                   {"add_objects", world_add_objects},
                                   {"remove_objects", world_remove_objects},
                                   {"draw", world_draw}};

// Read-only because the world relies on these values: layer picks the tree that remove_object and
// update_object work on, so changing it while the object is in a world would send them to the
// wrong tree. in_world is stored as 0 or 1 and is shown to scripts as a boolean.
void object_members(LuaClassBuilder& b) {
    b.field_readonly("layer", &CollisionObject::layer)
        .field_readonly("shape_type", &CollisionObject::shape_type)
        .add_bool_field_readonly("in_world", static_cast<int32_t>(offsetof(CollisionObject, in_world)));
}

// list:add(object): appends; false when the list is full.
int list_add(lua_State* L) {
    CollisionObjectList* list = list_arg(L, 1);
    CollisionObject* o = object_arg(L, 2);
    // The test comes before the write, so count never passes kCapacity through this function and
    // objects[count] is a valid slot.
    const bool room = list->count < CollisionObjectList::kCapacity;
    if (room) list->objects[list->count++] = o;
    lua_pushboolean(L, room);
    return 1;
}
// count is read-only so that it changes only together with the slots. A script that raised it
// alone would make the world read entries that add never filled.
void list_members(LuaClassBuilder& b) {
    b.field_readonly("count", &CollisionObjectList::count);
}
const LuaMethod kListMethods[] = {{"add", lua_writes<list_add>}};

// No size_of or construct is given here or for the objects, unlike for the lists, which scripts
// make themselves.
const LuaClassSpec kWorldSpec{.name = "CollisionWorld", .bound = &g_collision_world_class,
                              .storage = kLuaStorageObject, .alignment = 8, .methods = kWorldMethods};
const LuaClassSpec kObjectSpec{.name = "CollisionObject", .bound = &g_collision_object_class,
                               .storage = kLuaStorageObject, .alignment = 16, .members = object_members};
const LuaClassSpec kListSpec{.name = "CollisionObjectList",
                             .bound = &g_collision_object_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<CollisionObjectList>,
                             .construct = lua_construct_default<CollisionObjectList>,
                             .trivial = true,
                             .methods = kListMethods,
                             .members = list_members};

LUA_REGISTER_CLASS(kWorldSpec);
LUA_REGISTER_CLASS(kObjectSpec);
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
