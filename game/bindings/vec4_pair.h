#pragma once
// Vec4Pair: a pair of 4-vectors scripts read.
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_vec4_pair_class;
// Registered in the record classes' order (record_class_registration.cpp).
extern const LuaClassSpec kVec4PairSpec;

struct alignas(16) Vec4Pair {
    float first[4];
    float second[4];
};
static_assert(sizeof(Vec4Pair) == 32);
