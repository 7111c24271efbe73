#pragma once
// The normal distribution over the program's random generator, the scaled-integer conversion, and
// the script class of generator objects.
#include <cstdint>

#include "script/binding/lcg31.h"

// The scale of float_to_scaled_int (thousandths).
constexpr float kScaledIntScale = 1000.0f;
// x times the scale, truncated toward zero.
int32_t float_to_scaled_int(float x);

struct NormalDistribution {
    float mean;
    float sigma;

    // Box-Muller, cosine branch only: advances the state twice.
    float sample(int32_t& state) const;
    float pdf(float x) const;
};
static_assert(sizeof(NormalDistribution) == 8 && alignof(NormalDistribution) == 4);

// Floor of 1 - u in the normal sample's logarithm.
constexpr float kNormalSampleEpsilon = 1e-7f;

// The script class of generator objects (its to-native gives the object, advanced in place).
struct LuaBoundClass;
extern LuaBoundClass g_lcg31_class;
