#pragma once
// Component tables and entity lists as script values. A table reaches scripts as a reference
// typed by its element class: a member holding a table accepts only values of that class (a script
// type error names it) and pushes the table back through it.
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

// The EntityList value class: `count`, `append(entity)`, `get(position)` (1-based; nil for no
// entity or a position outside the list) and `clear()`.
extern LuaBoundClass g_entity_list_class;

// Tables without an element class (copy lists take them): the four header counts, read-only, and
// `ComponentTable.create(alignment, stride, capacity)` for a table its script value owns; `as`,
// `insert`, `element`, `has`, `remove` and `clear` over any table.
extern LuaBoundClass g_component_table_class;

template <LuaBoundClass& Element>
int set_table_member(lua_State* L, int arg, void* field) {
    auto* table = lua_optional_native<ComponentTable>(L, Element, arg);
    *static_cast<ComponentTable**>(field) = table;
    LuaBinding::keep_member_value(L, arg, field);  // a table the script value owns lives while set
    return 0;
}
template <LuaBoundClass& Element>
int push_table_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &Element.descriptor, *static_cast<ComponentTable* const*>(field));
}
// Adds a member holding a table of Element values.
template <LuaBoundClass& Element>
void add_table_member(LuaClassBuilder& b, const char* name, int32_t offset) {
    b.add_member(name, offset, set_table_member<Element>, push_table_member<Element>);
}

// Pushes `table` as the reference that members holding tables of the element class take: the
// class is the class table at class_index (nil or none: the untyped ComponentTable class), and its
// size must be the table's stride (a script error otherwise). The pushed value keeps the value at
// owner_index (the table's owner) from being collected while it lives. Nil for a null table.
int push_component_table_view(lua_State* L, ComponentTable* table, int class_index, int owner_index);
// Makes the value on top of the stack keep the value at owner_index alive; returns 1.
int keep_owner_alive(lua_State* L, int owner_index);
