#pragma once
// Readers of single named fields of a script table (the asset context's and the description
// tables' readers use them). Wrong types raise script errors naming the field.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"

// Missing or nil: false, out unchanged; else out = the value's truth (1 or 0).
bool script_read_bool_field(const LuaTableRef& t, const char* k, uint8_t* out);
// The low byte of the integer t[k] (required).
void table_get_byte_field(const LuaTableRef& t, const char* k, uint8_t* out);
uint8_t table_low_byte_field(const LuaTableRef& t, const char* k);
// Missing: false; else the string interned into *out (the old name released).
bool table_get_name_field(const LuaTableRef& t, const char* k, NameHandle** out);
// Releases the reference held in *ref (unless -1) on the main script state, then stores a new
// registry reference to t[k]; a missing key leaves -1.
void table_get_ref_field(const LuaTableRef& t, const char* k, int32_t* ref);
// The integer t[k] (required), from lo to hi; anything else a script error naming k.
int32_t table_integer_field(const LuaTableRef& t, const char* k, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX);
float table_number_field(const LuaTableRef& t, const char* k);
// Pushes t[k] (a table, required) and refers to it.
LuaTableRef push_table_field(const LuaTableRef& t, const char* k);
LuaTableRef push_table_index(const LuaTableRef& t, int32_t i, const char* what);
// An enumeration value (a number or a value of the class), checked against 0 to count - 1.
int32_t enum_field_value(lua_State* L, int index, LuaBoundClass& e, int32_t count, const char* what);
int32_t table_enum_field(const LuaTableRef& t, const char* k, LuaBoundClass& e, int32_t count);
