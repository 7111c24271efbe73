#pragma once
// The four code enumerations of the field choices: area (0 to 8), band (0 to 3), variant (0, 1)
// and style (0 to 4).
#include "script/binding/lua_class.h"

extern LuaBoundClass g_area_code_enum;
extern LuaBoundClass g_band_code_enum;
extern LuaBoundClass g_variant_code_enum;
extern LuaBoundClass g_style_code_enum;
