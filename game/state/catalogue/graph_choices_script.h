#pragma once
// Script functions of the catalogue's choices: the IdTable methods (registered with the IdTable
// class) and the GraphChoice value class.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_graph_choice_class;

namespace GraphChoiceScript {
// choice_name(table, choice) -> the slot's name or the code's default name.
int choice_name(lua_State* L);
// choices(table, include incomplete, include unlinked) -> a list of choice tables.
int choices(lua_State* L);
// has_tag(table, tag) -> whether the named entries carry the tag.
int has_tag(lua_State* L);
// named(table) -> the named-entry list, in place.
int named(lua_State* L);
}  // namespace GraphChoiceScript
