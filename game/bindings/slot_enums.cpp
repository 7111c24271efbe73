// The slot and kind enumerations: the one-byte Enum65 (0-64: 0-63 index the per-kind float
// values, 64 is the empty key) and Enum34 (0-33), and the four-byte Enum3A (0-2), Enum4 (0-3)
// and Enum3B (0-2). Values are named Value0, Value1, ... in order. (Enum9, the nine slots, is the
// script hosting's.)
#include <array>

#include "script/binding/lua_class.h"

LuaBoundClass g_enum65_enum;
LuaBoundClass g_enum34_enum;
LuaBoundClass g_enum3a_enum;
LuaBoundClass g_enum4_enum;
LuaBoundClass g_enum3b_enum;

namespace {

#define SLOT_ENUM_VALUE_NAMES(X)                                                                              \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) \
        X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) \
        X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(50) X(51) X(52)  \
        X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63) X(64)
#define SLOT_ENUM_VALUE(n) {"Value" #n, n},
// The names of values 0 to 64; each enumeration takes its first n.
constexpr LuaEnumValue kValues[] = {SLOT_ENUM_VALUE_NAMES(SLOT_ENUM_VALUE)};
#undef SLOT_ENUM_VALUE
static_assert(std::size(kValues) == 65);

constexpr std::span<const LuaEnumValue> first(size_t n) { return std::span<const LuaEnumValue>(kValues, n); }

const LuaClassSpec kEnum65Spec{.name = "Enum65", .bound = &g_enum65_enum, .storage = kLuaStorageEnum, .alignment = 1,
                               .to_native = value1_to_native, .push = value1_push,
                               .enum_values = first(65), .enum_default = &kValues[0]};
const LuaClassSpec kEnum34Spec{.name = "Enum34", .bound = &g_enum34_enum, .storage = kLuaStorageEnum, .alignment = 1,
                               .enum_values = first(34), .enum_default = &kValues[0]};
const LuaClassSpec kEnum3ASpec{.name = "Enum3A", .bound = &g_enum3a_enum, .storage = kLuaStorageEnum, .alignment = 4,
                               .enum_values = first(3), .enum_default = &kValues[0]};
const LuaClassSpec kEnum4Spec{.name = "Enum4", .bound = &g_enum4_enum, .storage = kLuaStorageEnum, .alignment = 4,
                              .enum_values = first(4), .enum_default = &kValues[0]};
const LuaClassSpec kEnum3BSpec{.name = "Enum3B", .bound = &g_enum3b_enum, .storage = kLuaStorageEnum, .alignment = 4,
                               .enum_values = first(3), .enum_default = &kValues[0]};
LUA_REGISTER_CLASS(kEnum65Spec);
LUA_REGISTER_CLASS(kEnum34Spec);
LUA_REGISTER_CLASS(kEnum3ASpec);
LUA_REGISTER_CLASS(kEnum4Spec);
LUA_REGISTER_CLASS(kEnum3BSpec);

}  // namespace
