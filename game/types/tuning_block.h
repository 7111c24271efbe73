#pragma once
// TuningBlock: twelve tuning floats that start at their defaults.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct TuningBlock {
    float values[12];
};
static_assert(sizeof(TuningBlock) == 48);

extern LuaBoundClass g_tuning_block_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kTuningBlockSpec;
