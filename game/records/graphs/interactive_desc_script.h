#pragma once
// What the description record's script class adds for its fields: the functions, the members and
// the seven enumeration classes of its fields (registered first).
#include "script/binding/lua_class.h"

constexpr int kInteractiveDescFunctionCount = 38;
extern const LuaMethod kInteractiveDescFunctions[kInteractiveDescFunctionCount];
void interactive_desc_option_members(LuaClassBuilder& b);

extern LuaBoundClass g_desc_mode_enum;
extern LuaBoundClass g_desc_kind_enum;
extern LuaBoundClass g_desc_variant_enum;
extern LuaBoundClass g_desc_extra_enum;
extern LuaBoundClass g_desc_attachment_enum;
extern LuaBoundClass g_desc_fitting_enum;
extern LuaBoundClass g_desc_finish_enum;
