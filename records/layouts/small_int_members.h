#pragma once
// Script members over unsigned 8- and 16-bit values: read back zero-extended, set from any
// script integer keeping its low 8 or 16 bits (300 stores 44, -1 stores 65535).
#include <cstdint>

#include "script/binding/lua_class.h"

int push_uint8_member(lua_State* L, const void* field);
int push_uint16_member(lua_State* L, const void* field);
int set_uint8_member(lua_State* L, int arg, void* field);
int set_uint16_member(lua_State* L, int arg, void* field);

LuaClassBuilder& add_uint8_field(LuaClassBuilder& builder, int32_t offset, const char* name);
LuaClassBuilder& add_uint16_field(LuaClassBuilder& builder, int32_t offset, const char* name);
// Read-only forms (no set callback).
LuaClassBuilder& add_uint8_field_readonly(LuaClassBuilder& builder, int32_t offset, const char* name);
LuaClassBuilder& add_uint16_field_readonly(LuaClassBuilder& builder, int32_t offset, const char* name);
