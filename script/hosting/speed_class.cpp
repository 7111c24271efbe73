/*
 * Registers the script enumeration SpeedClass through a spec that ties five named values, walk (0)
 * to dive (4), to g_speed_class_enum, with walk as the default.
 */
#include "script/hosting/speed_class.h"

LuaBoundClass g_speed_class_enum;

namespace {
const LuaEnumValue kSpeedClassValues[] = {{"walk", 0}, {"jog", 1}, {"run", 2}, {"sprint", 3}, {"dive", 4}};
const LuaClassSpec kSpeedClassSpec{.name = "SpeedClass",
                                   .bound = &g_speed_class_enum,
                                   .storage = kLuaStorageEnum,
                                   .alignment = 4,
                                   .enum_values = kSpeedClassValues,
                                   .enum_default = &kSpeedClassValues[0]};
LUA_REGISTER_CLASS(kSpeedClassSpec);
}  // namespace
