#pragma once
// Float values that slot scripts read and write: four floats, two floats with a pair value, and a
// pair of 2-D vectors.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_four_floats_class;
extern LuaBoundClass g_range_value_class;
extern LuaBoundClass g_vec2_pair_class;
// Registered in the slot values' order (slot_value_registration.cpp).
extern const LuaClassSpec kFourFloatsSpec;
extern const LuaClassSpec kRangeValueSpec;
extern const LuaClassSpec kVec2PairSpec;

struct FourFloats {
    float x = 0, y = 0, z = 0, w = 0;
};
static_assert(sizeof(FourFloats) == 16 && alignof(FourFloats) == 4);

struct alignas(16) RangeValue {
    float low = 0, high = 0;
    float extra[2] = {};  // a two-float pair value
};
static_assert(sizeof(RangeValue) == 16 && alignof(RangeValue) == 16 && offsetof(RangeValue, extra) == 8);

struct Vec2Pair {
    float first[2] = {};
    float second[2] = {};
};
static_assert(sizeof(Vec2Pair) == 16 && alignof(Vec2Pair) == 4 && offsetof(Vec2Pair, second) == 8);
