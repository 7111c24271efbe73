#pragma once
// The script class of a group's layout record (InteractiveLayout): its flag and transform members,
// its four settings as properties, and its position, rotation and world-corner methods.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_interactive_layout_class;
