#pragma once
#include "game/types/orders/motion_plan.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_motion_plan_class;
