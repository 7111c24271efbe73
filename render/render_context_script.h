#pragma once
// The script class of render contexts: engine objects handed to scripts, which pass them on to
// what draws or uploads through them; scripts do not create them.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_render_context_class;
