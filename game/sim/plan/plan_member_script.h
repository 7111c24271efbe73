#pragma once
// Script classes of the plan member: PlanMember (read-only members, is_active, the properties
// candidate_keys and matched_keys) and the PlanMemberState enumeration.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_plan_member_class;
extern LuaBoundClass g_plan_member_state_enum;
