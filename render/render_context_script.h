#pragma once
// The script classes of render contexts and command lists: engine objects handed to scripts,
// which pass them on to what draws or uploads through them; scripts do not create them.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_render_context_class;
extern LuaBoundClass g_command_list_class;
