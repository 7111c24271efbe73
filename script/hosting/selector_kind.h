#pragma once
// SelectorKind: the one script enumeration of selector values (0 to 4, stored as 4-byte values). The
// subject record keeps one as a member; the weighted lists' condition filters compare a byte of it.
#include "script/binding/lua_class.h"

inline constexpr int32_t kSelectorKindCount = 5;
extern LuaBoundClass g_selector_kind_enum;
