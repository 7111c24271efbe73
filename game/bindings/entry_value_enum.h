#pragma once
// The enumeration of the two byte values of a scripted list's named entries and of a setup
// graph's two value bytes. Values the table does not name still convert and push as integers.
#include <cstdint>

#include "script/binding/lua_class.h"

#define ENTRY_VALUE_LIST(X) X(None, 0) X(Low, 1) X(Middle, 2) X(High, 3) X(Unset, 67)
constexpr int32_t kEntryValueUnset = 67;

extern LuaBoundClass g_entry_value_enum;

// An entry value argument (value object or integer from 0 to 255) as its byte; a script argument
// error otherwise.
uint8_t check_entry_value_arg(lua_State* L, int arg);
