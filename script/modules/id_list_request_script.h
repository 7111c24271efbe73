#pragma once
// The script classes of the id-list request and the service pair task, and their enumerations.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_service_pair_task_class;
extern LuaBoundClass g_id_list_request_class;
extern LuaBoundClass g_service_pair_flag_enum;
extern LuaBoundClass g_id_list_kind_enum;
extern LuaBoundClass g_id_list_stage_enum;
