#pragma once
// What the description record's script class adds for its option fields: the functions, the
// members and the classes to register first.
#include "script/binding/lua_class.h"

constexpr int kInteractiveDescFunctionCount = 25;
extern const LuaMethod kInteractiveDescFunctions[kInteractiveDescFunctionCount];
void interactive_desc_option_members(LuaClassBuilder& b);

extern LuaBoundClass g_desc_option_a_enum;
extern LuaBoundClass g_desc_style_enum;
extern LuaBoundClass g_desc_variant_enum;
extern LuaBoundClass g_desc_option_b_enum;
extern LuaBoundClass g_desc_option_c_enum;
extern LuaBoundClass g_desc_option_d_enum;
extern LuaBoundClass g_desc_part_enum;
