#pragma once
// VectorPair: two 4-vectors of a component, read and written by scripts.
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_vector_pair_class;
// Registered in the field records' order (field_record_registration.cpp).
extern const LuaClassSpec kVectorPairSpec;

// The vector a new VectorPair holds twice: the zero point with w = 1.
constexpr float kDefaultVector[4] = {0.0f, 0.0f, 0.0f, 1.0f};

struct alignas(16) VectorPair {
    float first[4] = {kDefaultVector[0], kDefaultVector[1], kDefaultVector[2], kDefaultVector[3]};
    float second[4] = {kDefaultVector[0], kDefaultVector[1], kDefaultVector[2], kDefaultVector[3]};
};
static_assert(sizeof(VectorPair) == 32 && alignof(VectorPair) == 16);
