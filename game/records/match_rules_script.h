#pragma once
// The script classes of the match rules and the match configuration.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

extern LuaBoundClass g_match_rules_class;
extern LuaBoundClass g_over_limit_pair_class;
extern LuaBoundClass g_day_part_class;
extern LuaBoundClass g_match_rules_entry_class;
extern LuaBoundClass g_match_config_class;
extern LuaBoundClass g_match_format_enum;
extern LuaBoundClass g_period_kind_enum;
extern LuaBoundClass g_rules_code_key_enum;

// Adds the configuration's plain fields (flags, numbers and setting bytes, under their saved
// names) to a class whose objects hold a MatchConfig at `base`.
void add_match_config_fields(LuaClassBuilder& b, size_t base);

// The display text of a code key (keyed text; the key itself when the table lacks it).
const char* rules_code_key_text(uint8_t key);
