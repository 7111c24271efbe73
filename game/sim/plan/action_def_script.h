#pragma once
// Script classes of the action definitions: ActionDef (value of 11,488 bytes; members key, setup,
// weight; functions reset_parts, part(kind, index), instance size; properties anchor and
// reference, each the decoded packed word), SetupRecord, ActionDefPart, the ActionKind
// enumeration and the one-byte boolean value BoolValue1.
#include "game/sim/plan/action_def.h"
#include "script/binding/lua_class.h"

// How `ActionDef:part` hands a part to the script: by default as a copy of class ActionDefPart.
// The clip bindings replace it at start-up with a reference through their ClipRef class (derived
// from ActionDefPart), which shows the part's clip fields and keeps the definition it lies in
// alive. Called while the method runs, with the definition at stack index 1.
using ActionDefPartPush = int (*)(lua_State* L, const ActionDefPart* part);
extern ActionDefPartPush g_action_def_part_push;

extern LuaBoundClass g_action_def_class;
extern LuaBoundClass g_setup_record_class;
extern LuaBoundClass g_action_def_part_class;
extern LuaBoundClass g_action_kind_enum;
extern LuaBoundClass g_bool_value1_class;
