#pragma once
// What the layout record's script class registers beyond its transform member: the flag member,
// the four settings as properties and the position, rotation and world-corner methods.
#include "script/binding/lua_class.h"

extern const LuaMethod kLayoutMethods[3];
extern const LuaProperty kLayoutProperties[4];
void layout_script_members(LuaClassBuilder& b);
