#pragma once
// The script enumerations of the match settings: the choices of the rules preset, the 30-value
// and 16-value choice lists, the three four-value choices and the settings enumerations the
// preset's remaining one-byte fields use.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_choice_list30_enum;
extern LuaBoundClass g_fixed_text_enum;
extern LuaBoundClass g_preset_choice5a_enum;
extern LuaBoundClass g_preset_choice1_enum;
extern LuaBoundClass g_preset_choice3a_enum;
extern LuaBoundClass g_preset_choice14_enum;
extern LuaBoundClass g_preset_choice8_enum;
extern LuaBoundClass g_preset_empty_choice_enum;
extern LuaBoundClass g_preset_choice2a_enum;
extern LuaBoundClass g_preset_choice6_enum;
extern LuaBoundClass g_preset_choice4_enum;
extern LuaBoundClass g_preset_choice3b_enum;
extern LuaBoundClass g_preset_choice5b_enum;
extern LuaBoundClass g_preset_choice5c_enum;
extern LuaBoundClass g_preset_choice3c_enum;
extern LuaBoundClass g_preset_choice2b_enum;
extern LuaBoundClass g_choice_list16_enum;
extern LuaBoundClass g_quad_choice_a_enum;
extern LuaBoundClass g_quad_choice_b_enum;
extern LuaBoundClass g_quad_choice_c_enum;
// Settings enumerations of the preset's remaining one-byte fields.
extern LuaBoundClass g_setting_enum_c2_enum;
extern LuaBoundClass g_setting_enum_s3_enum;
extern LuaBoundClass g_setting_enum_t_enum;
extern LuaBoundClass g_setting_enum_r_enum;
extern LuaBoundClass g_setting_enum_c_enum;
extern LuaBoundClass g_setting_enum_o_enum;
extern LuaBoundClass g_setting_enum_s_enum;

// The one text FixedTextEnum.text returns.
constexpr const char* kFixedEnumText = "fixed";
