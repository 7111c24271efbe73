/*
 * Describes to Lua an enumeration whose single entry, with the number 0, also serves as its
 * default value.
 */
#include "game/types/unit_enumeration.h"


namespace {
const LuaEnumValue kUnit[] = {{"only", 0}};
}  // namespace

constinit const LuaClassSpec kUnitEnumerationSpec{.name = "UnitEnumeration", .bound = &g_unit_enumeration_class,
                                                  .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kUnit,
                                                  .enum_default = kUnit};
