// The ResourceStatus script class: loaded() and name() of any object that derives from it.
#include "script/modules/resource_status.h"

// Bound class record that the spec below fills and status_self converts through; classes of
// ResourceStatus objects name it as their base.
LuaBoundClass g_resource_status_class;

namespace {

// The void pointer is cast straight to ResourceStatus, so conversion to this class has to yield
// the address of that part of a derived object.
ResourceStatus* status_self(lua_State* L) {
    return static_cast<ResourceStatus*>(LuaBinding::to_native(L, &g_resource_status_class.descriptor, 1, nullptr));
}
int status_loaded(lua_State* L) {
    lua_pushboolean(L, status_self(L)->is_ready());
    return 1;
}
int status_name(lua_State* L) {
    // Lua copies the string, so the name need only stay valid until this call returns.
    lua_pushstring(L, status_self(L)->status_name());
    return 1;
}

const LuaMethod kStatusMethods[] = {{"loaded", status_loaded}, {"name", status_name}};
const LuaClassSpec kStatusSpec{.name = "ResourceStatus", .bound = &g_resource_status_class,
                               .storage = kLuaStorageAbstract, .collectable = false, .methods = kStatusMethods};
LUA_REGISTER_CLASS(kStatusSpec);

}  // namespace
