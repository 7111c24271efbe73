/*
 * Registers the one-byte group enumeration with the script classes through a static spec that
 * points at the value table and the bound class.
 */
#include "script/binding/group_selector.h"

#include "script/binding/lua_class.h"

LuaBoundClass g_group_selector_enum;

namespace {

const LuaEnumValue kGroupSelectorValues[] = {
    {"Group0", 0}, {"Group1", 1}, {"Group2", 2}, {"Group3", 3}, {"Group4", 4}};
// Adding a name without raising kGroupSelectorCount stops the build.
static_assert(sizeof kGroupSelectorValues / sizeof kGroupSelectorValues[0] == kGroupSelectorCount);

const LuaClassSpec kGroupSelectorSpec{.name = "GroupSelector", .bound = &g_group_selector_enum,
                                      .storage = kLuaStorageEnum, .alignment = 1,
                                      .enum_values = kGroupSelectorValues,
                                      .enum_default = &kGroupSelectorValues[0]};
LUA_REGISTER_CLASS(kGroupSelectorSpec);

}  // namespace
