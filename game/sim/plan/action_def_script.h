#pragma once
// Script classes of the action definitions: ActionDef (value of 11,488 bytes; members key, setup,
// weight; functions reset_parts, part(kind, index), instance size; properties anchor and
// reference, each the decoded packed word), SetupRecord, ActionDefPart, the ActionKind
// enumeration and the one-byte boolean value BoolValue1.
#include "game/sim/plan/action_def.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_action_def_class;
extern LuaBoundClass g_setup_record_class;
extern LuaBoundClass g_action_def_part_class;
extern LuaBoundClass g_action_kind_enum;
extern LuaBoundClass g_bool_value1_class;
