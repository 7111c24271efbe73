#pragma once
// The script class of the engine's file loaders (file-read services): engine objects handed to
// scripts, which pass them on to what reads through them; scripts do not create them.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_file_loader_class;
