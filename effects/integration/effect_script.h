#pragma once
// What the effect script classes share: their class slots and the light-userdata argument form of
// engine objects that have no script class of their own.
extern "C" {
#include <lua.h>
}

struct LuaBoundClass;
extern LuaBoundClass g_effect_host_class;
extern LuaBoundClass g_effect_slot_class;

// Null for nil or none; a script argument error for anything but a light userdata.
void* effect_light_arg(lua_State* L, int arg);
