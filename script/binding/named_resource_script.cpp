/*
 * Lets Lua scripts carry native resource handles around as small values that wrap one pointer.
 * Native code pushes a handle, and both property getters as well as native functions read it back
 * through named_resource_arg, which raises a Lua error for anything without a handle.
 */
#include "script/binding/named_resource_script.h"

LuaBoundClass g_named_resource_class;

namespace {
constexpr const char kClassName[] = "NamedResource";

int resource_name(lua_State* L) {
    NamedResourceHandle* h = named_resource_arg(L, 1);
    lua_pushlstring(L, h->name.data(), h->name.size());
    return 1;
}
int resource_ready(lua_State* L) {
    lua_pushboolean(L, named_resource_arg(L, 1)->is_loaded());
    return 1;
}

constexpr LuaProperty kResourceProperties[] = {{"name", resource_name, nullptr}, {"ready", resource_ready, nullptr}};

const LuaClassSpec kNamedResourceSpec = lua_value_class<NamedResourceRef>(
    {.name = kClassName,
     .bound = &g_named_resource_class,
     .alignment = 8,
     .properties = kResourceProperties});
}  // namespace

LUA_REGISTER_CLASS(kNamedResourceSpec);

void push_named_resource(lua_State* L, NamedResourceHandle* handle) {
    if (!handle) {
        lua_pushnil(L);
        return;
    }
    const NamedResourceRef ref{handle};
    lua_value_push<NamedResourceRef>(L, &g_named_resource_class.descriptor, &ref);
}

NamedResourceHandle* named_resource_arg(lua_State* L, int arg) {
    auto* ref = static_cast<NamedResourceRef*>(LuaBinding::to_native(L, &g_named_resource_class.descriptor, arg, nullptr));
    // luaL_typerror raises and never returns, so the return below is reached only with a non-null
    // handle.
    if (!ref || !ref->handle) luaL_typerror(L, arg, kClassName);
    return ref->handle;
}
