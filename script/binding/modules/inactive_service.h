#pragma once
// InactiveService: a service whose methods check their arguments and do nothing.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_inactive_service_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kInactiveServiceSpec;
