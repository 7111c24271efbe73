#pragma once
// FlagValue: one bound flag, false when made.
#include "script/binding/lua_class.h"

struct FlagValue {
    bool flag;
};
static_assert(sizeof(FlagValue) == 1);

extern LuaBoundClass g_flag_value_class;
// Registered in the record values' order (record_value_registration.cpp).
extern const LuaClassSpec kFlagValueSpec;
