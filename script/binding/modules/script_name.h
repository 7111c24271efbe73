#pragma once
// ScriptName: an interned name held as a script value with its own reference.
#include "script/binding/lua_class.h"

// Pushes a name as a ScriptName value (nil for null); the value holds its own reference.
int push_script_name(lua_State* L, NameHandle* name);

extern LuaBoundClass g_script_name_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kScriptNameSpec;
