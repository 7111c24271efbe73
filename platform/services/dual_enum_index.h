#pragma once
// The 31-value enumeration that indexes dual enumeration tables: values 0 to 30.
#include "script/binding/lua_class.h"

inline constexpr int32_t kDualEnumIndexCount = 31;
extern LuaBoundClass g_dual_enum_index_class;
