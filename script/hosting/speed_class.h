#pragma once
// SpeedClass: the five speed classes (0 to 4) of the movement settings, stored as 4-byte values;
// travel profiles name table entries by them.
#include "script/binding/lua_class.h"

inline constexpr int32_t kSpeedClassCount = 5;
extern LuaBoundClass g_speed_class_enum;
