#pragma once
// FloatRecord5: five floats with a one-byte code.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_float_record5_class;
// Registered in the field records' order (field_record_registration.cpp).
extern const LuaClassSpec kFloatRecord5Spec;

struct FloatRecord5 {
    float values[5] = {};
    uint8_t code = 0;
    uint8_t pad[11] = {};
};
static_assert(sizeof(FloatRecord5) == 32 && offsetof(FloatRecord5, code) == 20);
