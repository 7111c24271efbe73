#pragma once
// Script-stack helpers.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

// Sets table[key] = the value on top (raw), popping the value; `table` is a negative index
// counted before the call.
void lua_set_field_raw(lua_State* L, int table, const char* key);

struct LuaArg {
    // luaL_checklstring of the argument; the text pointer is also stored in *out.
    static const char* check_string(lua_State* L, int arg, const char** out, size_t* length = nullptr);
};

// A file name argument: a string without a zero byte inside (a name cut at one would name another
// file); anything else raises the script argument error. The name's other rules are the file
// layer's, which refuses and reports the names it does not accept.
const char* lua_check_file_name(lua_State* L, int arg);

// A pass-through callback: returns its second argument.
inline uintptr_t return_second_arg(uintptr_t, uintptr_t second) { return second; }
