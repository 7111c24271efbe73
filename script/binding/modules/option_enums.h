#pragma once
// Two one-byte option enumerations: OptionEnum3 (Off, On, Auto; None names Off) and OptionEnum2
// (No, Yes).
#include "script/binding/lua_class.h"

extern LuaBoundClass g_option_enum3_class;
extern LuaBoundClass g_option_enum2_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kOptionEnum3Spec;
extern const LuaClassSpec kOptionEnum2Spec;
