/*
 * Describes two enumeration classes to the script binding as constant specifications that share
 * their conversion functions and differ only in name, bound class and value tables.
 */
#include "script/binding/modules/option_enums.h"


namespace {
const LuaEnumValue kOption3[] = {{"Off", 0}, {"On", 1}, {"Auto", 2}};
// An alias is a second name for a value already in the main table: None and Off both stand for 0.
const LuaEnumValue kOption3Aliases[] = {{"None", 0}};
const LuaEnumValue kOption2[] = {{"No", 0}, {"Yes", 1}};
}  // namespace

constinit const LuaClassSpec kOptionEnum3Spec{.name = "OptionEnum3", .bound = &g_option_enum3_class,
                                              .storage = kLuaStorageEnum, .alignment = 1,
                                              .to_native = value1_to_native, .push = value1_push,
                                              .enum_values = kOption3, .enum_aliases = kOption3Aliases};
constinit const LuaClassSpec kOptionEnum2Spec{.name = "OptionEnum2", .bound = &g_option_enum2_class,
                                              .storage = kLuaStorageEnum, .alignment = 1,
                                              .to_native = value1_to_native, .push = value1_push,
                                              .enum_values = kOption2};
