#pragma once
// The script value of a named resource handle: scripts hold a handle that native code pushed
// (the pusher keeps the handle alive while scripts may use it) and pass it to native functions,
// which read it with `named_resource_arg`.
#include "script/binding/lua_class.h"
#include "script/binding/named_resource_service.h"

struct NamedResourceRef {
    NamedResourceHandle* handle;
};

extern LuaBoundClass g_named_resource_class;

// Pushes the handle's script value (nil for null); no use is taken.
void push_named_resource(lua_State* L, NamedResourceHandle* handle);
// The handle at arg; anything else, nil included, raises the argument error naming the class.
NamedResourceHandle* named_resource_arg(lua_State* L, int arg);
