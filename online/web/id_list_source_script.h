#pragma once
// The script class under which the engine hands id-list sources to scripts (held by C++; scripts
// pass them on to the requests and tasks that read them).
#include "online/service_request.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_id_list_source_class;
