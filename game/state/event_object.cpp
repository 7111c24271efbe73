// The event-object base class: its abstract script class and the description helpers.
#include "game/state/event_object.h"

#include "script/binding/stack_ref.h"

int EventOrigin::push(lua_State* L) const {
    // Without an object, a descriptor or a push function the description gets nil.
    if (!object || !descriptor || !descriptor->push) {
        lua_pushnil(L);
        return 1;
    }
    return descriptor->push(L, descriptor, object);
}

void event_append_description(lua_State* L, int list_index) {
    // Made absolute before anything is pushed, since pushes shift relative indices: with five
    // values, -2 becomes 4. Pseudo-indices stay as they are.
    if (list_index < 0 && list_index > LUA_REGISTRYINDEX) list_index = lua_gettop(L) + list_index + 1;
    const int32_t n = LuaStackRef{L, list_index}.length();
    lua_pushinteger(L, n + 1);
    // Puts the key below the table, the order lua_settable expects; it then pops both.
    lua_insert(L, -2);
    lua_settable(L, list_index);
}

LuaBoundClass g_event_object_class;

namespace {
const LuaClassSpec kEventObjectSpec{.name = "EventObject",
                                    .bound = &g_event_object_class,
                                    .storage = kLuaStorageAbstract,
                                    .alignment = 8,
                                    .collectable = false};
LUA_REGISTER_CLASS(kEventObjectSpec);
}  // namespace
