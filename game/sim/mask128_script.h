#pragma once
// The script class of the 128-bit tag set: a 16-byte value copy; methods `set(n)`, `test(n)`,
// `clear()` and `empty()`.
#include "game/data/tags/mask128.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_mask128_class;
