#pragma once
// Script classes of the utility modules that other modules convert through.
#include "script/binding/lua_class.h"

// One-byte on/off and three-way enumerations.
extern LuaBoundClass g_binary_state_class;
extern LuaBoundClass g_ternary_state_class;
extern LuaBoundClass g_flag_set_class;
extern LuaBoundClass g_quantized_grid_class;
extern LuaBoundClass g_quantized_grid_pair_class;
