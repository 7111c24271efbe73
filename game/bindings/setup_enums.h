#pragma once
// The small enumerations that type the bytes of setup graphs and setup items, and the 67-value
// enumeration with its converters from a value name and to a display text.
#include <cstdint>

#include "script/binding/lua_class.h"

extern LuaBoundClass g_setup_item_type_enum;
extern LuaBoundClass g_setup_enum3_enum;
extern LuaBoundClass g_setup_enum6_enum;
extern LuaBoundClass g_setup_enum1_enum;
extern LuaBoundClass g_setup_enum4_enum;
extern LuaBoundClass g_setup_enum5_enum;
extern LuaBoundClass g_enum67_enum;

// Registers, into the table on top of the stack: constant_a = 0, constant_b = 1, an empty
// setup_namespace table unless that name holds a value, then the seven enumerations.
void Enumerations_register(LuaRegistrationContext* context);

namespace Enum67 {
constexpr int32_t kCount = 67;
constexpr uint8_t kNone = 255;
// The value whose name equals the text (case-sensitive); 255 for null or no match.
uint8_t from_name(const char* text);
// The display text of the value (a new reference); the empty name above 66.
NameHandle* to_name(uint8_t value);
// The value's name and its text key.
const char* value_name(uint8_t value);
const char* text_key(uint8_t value);
}  // namespace Enum67
