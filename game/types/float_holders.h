#pragma once
// Holders of one float: SingleFloat (16-byte aligned), WideFloatValue (one float in a 16-byte
// instance) and FloatValue (four bytes).
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct alignas(16) SingleFloat {
    float value;
};
static_assert(sizeof(SingleFloat) == 16);

extern LuaBoundClass g_single_float_class;
extern LuaBoundClass g_wide_float_value_class;
extern LuaBoundClass g_float_value_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kSingleFloatSpec;
extern const LuaClassSpec kWideFloatValueSpec;
extern const LuaClassSpec kFloatValueSpec;
