#pragma once
// GroupSelector: the one-byte script enumeration through which scripts choose one of a store's
// groups (Group0 to Group4).
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_group_selector_enum;

constexpr int32_t kGroupSelectorCount = 5;
