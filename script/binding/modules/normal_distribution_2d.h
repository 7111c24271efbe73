#pragma once
// A two-dimensional normal distribution of independent y and x, sampled from the script
// generator.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

struct NormalDistribution2D {
    float mean_y, deviation_y, mean_x, deviation_x;

    // Four steps of the generator: y from the first two, x from the last two.
    Float2ValueA sample(int32_t& state) const;
    float density(const Float2ValueA& p) const;
};
static_assert(sizeof(NormalDistribution2D) == 16);

extern LuaBoundClass g_normal_distribution_2d_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kNormalDistribution2DSpec;
