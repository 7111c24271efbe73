/*
 * Registers the script enumeration SelectorKind: a table of five name and value pairs goes into a
 * class spec, which LUA_REGISTER_CLASS takes together with the bound class g_selector_kind_enum.
 * The default is the table's first entry, undefined (0).
 */
#include "script/hosting/selector_kind.h"

#include <iterator>

LuaBoundClass g_selector_kind_enum;

namespace {
const LuaEnumValue kSelectorKindValues[] = {{"undefined", 0},
                                            {"nearest_ahead", 1},
                                            {"fastest_reachable", 2},
                                            {"assigned_to", 3},
                                            {"random_pick", 4}};
// A name added to the table without raising kSelectorKindCount stops the build here.
static_assert(std::size(kSelectorKindValues) == kSelectorKindCount);
const LuaClassSpec kSelectorKindSpec{.name = "SelectorKind",
                                     .bound = &g_selector_kind_enum,
                                     .storage = kLuaStorageEnum,
                                     .alignment = 4,
                                     .enum_values = kSelectorKindValues,
                                     .enum_default = &kSelectorKindValues[0]};
LUA_REGISTER_CLASS(kSelectorKindSpec);
}  // namespace
