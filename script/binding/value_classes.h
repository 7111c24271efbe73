#pragma once
// Plain value classes shared across the engine's bindings.
#include <cstdint>

#include "script/binding/lua_class.h"

struct Float2ValueA {
    float x, y;
};
struct Float4ValueA {
    float x, y, z, w;
};
struct Int64Value {
    int64_t value;
};
static_assert(sizeof(Float2ValueA) == 8 && sizeof(Float4ValueA) == 16 && sizeof(Int64Value) == 8);

extern LuaBoundClass g_float2_value_class;
extern LuaBoundClass g_float4_value_class;
extern LuaBoundClass g_int64_value_class;
