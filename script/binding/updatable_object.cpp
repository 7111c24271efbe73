#include "script/binding/updatable_object.h"

LuaBoundClass g_updatable_object_class;

bool invoke_update_slot(UpdatableObject* object, double dt) { return object->update(static_cast<float>(dt)); }

void delete_polymorphic(UpdatableObject* object) { delete object; }

namespace {

int updatable_update(lua_State* L) {
    UpdatableObject* object = lua_self<UpdatableObject>(L, g_updatable_object_class);
    lua_pushboolean(L, invoke_update_slot(object, luaL_checknumber(L, 2)));
    return 1;
}

// Deletes the object; the script value is detached first, so a later call raises a script error
// instead of reaching freed memory. A value already destroyed is left alone.
int updatable_destroy(lua_State* L) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 1);
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    if (d && d->is_a(&g_updatable_object_class.descriptor) && !h->object) return 0;
    UpdatableObject* object = lua_self<UpdatableObject>(L, g_updatable_object_class);
    // Only objects held by reference came from the engine heap through new.
    if (!(h->descriptor_word & LuaBinding::kReferenceFlag)) return 0;
    h->object = nullptr;
    delete_polymorphic(object);
    return 0;
}

const LuaMethod kUpdatableMethods[] = {{"update", updatable_update}, {"destroy", updatable_destroy}};
const LuaClassSpec kUpdatableSpec{.name = "UpdatableObject", .bound = &g_updatable_object_class,
                                  .storage = kLuaStorageObject, .alignment = 8, .methods = kUpdatableMethods};
LUA_REGISTER_CLASS(kUpdatableSpec);

}  // namespace
