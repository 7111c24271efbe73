#pragma once
// SlotIndexByte: the one-byte value class through which the record bindings read and push small
// slot indices. Its conversion takes an integer (or a SlotIndexByte value) and keeps the low 8
// bits; its push gives the byte as an integer.
#include <cstdint>

#include "script/binding/lua_class.h"

extern LuaBoundClass g_slot_index_byte_class;

// The byte at arg, through the class's conversion.
uint8_t lua_check_slot_index_byte(lua_State* L, int arg);
