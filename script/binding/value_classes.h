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
// Three rows of four floats (a 3 x 4 frame).
struct Float3x4Value {
    float rows[3][4];
};
static_assert(sizeof(Float3x4Value) == 48);
struct Int64Value {
    int64_t value;
};
// Sibling vector classes of the same layouts, told apart by the scripts that receive them.
struct Float4ValueB {
    float x, y, z, w;
};
struct Float4ValueC {
    float x, y, z, w;
};
struct Float2ValueB {
    float x, y;
};
static_assert(sizeof(Float2ValueA) == 8 && sizeof(Float4ValueA) == 16 && sizeof(Int64Value) == 8);
static_assert(sizeof(Float4ValueB) == 16 && sizeof(Float4ValueC) == 16 && sizeof(Float2ValueB) == 8);
// The identity of the object that owns a record (a request, a plan): an opaque 64-bit value that
// is only stored, handed back and compared as a whole.
struct OwnerRef {
    uint64_t bits;
};
static_assert(sizeof(OwnerRef) == 8);

extern LuaBoundClass g_float2_value_class;
extern LuaBoundClass g_float4_value_class;
extern LuaBoundClass g_int64_value_class;
extern LuaBoundClass g_float3x4_value_class;
extern LuaBoundClass g_float4_value_b_class;
extern LuaBoundClass g_float4_value_c_class;
extern LuaBoundClass g_float2_value_b_class;
extern LuaBoundClass g_owner_ref_class;
// TickTime (the engine's tick counts) and PackedId64 (64-bit identifiers): Int64Value layouts in
// classes of their own, derived from Int64Value; they compare by value with each other and with it.
extern LuaBoundClass g_tick_time_class;
extern LuaBoundClass g_packed_id64_class;

// A 64-bit integer argument: an Int64Value (a tick or an id too), a number, or decimal text (a
// script error otherwise).
int64_t lua_check_int64(lua_State* L, int arg);
// An owner argument: an OwnerRef, or its 64 bits as anything lua_check_int64 takes.
uint64_t lua_check_owner_ref(lua_State* L, int arg);
