// Script class of the column list.
#include <new>

#include "ui/elements/column_list.h"
#include "vector/draw_list_2d.h"

// Lets scripts build, fill and draw the column list. Each bound function fetches its list with
// list(), reads the remaining arguments from stack position 2 on, and calls the matching native
// method. Arguments that can raise a script error are checked before a name is interned, since an
// error leaves the function at once and the releases at its end would not run. kSpec ties the
// methods and fields to the class and is registered at the end.
LuaBoundClass g_ui_column_list_class;
extern LuaBoundClass g_scissor_stack_class;
extern LuaBoundClass g_draw_buffer_class;

namespace {

UiColumnList* list(lua_State* L) { return lua_self<UiColumnList>(L, g_ui_column_list_class); }

// An interned name from a string argument; the caller releases it.
NameHandle* name_arg(lua_State* L, int arg) { return StringPool::instance().intern(luaL_checkstring(L, arg)); }

// The second member tells a given value from a missing one: nil or no argument gives {0, 0}, while
// an explicit 0 gives {0, 1}.
OptionalInt32 optional_int(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return {0, 0};
    return {lua_check_int32(L, arg), 1};
}

// set_data(a, b): the sort with the direction reset; the two objects are passed through unread.
int list_set_data(lua_State* L) {
    UiColumnList* l = list(L);
    // Cleared before sort_rows() so that the sort starts from the reset direction, whatever the
    // list had before.
    l->sort_descending = 0;
    l->sort_rows();
    return 0;
}

int list_move_cursor(lua_State* L) {
    UiColumnList* l = list(L);
    const int32_t delta = lua_check_int32(L, 2);
    // A missing third argument reads as false, so move_cursor(1) moves with horizontal off.
    l->move_selection_rows(delta, lua_toboolean(L, 3) != 0);
    return 0;
}

int list_populate(lua_State* L) {
    UiColumnList* l = list(L);
    // All three strings are checked before the first is interned; a bad third argument would
    // otherwise leave the first two names unreleased.
    luaL_checkstring(L, 2);
    luaL_checkstring(L, 3);
    luaL_checkstring(L, 4);
    NameHandle* a = name_arg(L, 2);
    NameHandle* b = name_arg(L, 3);
    NameHandle* c = name_arg(L, 4);
    l->set_kind_icons(a, b, c);
    // Gives back only the references taken by name_arg() above.
    name_release(a);
    name_release(b);
    name_release(c);
    return 0;
}

// add_row(text 1, text 2, number, kind, [value a], [value b]): the number is checked, not used.
int list_add_row(lua_State* L) {
    UiColumnList* l = list(L);
    luaL_checkstring(L, 2);
    luaL_checkstring(L, 3);
    luaL_checkinteger(L, 4);
    const int32_t kind = lua_check_int32(L, 5);
    // Read before the names are interned, because a value that is not an integer raises an error
    // here.
    const OptionalInt32 a = optional_int(L, 6), b = optional_int(L, 7);
    NameHandle* t1 = name_arg(L, 2);
    NameHandle* t2 = name_arg(L, 3);
    l->add_row(t1, t2, kind, a, b);
    name_release(t1);
    name_release(t2);
    return 0;
}

int list_draw_content(lua_State* L) {
    UiColumnList* l = list(L);
    auto* ctx = static_cast<UiContext*>(LuaBinding::to_native(L, &g_ui_context_class.descriptor, 2, nullptr));
    auto* scissor = static_cast<ScissorStack*>(LuaBinding::to_native(L, &g_scissor_stack_class.descriptor, 3, nullptr));
    auto* buffer = lua_optional_native<DrawBuffer>(L, g_draw_buffer_class, 4);
    l->draw_content(ctx, scissor, buffer);
    return 0;
}

constexpr LuaMethod kMethods[] = {{"set_data", list_set_data},
                                  {"move_cursor", list_move_cursor},
                                  {"populate", list_populate},
                                  {"add_row", list_add_row},
                                  {"draw_content", list_draw_content}};

void members(LuaClassBuilder& b) {
    // Scripts set the raw member. column_count() applies the upper limit when the list reads it,
    // so a script's 5000 stays 5000 in the field but counts as 4096.
    b.field("column_count", &UiColumnList::columns_per_line)
        .field("icon_scale", &UiColumnList::icon_scale);
}

// The classes of the arguments that draw_content converts.
LuaBoundClass* const kPrerequisites[] = {&g_scissor_stack_class, &g_draw_buffer_class, &g_ui_context_class};

const LuaClassSpec kSpec{.name = "UiColumnList",
                         .bound = &g_ui_column_list_class,
                         .base = &g_ui_list_view_class,
                         .storage = kLuaStorageFrameworkRef,
                         .alignment = 16,
                         .size_of = lua_size_of<UiColumnList>,
                         .bound_part_offset = lua_bound_part_offset<UiColumnList>(),
                         .push = ui_node_push_callback,
                         .construct = ui_construct_from_environment<UiColumnList>,
                         .ctor_arg_count = 1,
                         .identity = LuaTypeIdentity::kFromInstance,
                         .read_identity = ui_class_identity<UiColumnList>,
                         .methods = kMethods,
                         .members = members,
                         .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
