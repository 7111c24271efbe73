#pragma once
// The script classes of struct values and of the struct registry.
#include "records/structs/struct_schema.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_struct_value_class;
extern LuaBoundClass g_struct_field_class;
extern LuaBoundClass g_struct_kind_class;

// Pushes a script object that refers to the value's bytes in place (nil for null).
int push_struct_value(lua_State* L, StructValue* value);
