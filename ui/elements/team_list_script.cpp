// Script classes of the team list: UiTeamList, its row value class TeamListRow and the row
// array view TeamListRowArray.
#include <new>

#include "game/ai/team_player_database_script.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_record_array.h"
#include "ui/elements/team_fill_script.h"
#include "ui/elements/team_list.h"

LuaBoundClass g_ui_team_list_class;
LuaBoundClass g_team_list_row_class;
LuaBoundClass g_team_list_row_array_class;
extern LuaBoundClass g_vector_scene_class;

namespace {

using RowArray = std::vector<TeamListRow>;

TeamListRow* row_arg(lua_State* L, int arg) {
    return static_cast<TeamListRow*>(LuaBinding::to_native(L, &g_team_list_row_class.descriptor, arg, nullptr));
}

// --- TeamListRow
void row_members(LuaClassBuilder& b) {
    b.field("label", &TeamListRow::label).add_bool_field("locked", offsetof(TeamListRow, locked));
}
int row_team_id(lua_State* L) {
    lua_pushinteger(L, lua_self<TeamListRow>(L, g_team_list_row_class)->team_id());
    return 1;
}
// A row's team, and the list's selected team, keep the record's owner (a career) rather than the
// row or the list, whose next fill may let that owner go.
int push_row_team(lua_State* L, const TeamRecord* team) {
    if (!team) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_team_record_class.descriptor, team, push_team_record_owner(L, 1, team));
}
int row_team(lua_State* L) { return push_row_team(L, lua_self<TeamListRow>(L, g_team_list_row_class)->team); }
constexpr LuaProperty kRowProperties[] = {{"team_id", row_team_id, nullptr}, {"team", row_team, nullptr}};
LuaBoundClass* const kRowPrerequisites[] = {&g_team_record_class};
const LuaClassSpec kRowSpec{.name = "TeamListRow",
                            .bound = &g_team_list_row_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<TeamListRow>,
                            .construct = lua_construct_default<TeamListRow>,
                            .destruct = lua_destruct<TeamListRow>,
                            .properties = kRowProperties,
                            .members = row_members,
                            .prerequisites = kRowPrerequisites};
LUA_REGISTER_CLASS(kRowSpec);

// --- TeamListRowArray: 1-based; get outside gives nil, set outside changes nothing (and keeps
// `locked`), append and insert take label and team with `locked` false; insert outside 1 to
// count + 1 answers false.
struct RowArrayTraits : PositionForgivingArray {
    using View = RowArray;
    using Element = const TeamListRow*;
    static constexpr const char* kName = "TeamListRowArray";
    static LuaBoundClass& bound() { return g_team_list_row_array_class; }
    static int32_t count(const View& a) { return static_cast<int32_t>(a.size()); }
    // A row is a position of the array, which append, insert and clear move or end.
    static void push(lua_State* L, const View& a, int32_t i) { LuaBinding::push_element_view(L, g_team_list_row_class, a, i); }
    // A row copied in brings its team: what holds the rows keeps the team's owner.
    static Element take(lua_State* L, const View&, int arg) {
        const TeamListRow* row = row_arg(L, arg);
        add_row_team_owner(L, 1, row->team);
        return row;
    }
    static void insert(View& a, int32_t i, Element row) {
        const TeamListRow copy(*row);  // the source may be a row of this array; `locked` starts false
        a.insert(a.begin() + i, copy);
    }
    static void set(View& a, int32_t i, Element row) { a[static_cast<size_t>(i)] = *row; }
    static void clear(View& a) { a.clear(); }
};
using RowScriptArray = ScriptRecordArray<RowArrayTraits>;
LuaBoundClass* const kRowsPrerequisites[] = {&g_team_list_row_class};
const LuaClassSpec kRowsSpec{.name = "TeamListRowArray",
                             .bound = &g_team_list_row_array_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<RowArray>,
                             .construct = lua_construct_default<RowArray>,
                             .destruct = lua_destruct<RowArray>,
                             .shared = true,
                             .methods = RowScriptArray::kMethods,
                             .properties = RowScriptArray::kProperties,
                             .prerequisites = kRowsPrerequisites};
LUA_REGISTER_CLASS(kRowsSpec);

// --- UiTeamList
UiTeamList* list(lua_State* L) { return lua_self<UiTeamList>(L, g_ui_team_list_class); }
int list_team_id_at(lua_State* L) {
    UiTeamList* l = list(L);
    lua_pushinteger(L, l->team_id_at(lua_check_position(L, 2)));
    return 1;
}
// Rows are positions of the list's rows, which its loads and edits move.
int list_row_at(lua_State* L) {
    UiTeamList* l = list(L);
    return LuaBinding::push_element_view(L, g_team_list_row_class, l->rows, lua_check_int32(L, 2));
}
int list_selected_row(lua_State* L) {
    UiTeamList* l = list(L);
    return LuaBinding::push_element_view(L, g_team_list_row_class, l->rows, l->selected);
}
// The list keeps the owners of its rows' teams (a source's override team may be a career's).
int list_add_team(lua_State* L) {
    UiTeamList* l = list(L);
    lua_pushboolean(L, l->add_team(team_grid_source_arg(L, 2), lua_check_int32(L, 3)));
    keep_row_team_owners(L, 1, l->rows);
    return 1;
}
int list_fill_from_ids(lua_State* L) {
    UiTeamList* l = list(L);
    l->fill_from_ids(team_grid_source_arg(L, 2), lua_check_int32(L, 3), lua_check_int32(L, 4));
    keep_row_team_owners(L, 1, l->rows);
    return 0;
}
int list_fill_matching(lua_State* L) {
    UiTeamList* l = list(L);
    lua_pushinteger(L, l->fill_matching(team_grid_source_arg(L, 2)));
    return 1;
}
// fill_from_database(environment, scene or nil, context (not read), database, record store, rule
// object or nil, filter, [preferred id]): the row count. The list shows no statistics.
int list_fill_from_database(lua_State* L) {
    UiTeamList* l = list(L);
    const TeamDatabaseFillArgs a = team_database_fill_args(L);
    lua_pushinteger(L, l->fill_from_database(nullptr, a.database, a.store.records, &a.store.id_map, a.rules, a.filter,
                                             a.has_preferred, a.preferred));
    return 1;
}
// fill_from_database_b(environment, scene or nil, context (not read), database, statistics source
// (not read), squads, filter, [preferred id]): the row count.
int list_fill_from_database_b(lua_State* L) {
    UiTeamList* l = list(L);
    const TeamSquadsFillArgs a = team_squads_fill_args(L, false);
    lua_pushinteger(L, l->fill_from_database_b(nullptr, a.database, a.squads, a.filter, a.has_preferred, a.preferred));
    return 1;
}
int list_select_team(lua_State* L) {
    UiTeamList* l = list(L);
    lua_pushboolean(L, l->select_team(lua_check_int32(L, 2)));
    return 1;
}
int list_move(lua_State* L) {
    UiTeamList* l = list(L);
    lua_pushboolean(L, l->move(lua_check_int32(L, 2)));
    return 1;
}
int list_contains_any(lua_State* L) {
    UiTeamList* l = list(L);
    auto* ids = static_cast<TeamIdList*>(LuaBinding::to_native(L, &g_team_id_list_class.descriptor, 2, nullptr));
    lua_pushboolean(L, l->contains_any(*ids));
    return 1;
}
int list_is_last_selected(lua_State* L) {
    lua_pushboolean(L, list(L)->is_last_selected());
    return 1;
}
int list_sort(lua_State* L) {
    list(L)->sort_rows();
    return 0;
}
int list_selected_team(lua_State* L) { return push_row_team(L, list(L)->selected_team()); }
int list_visible_cell_count(lua_State* L) {
    lua_pushinteger(L, list(L)->visible_row_count());
    return 1;
}
int push_rows(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_team_list_row_array_class.descriptor, field);
}
void list_members(LuaClassBuilder& b) {
    b.add_bool_field("user_flag", offsetof(UiTeamList, user_flag))
        .add_member("rows", &UiTeamList::rows, nullptr, push_rows);
}
constexpr LuaMethod kListMethods[] = {{"team_id_at", list_team_id_at},
                                      {"row_at", list_row_at},
                                      {"selected_row", list_selected_row},
                                      {"add_team", list_add_team},
                                      {"fill_from_ids", list_fill_from_ids},
                                      {"fill_matching", list_fill_matching},
                                      {"fill_from_database", list_fill_from_database},
                                      {"fill_from_database_b", list_fill_from_database_b},
                                      {"select_team", list_select_team},
                                      {"move", list_move},
                                      {"contains_any", list_contains_any},
                                      {"is_last_selected", list_is_last_selected},
                                      {"sort", list_sort}};
constexpr LuaProperty kListProperties[] = {{"selected_team", list_selected_team, nullptr},
                                           {"visible_cell_count", list_visible_cell_count, nullptr}};

LuaBoundClass* const kListPrerequisites[] = {&g_team_list_row_array_class, &g_team_grid_source_class,
                                             &g_team_id_list_class, &g_team_record_class,
                                             &g_team_player_database_class, &g_team_record_store_class,
                                             &g_team_rule_check_class, &g_team_squads_class, &g_team_filter_class,
                                             &g_vector_scene_class};
const LuaClassSpec kListSpec{.name = "UiTeamList",
                             .bound = &g_ui_team_list_class,
                             .base = &g_ui_list_view_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiTeamList>,
                             .bound_part_offset = lua_bound_part_offset<UiTeamList>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiTeamList>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiTeamList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
