// Script classes of the label grid and the text tile grid with their entry classes.
#include <new>

#include "script/binding/kept_values.h"
#include "ui/elements/label_grid.h"

LuaBoundClass g_ui_label_grid_item_class;
LuaBoundClass g_ui_label_grid_class;
LuaBoundClass g_ui_text_tile_class;
LuaBoundClass g_ui_text_tile_grid_class;

namespace {


// Raises the script argument error unless the value under `key` of the table at `table` is a
// string (or absent, when not required). Entries are checked whole before anything is read, so an
// error leaves nothing half-made.
void check_text_field(lua_State* L, int table, const char* key, bool required, int arg) {
    lua_getfield(L, table, key);
    const int type = lua_type(L, -1);
    lua_pop(L, 1);
    if (type == LUA_TSTRING || (type == LUA_TNIL && !required)) return;
    luaL_argerror(L, arg, lua_pushfstring(L, "string expected for %s", key));
}
// The checked string under `key` as a new name; the empty name when absent.
NameHandle* text_field(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    NameHandle* name = nullptr;
    if (lua_type(L, -1) == LUA_TSTRING) LuaBinding::read_name_arg(L, lua_gettop(L), &name);
    else name = name_add_ref(g_empty_name);
    lua_pop(L, 1);
    return name;
}

// Holds the names read for one entry, so an error part-way releases what was read.
struct ReadNames {
    NameHandle* n[4] = {};
    ~ReadNames() {
        for (NameHandle* h : n) name_release(h);
    }
};

// load_entries(array of entry tables) of both grids: the grid is cleared, then each entry table
// is given to `add` (at stack index e, taken off after) and the load finished. A value of the
// array that is not a table is the script argument error, raised before that entry is read.
template <typename Grid, typename Add>
int load_entries(lua_State* L, Grid* g, Add&& add) {
    luaL_checktype(L, 2, LUA_TTABLE);
    g->clear();
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        if (!lua_istable(L, -1)) luaL_argerror(L, 2, "a table of entry tables expected");
        add(g, lua_gettop(L));
        lua_pop(L, 1);
    }
    g->finish_load();
    return 0;
}

// --- UiLabelGridItem
void label_item_members(LuaClassBuilder& b) {
    b.field_readonly("text_a", &UiLabelGridItem::text_a)
        .field_readonly("text_b", &UiLabelGridItem::text_b)
        .field_readonly("text_c", &UiLabelGridItem::text_c)
        .field_readonly("text_d", &UiLabelGridItem::text_d)
        .add_bool_field_readonly("flag", offsetof(UiLabelGridItem, flag))
        .add_bool_field_readonly("special_a", offsetof(UiLabelGridItem, special_a))
        .add_bool_field_readonly("special_b", offsetof(UiLabelGridItem, special_b))
        .add_bool_field_readonly("special_c", offsetof(UiLabelGridItem, special_c));
}
int label_item_is_special_a(lua_State* L) {
    lua_pushboolean(L, lua_self<UiLabelGridItem>(L, g_ui_label_grid_item_class)->special_a != 0);
    return 1;
}
constexpr LuaMethod kLabelItemMethods[] = {{"is_special_a", label_item_is_special_a}};
const LuaClassSpec kLabelItemSpec{.name = "UiLabelGridItem",
                                  .bound = &g_ui_label_grid_item_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .collectable = false,
                                  .methods = kLabelItemMethods,
                                  .members = label_item_members};
LUA_REGISTER_CLASS(kLabelItemSpec);

// --- UiLabelGrid
UiLabelGrid* label_grid(lua_State* L) { return lua_self<UiLabelGrid>(L, g_ui_label_grid_class); }
// An entry is handed out as one value, which reads as destroyed once the grid drops the entry.
int push_label_item(lua_State* L, UiLabelGridItem* e) { return LuaBinding::push_handed_out(L, g_ui_label_grid_item_class, e); }
int lg_clear(lua_State* L) {
    label_grid(L)->clear();
    return 0;
}
int lg_add_entry(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    for (int i = 0; i < 4; ++i) luaL_checkstring(L, 2 + i);  // all checked before any is read
    ReadNames names;
    for (int i = 0; i < 4; ++i) LuaBinding::read_name_arg(L, 2 + i, &names.n[i]);
    return push_label_item(L, g->add_entry(names.n[0], names.n[1], names.n[2], names.n[3], lua_toboolean(L, 6) != 0));
}
int lg_selected_entry(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    return push_label_item(L, g->entry(g->selected));
}
int lg_entry_at(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    return push_label_item(L, g->entry(ui_grid_script_index(L, 2, g->item_count())));
}
int lg_move_rows(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    lua_pushboolean(L, g->move_rows(lua_check_int32(L, 2)));
    return 1;
}
int lg_move_columns(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    lua_pushboolean(L, g->move_columns(lua_check_int32(L, 2)));
    return 1;
}
int lg_load_entries(lua_State* L) {
    return load_entries(L, label_grid(L), [L](UiLabelGrid* g, int e) {
        const char* keys[4] = {"first_text", "second_text", "text_c", "text_d"};
        for (int k = 0; k < 4; ++k) check_text_field(L, e, keys[k], k == 0, 2);
        ReadNames names;
        for (int k = 0; k < 4; ++k) names.n[k] = text_field(L, e, keys[k]);
        lua_getfield(L, e, "flag");
        const bool flag = lua_toboolean(L, -1) != 0;  // absent: false
        lua_pop(L, 1);
        g->add_entry(names.n[0], names.n[1], names.n[2], names.n[3], flag);
    });
}
int lg_set_grid(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    g->set_grid(ui_check_grid_columns(L, 2), lua_check_int32(L, 3));
    return 0;
}
int lg_selected_or_none(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    return push_label_item(L, g->selected < 0 ? nullptr : g->entry(g->selected));
}
int lg_is_last_selected(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    lua_pushboolean(L, g->item_count() == g->selected + 1);
    return 1;
}
int lg_is_special_selected(lua_State* L) {
    lua_pushboolean(L, label_grid(L)->is_special_selected());
    return 1;
}
int lg_select_by_text(lua_State* L) {
    UiLabelGrid* g = label_grid(L);
    NameHandle* text = nullptr;
    LuaBinding::read_name_arg(L, 2, &text);
    const bool found = g->select_by_text(text);
    name_release(text);
    lua_pushboolean(L, found);
    return 1;
}
int lg_first_row(lua_State* L) {
    lua_pushinteger(L, label_grid(L)->first_row);
    return 1;
}
constexpr LuaMethod kLabelGridMethods[] = {{"clear", lg_clear},
                                           {"add_entry", lg_add_entry},
                                           {"selected_entry", lg_selected_entry},
                                           {"entry_at", lg_entry_at},
                                           {"move_rows", lg_move_rows},
                                           {"move_columns", lg_move_columns},
                                           {"load_entries", lg_load_entries},
                                           {"set_grid", lg_set_grid},
                                           {"selected_entry_or_none", lg_selected_or_none},
                                           {"is_last_selected", lg_is_last_selected},
                                           {"is_special_selected", lg_is_special_selected},
                                           {"select_by_text", lg_select_by_text}};
constexpr LuaProperty kGridProperties[] = {{"first_row", lg_first_row, nullptr}};
void label_grid_members(LuaClassBuilder& b) {
    b.add_bool_field("show_labels", offsetof(UiLabelGrid, show_labels))
        .add_bool_field("add_special_a", offsetof(UiLabelGrid, add_special_a))
        .add_bool_field("add_special_b", offsetof(UiLabelGrid, add_special_b))
        .add_bool_field("add_special_c", offsetof(UiLabelGrid, add_special_c))
        .field("special_texture", &UiLabelGrid::special_texture);
}
LuaBoundClass* const kLabelGridPrerequisites[] = {&g_ui_label_grid_item_class};
const LuaClassSpec kLabelGridSpec{.name = "UiLabelGrid",
                                  .bound = &g_ui_label_grid_class,
                                  .base = &g_ui_list_view_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 16,
                                  .size_of = lua_size_of<UiLabelGrid>,
                                  .bound_part_offset = lua_bound_part_offset<UiLabelGrid>(),
                                  .push = ui_node_push_callback,
                                  .construct = ui_construct_from_environment<UiLabelGrid>,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = ui_class_identity<UiLabelGrid>,
                                  .methods = kLabelGridMethods,
                                  .properties = kGridProperties,
                                  .members = label_grid_members,
                                  .prerequisites = kLabelGridPrerequisites};
LUA_REGISTER_CLASS(kLabelGridSpec);

// --- UiTextTile
void tile_members(LuaClassBuilder& b) {
    b.field_readonly("text", &UiTextTile::text)
        .add_bool_field_readonly("special_a", offsetof(UiTextTile, special));
}
int tile_is_special_a(lua_State* L) {
    lua_pushboolean(L, lua_self<UiTextTile>(L, g_ui_text_tile_class)->special != 0);
    return 1;
}
constexpr LuaMethod kTileMethods[] = {{"is_special_a", tile_is_special_a}};
const LuaClassSpec kTileSpec{.name = "UiTextTile",
                             .bound = &g_ui_text_tile_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .collectable = false,
                             .methods = kTileMethods,
                             .members = tile_members};
LUA_REGISTER_CLASS(kTileSpec);

// --- UiTextTileGrid
UiTextTileGrid* tile_grid(lua_State* L) { return lua_self<UiTextTileGrid>(L, g_ui_text_tile_grid_class); }
int push_tile(lua_State* L, UiTextTile* t) { return LuaBinding::push_handed_out(L, g_ui_text_tile_class, t); }
int tg_clear(lua_State* L) {
    tile_grid(L)->clear();
    return 0;
}
int tg_add_text_entry(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    NameHandle* text = nullptr;
    LuaBinding::read_name_arg(L, 2, &text);
    UiTextTile* t = g->add_text(text);
    name_release(text);
    return push_tile(L, t);
}
int tg_current_entry(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    return push_tile(L, g->tile(g->selected));
}
int tg_entry_at(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    return push_tile(L, g->tile(ui_grid_script_index(L, 2, g->item_count())));
}
int tg_move_rows(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    lua_pushboolean(L, g->move_rows(lua_check_int32(L, 2)));
    return 1;
}
int tg_move_columns(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    lua_pushboolean(L, g->move_columns(lua_check_int32(L, 2)));
    return 1;
}
int tg_load_entries(lua_State* L) {
    return load_entries(L, tile_grid(L), [L](UiTextTileGrid* g, int e) {
        check_text_field(L, e, "second_text", false, 2);
        ReadNames names;
        names.n[0] = text_field(L, e, "second_text");
        g->add_text(names.n[0]);
    });
}
int tg_set_grid(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    g->set_grid(ui_check_grid_columns(L, 2), lua_check_int32(L, 3));
    return 0;
}
int tg_selected_or_none(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    return push_tile(L, g->selected < 0 ? nullptr : g->tile(g->selected));
}
int tg_is_last_selected(lua_State* L) {
    UiTextTileGrid* g = tile_grid(L);
    lua_pushboolean(L, g->item_count() == g->selected + 1);
    return 1;
}
int tg_is_special_selected(lua_State* L) {
    lua_pushboolean(L, tile_grid(L)->is_special_selected());
    return 1;
}
int tg_first_row(lua_State* L) {
    lua_pushinteger(L, tile_grid(L)->first_row);
    return 1;
}
constexpr LuaMethod kTileGridMethods[] = {{"clear", tg_clear},
                                          {"add_text_entry", tg_add_text_entry},
                                          {"current_entry", tg_current_entry},
                                          {"entry_at", tg_entry_at},
                                          {"move_rows", tg_move_rows},
                                          {"move_columns", tg_move_columns},
                                          {"load_entries", tg_load_entries},
                                          {"set_grid", tg_set_grid},
                                          {"selected_entry_or_none", tg_selected_or_none},
                                          {"is_last_selected", tg_is_last_selected},
                                          {"is_special_selected", tg_is_special_selected}};
constexpr LuaProperty kTileGridProperties[] = {{"first_row", tg_first_row, nullptr}};
void tile_grid_members(LuaClassBuilder& b) {
    b.add_bool_field("show_labels", offsetof(UiTextTileGrid, show_labels))
        .add_bool_field("add_special_tile", offsetof(UiTextTileGrid, add_special_tile))
        .field("special_picture", &UiTextTileGrid::special_picture);
}
LuaBoundClass* const kTileGridPrerequisites[] = {&g_ui_text_tile_class};
const LuaClassSpec kTileGridSpec{.name = "UiTextTileGrid",
                                 .bound = &g_ui_text_tile_grid_class,
                                 .base = &g_ui_list_view_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 16,
                                 .size_of = lua_size_of<UiTextTileGrid>,
                                 .bound_part_offset = lua_bound_part_offset<UiTextTileGrid>(),
                                 .push = ui_node_push_callback,
                                 .construct = ui_construct_from_environment<UiTextTileGrid>,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<UiTextTileGrid>,
                                 .methods = kTileGridMethods,
                                 .properties = kTileGridProperties,
                                 .members = tile_grid_members,
                                 .prerequisites = kTileGridPrerequisites};
LUA_REGISTER_CLASS(kTileGridSpec);

}  // namespace
