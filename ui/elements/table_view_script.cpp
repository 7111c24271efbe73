// Script class of the table view with its column-kind and sort-kind enumerations.
#include <new>

#include "ui/core/ui_constants.h"
#include "game/ai/career_database.h"
#include "game/ai/player_record_script.h"
#include "game/ai/team_player_database.h"
#include "game/records/documents/team_record.h"
#include "game/ai/team_player_database_script.h"
#include "ui/elements/table_view.h"
#include "ui/elements/team_filter.h"
#include "script/binding/kept_values.h"

// Makes the table view usable from Lua: each t_ function fetches the view from stack slot 1,
// checks and converts the other arguments, calls the matching method and returns the number of
// results it pushed. The tables and class specs at the end tie these functions to their script
// names. Career record rows need more care, as they only point at their record: adding one also
// stores the record's script value with the view, and the selection getters look that value up
// again. Player rows hold a copy, so the selected player is handed out as a view that is resolved
// at each use.
extern LuaBoundClass g_colour32_class;
extern LuaBoundClass g_vector_scene_class;
extern LuaBoundClass g_career_database_class;
extern LuaBoundClass g_team_record_class;

LuaBoundClass g_ui_table_view_class;
LuaBoundClass g_ui_table_column_kind_enum;
LuaBoundClass g_ui_table_sort_kind_enum;

namespace {

// Turns each entry of the shared kind lists into a name and value pair, with the script name
// spelled exactly like the list entry.
#define UI_TABLE_ENUM_VALUE(name, value) {#name, value},
constexpr LuaEnumValue kColumnKinds[] = {UI_TABLE_COLUMN_KINDS(UI_TABLE_ENUM_VALUE)};
constexpr LuaEnumValue kSortKinds[] = {UI_TABLE_SORT_KINDS(UI_TABLE_ENUM_VALUE)};
#undef UI_TABLE_ENUM_VALUE
// Stops the build when a kind is added to or removed from either list, so that the change is made
// knowingly here as well.
static_assert(std::size(kColumnKinds) == 20 && std::size(kSortKinds) == 5);

// The default is the first list entry, so reordering the list changes it. The same holds for the
// sort kinds.
const LuaClassSpec kColumnKindSpec{.name = "UiTableColumnKind", .bound = &g_ui_table_column_kind_enum,
                                   .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kColumnKinds,
                                   .enum_default = &kColumnKinds[0]};
LUA_REGISTER_CLASS(kColumnKindSpec);
const LuaClassSpec kSortKindSpec{.name = "UiTableSortKind", .bound = &g_ui_table_sort_kind_enum,
                                 .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kSortKinds,
                                 .enum_default = &kSortKinds[0]};
LUA_REGISTER_CLASS(kSortKindSpec);

// Common entry of the functions below: the view is always the first Lua argument, so a script's
// own arguments start at slot 2.
UiTableView* table(lua_State* L) { return lua_self<UiTableView>(L, g_ui_table_view_class); }

// The comma form runs the method and then yields 0, which tells Lua that there are no results.
int t_clear(lua_State* L) { return table(L)->clear_rows(), 0; }
int t_clear_all(lua_State* L) { return table(L)->clear_all(), 0; }
int t_sort(lua_State* L) { return table(L)->sort_rows(), 0; }
int t_set_title(lua_State* L) {
    UiTableView* t = table(L);
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, 2, &name);
    t->set_title(name);
    // Gives back the handle that read_name_arg filled in, and only after set_title has finished
    // with it.
    name_release(name);
    return 0;
}
int t_is_last_selected(lua_State* L) {
    lua_pushboolean(L, table(L)->is_last_selected());
    return 1;
}
// Arguments are the cell table, the row id and one more integer. The last one is checked although
// its value is dropped, so a call without it raises an error before any row is added.
int t_add_row(lua_State* L) {
    UiTableView* t = table(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int32_t id = lua_check_int32(L, 3);
    lua_check_int32(L, 4);  // required by the call form, not used
    t->add_row(L, 2, id);
    return 0;
}
// A career record row points at the record it was added with (a player row copies its player):
// the view's script value keeps that record's value, under the row's place when it was added
// (sorting moves rows and drops none; after clear_rows the rows added anew take those places over).
constexpr int32_t kKeptRowRecords = LuaBinding::kOwnKeys - 4096;
// Must run after the row has been added, because it takes the last row's place as the key. It
// expects the view in slot 1 and the record in slot 3.
void keep_row_record(lua_State* L, const UiTableView* t) {
    // With no rows, size() - 1 would wrap around to a huge unsigned number and give a meaningless
    // key.
    if (t->rows.empty()) return;
    LuaBinding::keep_with_owner(L, 1, kKeptRowRecords - static_cast<int32_t>(t->rows.size() - 1), 3);
}
// All arguments are checked before the view is touched, so a bad call leaves the rows as they
// were. The record is kept only once its row exists.
int t_add_career_record_a_row(lua_State* L) {
    UiTableView* t = table(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    auto* record = static_cast<CareerRecordA*>(LuaBinding::to_native(L, &g_career_record_a_class.descriptor, 3, nullptr));
    // luaL_error does not return, so the code after it can rely on a record being there.
    if (!record) luaL_error(L, "add_career_record_a_row: CareerRecordA expected");
    t->add_career_record_a_row(L, 2, record);
    keep_row_record(L, t);
    return 0;
}
// Same steps as for the A records. Both kinds share one range of keys, which works because a row's
// place belongs to one row only.
int t_add_career_record_b_row(lua_State* L) {
    UiTableView* t = table(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    auto* record = static_cast<CareerRecordB*>(LuaBinding::to_native(L, &g_career_record_b_class.descriptor, 3, nullptr));
    if (!record) luaL_error(L, "add_career_record_b_row: CareerRecordB expected");
    t->add_career_record_b_row(L, 2, record);
    keep_row_record(L, t);
    return 0;
}
// add_player_row(cells, player or nil, squad position, [reserve])
int t_add_player_row(lua_State* L) {
    UiTableView* t = table(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const PlayerRecord* player = nullptr;
    // Nil or a missing player is a valid call and adds the row with a null player; any other value
    // that is not a player record raises an error.
    if (!lua_isnoneornil(L, 3)) {
        player = player_record_arg(L, 3);
        if (!player) luaL_typerror(L, 3, "PlayerRecord");
    }
    const int32_t position = lua_check_int32(L, 4);
    // Keeps three cases apart: left out, false and true. lua_toboolean gives 0 for a missing
    // argument too, so the view needs reserve_given to tell the first two from each other.
    const bool reserve_given = !lua_isnoneornil(L, 5);
    if (reserve_given) luaL_checktype(L, 5, LUA_TBOOLEAN);
    t->add_player_row(L, 2, player, position, reserve_given, lua_toboolean(L, 5) != 0);
    return 0;
}
int t_select_player(lua_State* L) {
    UiTableView* t = table(L);
    t->select_player(lua_check_int32(L, 2));
    return 0;
}
// count_team(team record, career database)
int t_count_team(lua_State* L) {
    UiTableView* t = table(L);
    const auto* team = static_cast<const TeamRecord*>(LuaBinding::to_native(L, &g_team_record_class.descriptor, 2, nullptr));
    if (!team) luaL_typerror(L, 2, "TeamRecord");
    const auto* career =
        static_cast<const CareerDatabase*>(LuaBinding::to_native(L, &g_career_database_class.descriptor, 3, nullptr));
    if (!career) luaL_typerror(L, 3, "CareerDatabase");
    t->count_team(*team, *career);
    return 0;
}
// The selected row's player is the copy its row holds, which the next rows added move and a clear
// frees: it is found again at each use as the player the row at that position holds (destroyed
// while that row holds none).
const void* player_of_row(const void* view, int32_t index) {
    const auto& rows = static_cast<const UiTableView*>(view)->rows;
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) return nullptr;
    const UiTableRow& r = rows[static_cast<size_t>(index)];
    return r.player ? &*r.player : nullptr;
}
int t_selected_player(lua_State* L) {
    const UiTableView* t = table(L);
    // Items count the title but rows do not: with a title, selected item 3 is row 2. Selecting the
    // title itself gives -1, which player_of_row answers with null.
    const int32_t index = t->has_title() ? t->selected - 1 : t->selected;
    return LuaBinding::push_element_view(L, &g_player_record_class.descriptor, t, index, player_of_row, 1);
}
int t_selected_subject_id(lua_State* L) {
    lua_pushinteger(L, table(L)->selected_subject_id());
    return 1;
}
// The record a career record row was added with, as the value the view keeps for it (the script's
// own): a reference to it would outlive the record once later rows take its place.
int push_row_record(lua_State* L, LuaBoundClass& bound, const void* record) {
    const UiTableView* t = table(L);
    // A null record skips the search. The bound by rows.size() leaves out values kept under higher
    // places from before a clear. If one record was added twice, the first match serves, as both
    // reach the same record.
    for (size_t place = 0; record && place < t->rows.size(); ++place) {
        const int32_t key = kKeptRowRecords - static_cast<int32_t>(place);
        if (LuaBinding::kept_value_reaches(L, 1, key, &bound.descriptor, record)) {
            LuaBinding::push_kept_value(L, 1, key);
            return 1;
        }
    }
    // Reached with a null record or when no kept value leads to it; the pointer itself is then
    // pushed.
    return LuaBinding::push_object(L, &bound.descriptor, record);
}
int t_selected_career_record_a(lua_State* L) {
    return push_row_record(L, g_career_record_a_class, table(L)->selected_career_record_a());
}
int t_selected_career_record_b(lua_State* L) {
    return push_row_record(L, g_career_record_b_class, table(L)->selected_career_record_b());
}
// Takes the table of values first and the row position second. set_row_value below takes its
// single value and the position in the same order.
int t_set_row_values(lua_State* L) {
    UiTableView* t = table(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    t->set_row_values(L, 2, lua_check_position(L, 3));
    return 0;
}
int t_set_row_value(lua_State* L) {
    UiTableView* t = table(L);
    t->set_row_value(lua_check_int32(L, 2), lua_check_position(L, 3));
    return 0;
}
int t_set_markers(lua_State* L) {
    UiTableView* t = table(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    t->set_markers(L, 2, lua_check_int32(L, 3));
    return 0;
}
// The first argument follows Lua's truth rules, so nil counts as false and the number 0 as true.
// The limit must be a number even when the first argument turns the limit off.
int t_set_width_limit(lua_State* L) {
    UiTableView* t = table(L);
    t->set_width_limit(lua_toboolean(L, 2) != 0, static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int t_reset_column_scroll(lua_State* L) { return table(L)->reset_column_scroll(), 0; }
int t_visible_width(lua_State* L) {
    lua_pushnumber(L, table(L)->visible_width());
    return 1;
}
int t_selected_row_value(lua_State* L) {
    lua_pushinteger(L, table(L)->selected_row_value());
    return 1;
}
int t_select_item(lua_State* L) {
    UiTableView* t = table(L);
    t->select_item(lua_check_int32(L, 2));
    return 0;
}
int t_has_title(lua_State* L) {
    lua_pushboolean(L, table(L)->has_title());
    return 1;
}
int t_selected_row_id(lua_State* L) {
    lua_pushinteger(L, table(L)->selected_row_id());
    return 1;
}
// request_team_images(team database, id list, vector scene)
int t_request_team_images(lua_State* L) {
    UiTableView* t = table(L);
    const auto* db = static_cast<const TeamPlayerDatabase*>(
        LuaBinding::to_native(L, &g_team_player_database_class.descriptor, 2, nullptr));
    if (!db) luaL_typerror(L, 2, "TeamPlayerDatabase");
    const auto* ids = static_cast<const TeamIdList*>(LuaBinding::to_native(L, &g_team_id_list_class.descriptor, 3, nullptr));
    if (!ids) luaL_typerror(L, 3, "TeamIdList");
    auto* scene = static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, 4, nullptr));
    if (!scene) luaL_typerror(L, 4, "VectorScene");
    t->request_team_images(db, *ids, scene);
    return 0;
}
// Builds a new table on each read, so a script that changes it does not change the view. Lua
// counts from 1, so group_counts[0] ends up at index 1.
int t_group_counts(lua_State* L) {
    const UiTableView* t = table(L);
    lua_createtable(L, 5, 0);
    for (int i = 0; i < 5; ++i) {
        lua_pushinteger(L, t->group_counts[i]);
        // Pops the number just pushed, which leaves the table on top for the next round and as the
        // single result.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Scripts call these with parentheses, including getters such as selected_subject_id and
// selected_row_value, while selected_row_id is a property in the table below. Moving an entry from
// one table to the other breaks the scripts that use it.
constexpr LuaMethod kMethods[] = {{"clear", t_clear},
                                  {"clear_all", t_clear_all},
                                  {"sort", t_sort},
                                  {"set_title", t_set_title},
                                  {"is_last_selected", t_is_last_selected},
                                  {"add_row", t_add_row},
                                  {"add_player_row", t_add_player_row},
                                  {"add_career_record_a_row", t_add_career_record_a_row},
                                  {"add_career_record_b_row", t_add_career_record_b_row},
                                  {"set_row_values", t_set_row_values},
                                  {"set_row_value", t_set_row_value},
                                  {"set_markers", t_set_markers},
                                  {"set_width_limit", t_set_width_limit},
                                  {"reset_column_scroll", t_reset_column_scroll},
                                  {"visible_width", t_visible_width},
                                  {"selected_subject_id", t_selected_subject_id},
                                  {"selected_row_value", t_selected_row_value},
                                  {"select_item", t_select_item},
                                  {"select_player", t_select_player},
                                  {"count_team", t_count_team},
                                  {"request_team_images", t_request_team_images}};
// The null in third place leaves these without a setter, so scripts can read but not assign them.
constexpr LuaProperty kProperties[] = {{"has_title", t_has_title, nullptr},
                                       {"selected_row_id", t_selected_row_id, nullptr},
                                       {"selected_player", t_selected_player, nullptr},
                                       {"selected_career_record_a", t_selected_career_record_a, nullptr},
                                       {"selected_career_record_b", t_selected_career_record_b, nullptr},
                                       {"group_counts", t_group_counts, nullptr}};

// Binds these members straight to the view's storage, with no method of the view in between. The
// five elements of count_group have no member pointer of their own, so they are bound by byte
// offset: count_group_3 lies 12 bytes past the start of the array. Their element type must
// therefore stay int32_t.
void members(LuaClassBuilder& b) {
    b.field("selection_colours", &UiTableView::selection_colours)
        .field("count_category_0", &UiTableView::count_category_0)
        .field("count_category_4", &UiTableView::count_category_4)
        .field("count_category_1_3", &UiTableView::count_category_1_3)
        .field("count_category_5", &UiTableView::count_category_5)
        .field("count_category_5_b", &UiTableView::count_category_5_b)
        .field("max_group_count", &UiTableView::max_group_count)
        .field("count_band_81", &UiTableView::count_band_81)
        .field("count_band_75", &UiTableView::count_band_75)
        .field("count_band_65", &UiTableView::count_band_65)
        .field("count_band_low", &UiTableView::count_band_low)
        .add_int32_field("count_group_0", offsetof(UiTableView, count_group) + 0 * sizeof(int32_t))
        .add_int32_field("count_group_1", offsetof(UiTableView, count_group) + 1 * sizeof(int32_t))
        .add_int32_field("count_group_2", offsetof(UiTableView, count_group) + 2 * sizeof(int32_t))
        .add_int32_field("count_group_3", offsetof(UiTableView, count_group) + 3 * sizeof(int32_t))
        .add_int32_field("count_group_4", offsetof(UiTableView, count_group) + 4 * sizeof(int32_t))
        .field("top_category_0", &UiTableView::top_category_0)
        .field("top_category_4", &UiTableView::top_category_4)
        .field("top_category_5", &UiTableView::top_category_5)
        .add_value_field<g_colour32_class>("band_colour_81", offsetof(UiTableView, band_colour_81))
        .add_value_field<g_colour32_class>("band_colour_75", offsetof(UiTableView, band_colour_75))
        .add_value_field<g_colour32_class>("band_colour_65", offsetof(UiTableView, band_colour_65))
        .add_value_field<g_colour32_class>("band_colour_51", offsetof(UiTableView, band_colour_51))
        .add_value_field<g_colour32_class>("band_colour_low", offsetof(UiTableView, band_colour_low))
        .field("band_colours", &UiTableView::band_colours);
}

// Names the two enumerations and the classes whose descriptors the functions and colour fields
// above use. A function that takes or returns a further class needs that class added here.
LuaBoundClass* const kPrerequisites[] = {&g_ui_table_column_kind_enum, &g_ui_table_sort_kind_enum, &g_colour32_class,
                                         &g_career_record_a_class, &g_career_record_b_class, &g_player_record_class,
                                         &g_team_record_class, &g_career_database_class,
                                         &g_team_player_database_class, &g_team_id_list_class, &g_vector_scene_class};
// Brings the pieces together under the script name UiTableView. The list view is the base class,
// so this spec adds only what the table has beyond it. The method, property and prerequisite
// arrays are defined at namespace scope and so last as long as the spec that refers to them.
const LuaClassSpec kTableSpec{.name = "UiTableView",
                              .bound = &g_ui_table_view_class,
                              .base = &g_ui_list_view_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 16,
                              .size_of = lua_size_of<UiTableView>,
                              .bound_part_offset = lua_bound_part_offset<UiTableView>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiTableView>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiTableView>,
                              .methods = kMethods,
                              .properties = kProperties,
                              .members = members,
                              .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace
