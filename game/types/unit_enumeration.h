#pragma once
// UnitEnumeration: the enumeration with one value, "only".
#include "script/binding/lua_class.h"

extern LuaBoundClass g_unit_enumeration_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kUnitEnumerationSpec;
