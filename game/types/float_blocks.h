#pragma once
// Two bound blocks of floats that start unset: FloatParameterSet (15 floats, value_6 at 0.5) and
// FloatBlock22 (22 floats).
#include "game/types/float_records.h"

extern LuaBoundClass g_float_parameter_set_class;
extern LuaBoundClass g_float_block22_class;
// Registered in the record values' order (record_value_registration.cpp).
extern const LuaClassSpec kFloatParameterSetSpec;
extern const LuaClassSpec kFloatBlock22Spec;

using FloatParameterSet = float_records::Floats<15>;
using FloatBlock22 = float_records::Floats<22>;
static_assert(sizeof(FloatParameterSet) == 60 && sizeof(FloatBlock22) == 88);
