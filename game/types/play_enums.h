#pragma once
// Enumerations of the play records (1-byte values).
#include "script/binding/lua_class.h"

extern LuaBoundClass g_play_enum_g_class;
extern LuaBoundClass g_play_enum_h_class;
extern LuaBoundClass g_play_enum_i_class;
extern LuaBoundClass g_play_enum_k_class;
extern LuaBoundClass g_play_enum_j_class;
extern LuaBoundClass g_play_enum_l_class;

// Push of a 1-byte enumeration field read as a signed byte (PlayEnumG).
int push_signed_enum1(lua_State* L, LuaClassDescriptor* d, const void* object);
