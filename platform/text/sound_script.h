#pragma once
// Script helpers of the sound bridge.
#include <cstdint>

#include "script/binding/lua_class.h"

extern LuaBoundClass g_sound_module_enum_class;
extern LuaBoundClass g_byte_record_class;

// Reads the script table at `index` (elements 1 to its length) as texts for a dialogue line; an
// element that is not a string, or a list that is not a table, raises the script argument error. At most `capacity` texts are
// taken; returns their count. The texts stay owned by the script state.
int32_t sound_argument_list_from_script(lua_State* L, int index, const char** out, int32_t capacity);
