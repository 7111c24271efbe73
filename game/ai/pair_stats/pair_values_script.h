#pragma once
// The script classes of the pair statistics' values and of the choice's inputs, and the checked
// argument readers the pair statistics' methods share.
#include "game/ai/pair_stats/field_choice.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_float_array64_class;
extern LuaBoundClass g_pair_stats_entry_class;
extern LuaBoundClass g_optional_int8_array9_class;
extern LuaBoundClass g_list36x12_class;
// The two keys of a list's keyed value.
extern LuaBoundClass g_pair_list_key_enum;
extern LuaBoundClass g_field_setting_class;
// The batting hand a field setting suits (its `band`).
extern LuaBoundClass g_batting_hand_enum;
extern LuaBoundClass g_active_pair_value_class;
extern LuaBoundClass g_position_byte_class;
extern LuaBoundClass g_limit_override_class;
extern LuaBoundClass g_field_requirement_class;
extern LuaBoundClass g_choice_subject_class;
extern LuaBoundClass g_field_setting_source_class;
extern LuaBoundClass g_side_players_class;
extern LuaBoundClass g_field_category_enum;
extern LuaBoundClass g_batting_type_enum;
extern LuaBoundClass g_position_code_enum;
extern LuaBoundClass g_pair_list_mode_enum;

// A script-owned library source: the source record and the storage of its second list (a copy,
// so that the source never points into another script value).
struct ScriptFieldSource {
    FieldSettingSource source;
    FieldSettingList second;
};

// One entity byte of a pair: missing, nil or negative give 128, other integers their low byte.
uint8_t pair_byte_arg(lua_State* L, int arg);
// An enumeration value or integer in [0, limit).
int32_t enum_or_int_arg(lua_State* L, int arg, LuaBoundClass& e, int32_t limit, const char* what);
// A 1-based index below `count`, as 0-based (a script argument error otherwise).
int32_t index_arg(lua_State* L, int arg, int32_t count, const char* what);
