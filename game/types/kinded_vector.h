#pragma once
// KindedVector: a vector with its kind (VectorKind: point, direction or offset) and a scalar.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct KindedVector {
    int32_t kind;  // VectorKind 0 to 2
    float vector[2];
    float scalar;
};
static_assert(sizeof(KindedVector) == 16);

extern LuaBoundClass g_kinded_vector_class;
extern LuaBoundClass g_vector_kind_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kKindedVectorSpec;
extern const LuaClassSpec kVectorKindSpec;
