// Script classes of the team grid: UiTeamGrid, its column enumeration, the row class
// ColumnRecord16, the row array ColumnRecord16Array, the cell texts CellTextArray16 and the team
// source a grid's id fills read from.
#include <cstdio>
#include <new>
#include <string>

#include "game/ai/team_player_database_script.h"
#include "game/records/team_handle.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_record_array.h"
#include "ui/elements/grid_list.h"
#include "ui/elements/team_fill_script.h"
#include "ui/elements/team_grid.h"
#include "ui/elements/team_list_pieces.h"

// Binds the team grid and the values it shows to Lua, and fills its rows from a table built in
// script. A bound function reads its arguments from the Lua stack, calls the grid, and then, where
// the call stored raw pointers, has the grid keep the scene or the owners of the rows' teams.
// Rows, their texts and their teams go to script as views looked up again at each use, because a
// fill or an insert can move or end a row. The spec objects tie these functions to the class
// objects defined here.
LuaBoundClass g_ui_team_grid_class;
LuaBoundClass g_column_record16_class;
LuaBoundClass g_column_record16_array_class;
LuaBoundClass g_cell_text_array16_class;
LuaBoundClass g_cell_column_enum;
LuaBoundClass g_team_grid_source_class;
LuaBoundClass g_team_grid_field_enum;
extern LuaBoundClass g_vector_scene_class;

// --- the script-table fill

namespace {

// Compared as a whole string and by case, so "Selected" or an empty text counts as not selected.
// The entry reader uses it for both state fields.
constexpr const char* kComparedState = "selected";
// The two formats go with the integer argument of set_formatted: this one needs true, which passes
// an int, and the next needs false, which passes a double. A mixed pair would hand snprintf an
// argument of the wrong type.
constexpr const char* kIntegerFormat = "%d";
constexpr const char* kNumberFormat = "%.1f";

// Pushes field `name` of the table at `t` and checks its type; a wrong one raises a script error
// naming the entry, the field and the expected type.
void field(lua_State* L, int t, const char* name, int type, int32_t entry) {
    // The value stays on the stack after the check, so the three typed readers below pop it once
    // they have converted it. The type test is exact: the string "5" is refused where a number is
    // expected, and the number 5 where a text is expected.
    lua_getfield(L, t, name);
    if (lua_type(L, -1) != type)
        luaL_error(L, "team table entry %d: field '%s' expects %s, got %s", entry, name, lua_typename(L, type),
                   luaL_typename(L, -1));
}
int32_t int_field(lua_State* L, int t, const char* name, int32_t entry) {
    field(L, t, name, LUA_TNUMBER, entry);
    const int32_t v = lua_to_int32(L, -1, name);
    lua_pop(L, 1);
    return v;
}
float number_field(lua_State* L, int t, const char* name, int32_t entry) {
    field(L, t, name, LUA_TNUMBER, entry);
    const auto v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}
// The type check comes first, so lua_tostring cannot return null here and never converts a number
// in place.
std::string text_field(lua_State* L, int t, const char* name, int32_t entry) {
    field(L, t, name, LUA_TSTRING, entry);
    // The text is copied before the pop, because Lua may collect the string once neither the stack
    // nor a table holds it.
    std::string v = lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
}
// Interning yields a reference that belongs to this function. The slot is assigned while that
// reference is still held, and it is given back only afterwards; released first, the name could
// end before the slot had it.
void set_name(NameHandle*& slot, const char* text) {
    NameHandle* n = StringPool::instance().intern(text);
    name_assign(slot, n);
    name_release(n);
}
// Takes a double for both kinds, since a double holds any int32_t exactly, and casts back to int
// for the integer format. With the formats above, 12 gives "12" and 3.46 gives "3.5".
void set_formatted(NameHandle*& slot, const char* format, double v, bool integer) {
    // Large enough for what the fill passes in: the longest float in "%.1f" has a sign, 39 digits
    // and ".0", 42 characters in total, and an int has at most 11. A longer text would be cut by
    // snprintf, not written past the end.
    char text[64];
    if (integer) std::snprintf(text, sizeof text, format, static_cast<int>(v));
    else std::snprintf(text, sizeof text, format, v);
    set_name(slot, text);
}

// What one entry of the script table gives a row.
struct ScriptTableEntry {
    TeamHandle* handle;
    int32_t entry_count, count;
    std::string caption, subcaption;
    float rating_a, rating_b;
    int32_t rank;
    bool state_a, state_b;
};

// Reads entry i (1-based) in two steps: the team handle and a count from the entry, then the
// remaining fields from the handle's own table. A missing or wrongly typed field raises a script
// error. The caller does this before it takes a use of the handle or adds a row, so an entry that
// fails the checks adds no row.
ScriptTableEntry read_entry(lua_State* L, int table, int32_t i) {
    ScriptTableEntry e{};
    lua_rawgeti(L, table, i);
    if (!lua_istable(L, -1)) luaL_error(L, "team table entry %d: table expected, got %s", i, luaL_typename(L, -1));
    // An absolute index, because the field readers push values and -1 would no longer mean the
    // entry. The handle's own table gets the same treatment below.
    const int entry = lua_gettop(L);
    lua_getfield(L, entry, "team");
    e.handle = static_cast<TeamHandle*>(LuaBinding::to_native(L, &g_team_handle_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    e.entry_count = int_field(L, entry, "count", i);
    // Pushes the handle's table above the entry. Both stay on the stack until the final pop of
    // two, which restores the height this function started with; the loop in the caller relies on
    // that.
    e.handle->push_table(L);
    if (!lua_istable(L, -1)) luaL_error(L, "team table entry %d: the team handle has no table", i);
    const int own = lua_gettop(L);
    e.caption = text_field(L, own, "caption", i);
    e.subcaption = text_field(L, own, "subcaption", i);
    e.rating_a = number_field(L, own, "rating", i);
    e.rating_b = number_field(L, own, "rating_b", i);
    e.count = int_field(L, own, "count", i);
    e.rank = int_field(L, own, "rank", i);
    // The state must be a string, but its content is free: "selected" gives true and any other
    // text gives false without an error.
    e.state_a = text_field(L, own, "state_a", i) == kComparedState;
    e.state_b = text_field(L, own, "state_b", i) == kComparedState;
    lua_pop(L, 2);
    return e;
}

}  // namespace

// Rebuilds the rows in table order, then sets the scene and the selection, and last discards the
// old drawing. Each entry is first read in full, then offered to append_team; a refused entry is
// skipped and the loop goes on, so a row's index can be lower than its table position minus one.
void UiTeamGrid::fill_from_script_table(lua_State* L, int table, TeamStatsSource* stats, UiEnvironment* environment,
                                        VectorScene* fill_scene, bool has_preferred, int32_t preferred) {
    // A relative index is made absolute, since reading the entries pushes values: with 5 values on
    // the stack, -1 becomes 5 + (-1) + 1 = 5. Pseudo-indices, which lie at or below
    // LUA_REGISTRYINDEX, do not depend on the stack height and stay as given.
    const int t = table < 0 && table > LUA_REGISTRYINDEX ? lua_gettop(L) + table + 1 : table;
    luaL_checktype(L, t, LUA_TTABLE);
    // Without an environment the grid goes on with the renderer and resources it already has.
    if (environment) {
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    }
    begin_fill();
    // The raw length, with entries then fetched by lua_rawgeti, so metamethods of the outer table
    // play no part. A nil inside that length is not skipped: it fails the table check in
    // read_entry.
    const auto n = static_cast<int32_t>(lua_objlen(L, t));
    for (int32_t i = 1; i <= n; ++i) {
        const ScriptTableEntry e = read_entry(L, t, i);
        // This use spans the append and is dropped at the end of the pass on both paths. An added
        // row takes a second use of its own, so one use remains for it, while a refused entry
        // leaves none behind.
        e.handle->use();
        if (append_team(&e.handle->team)) {
            // Valid only until the next append, which may move the rows; it is therefore fetched
            // anew in each pass.
            ColumnRecord16& r = rows.back();
            e.handle->use();  // the row's own use, dropped when the row is released
            r.team_use = e.handle;
            // The letters cross over from here on: the entry's count goes to count_b and the
            // handle's to count_a, and likewise state_a sets flag_b and state_b sets flag_a. With
            // state_a "selected" and state_b any other text, the row ends with flag_b 1 and flag_a
            // 0.
            r.count_b = e.entry_count;
            set_formatted(r.cell_text[7], kIntegerFormat, e.entry_count, true);
            // Each caption is stored twice, once in its own member and once as a cell text.
            // Changing one later does not change the other.
            set_name(r.caption, e.caption.c_str());
            set_name(r.cell_text[8], e.caption.c_str());
            set_name(r.subcaption, e.subcaption.c_str());
            set_name(r.cell_text[9], e.subcaption.c_str());
            r.rating_a = e.rating_a;
            set_formatted(r.cell_text[4], kNumberFormat, e.rating_a, false);
            // Stored as a number only; no cell text is written for it here. The rank below is the
            // reverse case, written only as text.
            r.rating_b = e.rating_b;
            r.count_a = e.count;
            set_formatted(r.cell_text[6], kIntegerFormat, e.count, true);
            r.flag_b = e.state_a ? 1 : 0;
            r.flag_a = e.state_b ? 1 : 0;
            set_formatted(r.cell_text[5], kIntegerFormat, e.rank, true);
            set_name(r.cell_text[3], team_display_name(e.handle->team));
            add_stats(r, stats, 0);
        }
        e.handle->drop();
    }
    // Set even when null, so a fill without a scene clears the earlier one. The script binding
    // compares this member with its argument afterwards to decide whether to keep the scene value.
    scene = fill_scene;
    // The preferred value is matched with the team's owner key, and the first match wins: for keys
    // 12, 40, 40 and a preferred 40, row index 1 is selected. Rows without a team are passed over
    // before the key is asked for. With no match, nothing is selected here.
    if (has_preferred)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].team && team_owner_key(*rows[i].team) == preferred) {
                select(static_cast<int32_t>(i));
                break;
            }
    // Comes after the rows and the preferred choice are final, since the selection has to be
    // settled against the new row count.
    clamp_team_selection(*this);
    forget_drawing();
    invalidate();
}

namespace {

// Gives the text array of a row a type of its own that Lua can bind. One made by script owns a
// reference to the name in each slot, starting with the empty name and given back by the
// destructor. The same type is also laid over a row's cell_text, where the row owns the
// references.
struct CellTextArray16 {
    NameHandle* text[kCellTexts];
    CellTextArray16() {
        for (NameHandle*& t : text) t = name_add_ref(g_empty_name);
    }
    ~CellTextArray16() {
        for (NameHandle*& t : text) name_release_and_clear(t);
    }
};
// A row's cell_text is handed to script as a CellTextArray16 by address alone, so the two must
// have the same size. Adding a member to the struct breaks the build here instead of misreading
// rows.
static_assert(sizeof(CellTextArray16) == sizeof(ColumnRecord16::cell_text));

using RowArray = std::vector<ColumnRecord16>;

ColumnRecord16* row_arg(lua_State* L, int arg) {
    return static_cast<ColumnRecord16*>(LuaBinding::to_native(L, &g_column_record16_class.descriptor, arg, nullptr));
}

// --- CellTextArray16: indices 1 to 16; get outside gives nil, set outside changes nothing (its
// name is still read, and its reference given back).
struct CellTextTraits {
    using View = CellTextArray16;
    using Element = NameHandle*;
    static constexpr const char* kName = "CellTextArray16";
    static constexpr bool kGetOutsideGivesNil = true;
    static constexpr bool kSetOutsideIgnored = true;
    static constexpr bool kStepPastEndGivesNothing = true;
    static LuaBoundClass& bound() { return g_cell_text_array16_class; }
    static int32_t count(const View&) { return kCellTexts; }
    // The index is 0-based at this point: script index 5 arrives as 4, the slot the table fill
    // uses for the first rating. A null slot reads as an empty string.
    static void push(lua_State* L, const View& t, int32_t i) { lua_pushstring(L, t.text[i] ? t.text[i]->c_str() : ""); }
    // Hands over a name with a reference that the caller must pass to drop, whether or not set was
    // called in between. set uses name_assign, so the slot's hold on the name does not depend on
    // this reference.
    static Element take(lua_State* L, int arg) {
        NameHandle* name = nullptr;
        LuaBinding::read_name_arg(L, arg, &name);
        return name;
    }
    static void set(View& t, int32_t i, Element name) { name_assign(t.text[i], name); }
    static void drop(Element name) { name_release(name); }
};
using CellTextScriptArray = ScriptRecordArray<CellTextTraits>;
// Uses the fixed method set because the number of texts cannot change: the traits offer no insert
// or clear, unlike those of the row array.
const LuaClassSpec kTextsSpec{.name = "CellTextArray16",
                              .bound = &g_cell_text_array16_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<CellTextArray16>,
                              .construct = lua_construct_default<CellTextArray16>,
                              .destruct = lua_destruct<CellTextArray16>,
                              .shared = true,
                              .methods = CellTextScriptArray::kFixedMethods,
                              .properties = CellTextScriptArray::kProperties};
LUA_REGISTER_CLASS(kTextsSpec);

// --- ColumnRecord16
// A row's texts are a part of the row, found again from the row's value at each use: where the
// row is a position of a growing array, an append or insert that moves the rows moves its texts
// with it, and the texts of a position the array no longer holds read as destroyed.
const void* texts_of_row_value(const void* row_value, int32_t) {
    const void* row = static_cast<const LuaBinding::UserdataHeader*>(row_value)->object;
    return row ? &static_cast<const ColumnRecord16*>(row)->cell_text : nullptr;
}
int push_cell_texts(lua_State* L, const void* field) {
    const auto* row = static_cast<const ColumnRecord16*>(LuaBinding::test_native(L, &g_column_record16_class.descriptor, 1));
    // The view can be tied to the row's value only if argument 1 really is the row this field
    // belongs to. In any other case the array is pushed by its plain address.
    if (!row || field != &row->cell_text) return LuaBinding::push_object(L, &g_cell_text_array16_class.descriptor, field);
    return LuaBinding::push_element_view(L, &g_cell_text_array16_class.descriptor, lua_touserdata(L, 1), 0,
                                         texts_of_row_value, 1);
}
// The numbers and flags are read-only to script, and cell_text cannot be replaced as a whole,
// though its single texts can be set. Setting a text leaves the number behind it unchanged: a new
// rating text does not alter rating_a.
void row_members(LuaClassBuilder& b) {
    b.add_member("cell_text", &ColumnRecord16::cell_text, nullptr, push_cell_texts)
        .field_readonly("value", &ColumnRecord16::value)
        .field_readonly("rating_a", &ColumnRecord16::rating_a)
        .field_readonly("rating_b", &ColumnRecord16::rating_b)
        .add_bool_field_readonly("unavailable", offsetof(ColumnRecord16, unavailable))
        .add_bool_field_readonly("marked", offsetof(ColumnRecord16, marked))
        .add_bool_field_readonly("placeholder", offsetof(ColumnRecord16, placeholder))
        .add_bool_field_readonly("flag_a", offsetof(ColumnRecord16, flag_a))
        .add_bool_field_readonly("flag_b", offsetof(ColumnRecord16, flag_b));
}
int row_team_id(lua_State* L) {
    lua_pushinteger(L, lua_self<ColumnRecord16>(L, g_column_record16_class)->team_id());
    return 1;
}
// The row's team, found again from the row's value at each use (the team the row at that place
// shows now): a row replaced in its array, or gone, no longer hands out the team it showed.
const void* team_of_row_value(const void* row_value, int32_t) {
    const void* row = static_cast<const LuaBinding::UserdataHeader*>(row_value)->object;
    return row ? static_cast<const ColumnRecord16*>(row)->team : nullptr;
}
int row_team(lua_State* L) {
    // Called for its check of argument 1 alone. The view below is built on the userdata, not on
    // the row pointer, so that the lookup can notice when the row has gone.
    lua_self<ColumnRecord16>(L, g_column_record16_class);
    return LuaBinding::push_element_view(L, &g_team_record_class.descriptor, lua_touserdata(L, 1), 0, team_of_row_value, 1);
}
constexpr LuaProperty kRowProperties[] = {{"team_id", row_team_id, nullptr}, {"team", row_team, nullptr}};
// Reading cell_text or team pushes a value of one of these classes, so the row class names both as
// prerequisites.
LuaBoundClass* const kRowPrerequisites[] = {&g_cell_text_array16_class, &g_team_record_class};
const LuaClassSpec kRowSpec{.name = "ColumnRecord16",
                            .bound = &g_column_record16_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<ColumnRecord16>,
                            .construct = lua_construct_default<ColumnRecord16>,
                            .destruct = lua_destruct<ColumnRecord16>,
                            .properties = kRowProperties,
                            .members = row_members,
                            .prerequisites = kRowPrerequisites};
LUA_REGISTER_CLASS(kRowSpec);

// --- ColumnRecord16Array: 1-based; get outside gives nil, set outside changes nothing, insert
// outside 1 to count + 1 and append or insert on a full array (544 rows) answer false.
struct RowArrayTraits : PositionForgivingArray {
    using View = RowArray;
    using Element = const ColumnRecord16*;
    static constexpr const char* kName = "ColumnRecord16Array";
    static LuaBoundClass& bound() { return g_column_record16_array_class; }
    static int32_t count(const View& a) { return static_cast<int32_t>(a.size()); }
    // A row is a position of the array, which append, insert and clear move or end.
    static void push(lua_State* L, const View& a, int32_t i) { LuaBinding::push_element_view(L, g_column_record16_class, a, i); }
    // A row copied in brings its team: what holds the rows keeps the team's owner.
    static Element take(lua_State* L, const View&, int arg) {
        // The result points at the caller's row and owns nothing, so it has to be copied by insert
        // or set before that row can change. The array at argument 1 receives the team's owner,
        // because the copied row brings along only a raw team pointer.
        const ColumnRecord16* row = row_arg(L, arg);
        add_row_team_owner(L, 1, row->team);
        return row;
    }
    static bool insert(View& a, int32_t i, Element row) {
        // The limit is tested before anything is copied: with 544 rows the answer is false and the
        // array stays as it was.
        if (a.size() >= static_cast<size_t>(kTeamGridCapacity)) return false;
        const ColumnRecord16 copy(*row);  // the source may be a row of this array
        // i is 0-based here, and i equal to the size is allowed and appends: in an array of 3
        // rows, script position 4 arrives as 3, which is end().
        a.insert(a.begin() + i, copy);
        return true;
    }
    // Assigns in place, so the row count and the other rows' positions stay the same.
    static void set(View& a, int32_t i, Element row) { a[static_cast<size_t>(i)] = *row; }
    static void clear(View& a) { a.clear(); }
};
using RowScriptArray = ScriptRecordArray<RowArrayTraits>;
LuaBoundClass* const kRowsPrerequisites[] = {&g_column_record16_class};
const LuaClassSpec kRowsSpec{.name = "ColumnRecord16Array",
                             .bound = &g_column_record16_array_class,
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

// --- the team source: a database, a filter, an optional preferred id and statistics entry.
template <LuaBoundClass& C>
int set_pointer_member(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) = lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &C.descriptor, arg, nullptr);
    return 0;
}
// Tries the script value kept for this member first and falls back to a fresh reference when the
// kept value does not serve. The field's address tells members apart, so the database and the
// filter of one source do not mix.
template <LuaBoundClass& C>
int push_pointer_member(lua_State* L, const void* field) {
    // The value assigned, itself: a reference made here would not keep it once it is replaced.
    if (LuaBinding::push_kept_member(L, field, &C.descriptor, *static_cast<void* const*>(field))) return 1;
    return LuaBinding::push_object(L, &C.descriptor, *static_cast<void* const*>(field));
}
// The override team: the source keeps the record's owner (a career) under the member, and a
// read that is not the value assigned keeps that owner too.
int set_override_team(lua_State* L, int arg, void* field) {
    // The pointer has to be written first, because the owner is then looked up for the team read
    // back from the field.
    set_pointer_member<g_team_record_class>(L, arg, field);
    keep_team_owner(L, 1, field, *static_cast<const TeamRecord* const*>(field));
    return 0;
}
int push_override_team(lua_State* L, const void* field) {
    const auto* team = *static_cast<const TeamRecord* const*>(field);
    if (!team) {
        lua_pushnil(L);
        return 1;
    }
    if (LuaBinding::push_kept_member(L, field, &g_team_record_class.descriptor, team)) return 1;
    return LuaBinding::push_object(L, &g_team_record_class.descriptor, team, push_team_record_owner(L, 1, team));
}
// Nil or a missing value stores present 0 and value 0, while the number 0 stores present 1 and
// value 0. The present flag is thus the only way to tell "no preferred id" from id 0, and
// push_optional tests it before it reads the value.
int set_optional(lua_State* L, int arg, void* field) {
    auto* f = static_cast<OptionalInt32*>(field);
    f->present = lua_isnoneornil(L, arg) ? 0 : 1;
    f->value = f->present ? lua_check_member<int32_t>(L, arg) : 0;
    return 0;
}
int push_optional(lua_State* L, const void* field) {
    const auto* f = static_cast<const OptionalInt32*>(field);
    if (f->present) lua_pushinteger(L, f->value);
    else lua_pushnil(L);
    return 1;
}
// The database, filter and override team are raw pointers the source does not own, so they go
// through the setter and getter pairs above. The preferred id needs its own pair to turn the
// present flag into nil and back.
void source_members(LuaClassBuilder& b) {
    b.add_member("database", &TeamGridSource::database, set_pointer_member<g_team_player_database_class>,
                 push_pointer_member<g_team_player_database_class>)
        .add_member("filter", &TeamGridSource::filter, set_pointer_member<g_team_filter_class>,
                    push_pointer_member<g_team_filter_class>)
        .add_member("override_team", &TeamGridSource::override_team, set_override_team, push_override_team)
        .add_member("preferred", &TeamGridSource::preferred, set_optional, push_optional)
        .field("stats_entry", &TeamGridSource::stats_entry);
}
LuaBoundClass* const kSourcePrerequisites[] = {&g_team_player_database_class, &g_team_filter_class,
                                               &g_team_record_class};
const LuaClassSpec kSourceSpec{.name = "TeamGridSource",
                               .bound = &g_team_grid_source_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<TeamGridSource>,
                               .construct = lua_construct_default<TeamGridSource>,
                               .destruct = lua_destruct<TeamGridSource>,
                               .members = source_members,
                               .prerequisites = kSourcePrerequisites};
LUA_REGISTER_CLASS(kSourceSpec);

// --- UiTeamGrid
UiTeamGrid* grid(lua_State* L) { return lua_self<UiTeamGrid>(L, g_ui_team_grid_class); }
// Takes a checked position, whereas row_at below passes its integer on unchanged, in the 0-based
// numbering that the grid's selected member uses.
int grid_team_id_at(lua_State* L) {
    UiTeamGrid* g = grid(L);
    lua_pushinteger(L, g->team_id_at(lua_check_position(L, 2)));
    return 1;
}
// Rows are positions of the grid's rows, which its loads and edits move.
int grid_row_at(lua_State* L) {
    UiTeamGrid* g = grid(L);
    return LuaBinding::push_element_view(L, g_column_record16_class, g->rows, lua_check_int32(L, 2));
}
int grid_selected_row(lua_State* L) {
    UiTeamGrid* g = grid(L);
    return LuaBinding::push_element_view(L, g_column_record16_class, g->rows, g->selected);
}
// add_team(source, id): true when a row was added (false: no such team, or the grid is full).
// The grid keeps the owners of its rows' teams (a source's override team may be a career's).
int grid_add_team(lua_State* L) {
    UiTeamGrid* g = grid(L);
    lua_pushboolean(L, g->add_team(team_grid_source_arg(L, 2), lua_check_int32(L, 3)));
    // Runs after the add, because the owners are collected from the rows as they now stand. It is
    // called even when nothing was added; the rows are then simply gone through again.
    keep_row_team_owners(L, 1, g->rows);
    return 1;
}
int grid_fill_placeholders(lua_State* L) {
    grid(L)->fill_placeholders();
    return 0;
}
int grid_fill_from_ids(lua_State* L) {
    UiTeamGrid* g = grid(L);
    g->fill_from_ids(team_grid_source_arg(L, 2), lua_check_int32(L, 3), lua_check_int32(L, 4));
    keep_row_team_owners(L, 1, g->rows);
    return 0;
}
int grid_fill_matching(lua_State* L) {
    UiTeamGrid* g = grid(L);
    lua_pushinteger(L, g->fill_matching(team_grid_source_arg(L, 2)));
    return 1;
}
VectorScene* scene_arg(lua_State* L, int arg) {
    return lua_optional_native<VectorScene>(L, g_vector_scene_class, arg);
}
// The grid renders its badges from its scene in later calls (an update after a fill, a refresh of
// the selected team): where a call made the scene at arg the grid's scene, the grid keeps that
// value (nil drops what it kept).
void keep_scene(lua_State* L, const UiTeamGrid* g, const VectorScene* given, int arg) {
    if (g->scene == given) LuaBinding::keep_argument(L, arg, &g->scene);
}
TeamStatsSource* stats_arg(lua_State* L, int arg) {
    return lua_optional_native<TeamStatsSource>(L, g_team_stats_source_class, arg);
}
// Several callers drop the result: they resolve the environment argument but have no use for it,
// as the grid method they call takes only the scene.
UiEnvironment* env_arg(lua_State* L, int arg) {
    return static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, arg, nullptr));
}
// Returns a reference, so it is for arguments that must be there. Those that may be nil go through
// lua_optional_native and arrive as pointers to be tested.
template <typename T>
T& object_arg(lua_State* L, int arg, LuaBoundClass& bound) {
    return *static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}
TeamRuleCheck* rule_check_arg(lua_State* L, int arg) {
    return lua_optional_native<TeamRuleCheck>(L, g_team_rule_check_class, arg);
}
// fill_from_script_table(stats source or nil, environment, scene or nil, table, [preferred owner key])
int grid_fill_from_script_table(lua_State* L) {
    UiTeamGrid* g = grid(L);
    TeamStatsSource* stats = stats_arg(L, 2);
    UiEnvironment* env = env_arg(L, 3);
    VectorScene* scene = scene_arg(L, 4);
    luaL_checktype(L, 5, LUA_TTABLE);
    // Kept apart from the value because 0 can be a real key; an absent argument also gives 0 but
    // must not select a row.
    const bool has_preferred = !lua_isnoneornil(L, 6);
    const int32_t preferred = has_preferred ? lua_check_int32(L, 6) : 0;
    g->fill_from_script_table(L, 5, stats, env, scene, has_preferred, preferred);
    keep_scene(L, g, scene, 4);
    return 0;
}
// fill_from_id_list(database, context (not read), stats source or nil, id list, filter)
int grid_fill_from_id_list(lua_State* L) {
    UiTeamGrid* g = grid(L);
    auto& db = object_arg<const TeamPlayerDatabase>(L, 2, g_team_player_database_class);
    TeamStatsSource* stats = stats_arg(L, 4);
    auto& ids = object_arg<const TeamIdList>(L, 5, g_team_id_list_class);
    auto& filter = object_arg<const TeamFilter>(L, 6, g_team_filter_class);
    g->fill_from_id_list(&db, nullptr, stats, ids, filter);
    return 0;
}
// fill_from_database(environment, scene or nil, context (not read), database, record store,
// rule object or nil, filter, [preferred id]): the row count. The statistics come from the store.
int grid_fill_from_database(lua_State* L) {
    UiTeamGrid* g = grid(L);
    const TeamDatabaseFillArgs a = team_database_fill_args(L);
    // The count is pushed before the scene is kept. That works because the scene is addressed by
    // its absolute index 3, which a push does not shift, and the count stays on top as the return
    // value.
    lua_pushinteger(L, g->fill_from_database(a.scene, nullptr, a.database, a.store.records, &a.store.id_map, a.rules,
                                             &a.store, a.filter, a.has_preferred, a.preferred));
    keep_scene(L, g, a.scene, 3);
    return 1;
}
// fill_from_database_b(environment, scene or nil, context (not read), database, stats source or nil,
// squads, filter, [preferred id]): the row count.
int grid_fill_from_database_b(lua_State* L) {
    UiTeamGrid* g = grid(L);
    const TeamSquadsFillArgs a = team_squads_fill_args(L, true);
    lua_pushinteger(L, g->fill_from_database_b(a.scene, nullptr, a.database, a.stats, a.squads, a.filter,
                                               a.has_preferred, a.preferred));
    keep_scene(L, g, a.scene, 3);
    return 1;
}
// fill_from_list(environment, scene or nil, array of TeamRecord)
int grid_fill_from_list(lua_State* L) {
    UiTeamGrid* g = grid(L);
    env_arg(L, 2);
    VectorScene* scene = scene_arg(L, 3);
    luaL_checktype(L, 4, LUA_TTABLE);
    // The pointers are collected first and passed to the grid in one call. Popping each value is
    // harmless, since the table at argument 4 still holds it while the fill runs.
    std::vector<const TeamRecord*> teams;
    const auto n = static_cast<int32_t>(lua_objlen(L, 4));
    for (int32_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, 4, i);
        teams.push_back(static_cast<const TeamRecord*>(LuaBinding::to_native(L, &g_team_record_class.descriptor, -1, nullptr)));
        lua_pop(L, 1);
    }
    // The rows point at the teams (a career's records among them, whatever view they came
    // through): the grid keeps their owners until its rows are filled again.
    g->fill_from_list(scene, teams);
    keep_row_team_owners(L, 1, g->rows);
    keep_scene(L, g, scene, 3);
    return 0;
}
// fill_from_squads(environment, scene or nil, squads, filter, n 1-based)
int grid_fill_from_squads(lua_State* L) {
    UiTeamGrid* g = grid(L);
    env_arg(L, 2);
    VectorScene* scene = scene_arg(L, 3);
    auto& squads = object_arg<const TeamSquads>(L, 4, g_team_squads_class);
    auto& filter = object_arg<const TeamFilter>(L, 5, g_team_filter_class);
    g->fill_from_squads(scene, squads, filter, nullptr, lua_check_position(L, 6));
    keep_scene(L, g, scene, 3);
    return 0;
}
// refresh_selected(environment, scene or nil, stats source or nil, n 1-based)
int grid_refresh_selected(lua_State* L) {
    UiTeamGrid* g = grid(L);
    env_arg(L, 2);
    VectorScene* scene = scene_arg(L, 3);
    TeamStatsSource* stats = stats_arg(L, 4);
    const int32_t n = lua_check_position(L, 5);
    if (scene) g->scene = scene;
    keep_scene(L, g, scene, 3);
    g->refresh_selected(stats, n);
    return 0;
}
// load_teams(database, a, b)
int grid_load_teams(lua_State* L) {
    UiTeamGrid* g = grid(L);
    auto& db = object_arg<const TeamPlayerDatabase>(L, 2, g_team_player_database_class);
    g->load_teams(db, lua_check_int32(L, 3), lua_check_int32(L, 4));
    return 0;
}
// update_selected_team(environment, scene or nil, stats source or nil, n 1-based)
int grid_update_selected_team(lua_State* L) {
    UiTeamGrid* g = grid(L);
    env_arg(L, 2);
    VectorScene* scene = scene_arg(L, 3);
    TeamStatsSource* stats = stats_arg(L, 4);
    // Unlike refresh_selected, this grid method receives the scene itself, so whether to keep the
    // argument can only be decided after it returns.
    g->update_selected_team(scene, stats, lua_check_position(L, 5));
    keep_scene(L, g, scene, 3);
    return 0;
}
// sort_by_field(field: a TeamGridField or its integer, [descending])
int grid_sort_by_field(lua_State* L) {
    UiTeamGrid* g = grid(L);
    // Only a real Lua number takes the integer path; the string "3" is treated as an enum value
    // and goes to to_native. The enum is read as an int32_t, which fits its storage alignment of
    // 4.
    const int32_t field =
        lua_type(L, 2) == LUA_TNUMBER
            ? lua_check_int32(L, 2)
            : *static_cast<const int32_t*>(LuaBinding::to_native(L, &g_team_grid_field_enum.descriptor, 2, nullptr));
    // A missing third argument reads as false, so the order is ascending unless script asks
    // otherwise. Note that 0 is true in Lua and would sort descending.
    g->sort_by_field(field, lua_toboolean(L, 3) != 0);
    return 0;
}
int grid_trailing_index(lua_State* L) {
    lua_pushinteger(L, grid(L)->trailing_index());
    return 1;
}
int grid_set_scene(lua_State* L) {
    UiTeamGrid* g = grid(L);
    g->scene = scene_arg(L, 2);
    // The member was just set from this argument, so the comparison always holds: a scene is kept,
    // and nil drops the one kept before.
    keep_scene(L, g, g->scene, 2);
    g->textures_dirty = 1;
    return 0;
}
int grid_select_team(lua_State* L) {
    UiTeamGrid* g = grid(L);
    lua_pushboolean(L, g->select_team(lua_check_int32(L, 2)));
    return 1;
}
int grid_set_grid(lua_State* L) {
    UiTeamGrid* g = grid(L);
    // -1 tells the grid that no total width was given.
    const float total_width = lua_isnoneornil(L, 4) ? -1.0f : static_cast<float>(luaL_checknumber(L, 4));
    g->set_grid(ui_check_grid_columns(L, 2), lua_check_int32(L, 3), total_width);
    return 0;
}
int grid_move(lua_State* L) {
    UiTeamGrid* g = grid(L);
    lua_pushboolean(L, g->move(lua_check_int32(L, 2), lua_toboolean(L, 3) != 0));
    return 1;
}
int grid_move_columns(lua_State* L) {
    UiTeamGrid* g = grid(L);
    lua_pushboolean(L, g->move_columns(lua_check_int32(L, 2)));
    return 1;
}
int grid_move_rows(lua_State* L) {
    UiTeamGrid* g = grid(L);
    lua_pushboolean(L, g->move_rows(lua_check_int32(L, 2)));
    return 1;
}
// The comma makes the call and then returns 0, which tells Lua that there are no results.
int grid_select_next(lua_State* L) { return grid(L)->select_next(), 0; }
int grid_redraw(lua_State* L) { return grid(L)->invalidate(), 0; }
int grid_contains_any(lua_State* L) {
    UiTeamGrid* g = grid(L);
    auto* ids = static_cast<TeamIdList*>(LuaBinding::to_native(L, &g_team_id_list_class.descriptor, 2, nullptr));
    lua_pushboolean(L, g->contains_any(*ids));
    return 1;
}
int grid_mark_selected(lua_State* L) {
    lua_pushinteger(L, grid(L)->mark_selected());
    return 1;
}
int grid_clear_marks(lua_State* L) {
    lua_pushinteger(L, grid(L)->clear_marks());
    return 1;
}
int grid_is_selected_marked(lua_State* L) {
    lua_pushboolean(L, grid(L)->is_selected_marked());
    return 1;
}
int grid_has_several_marked(lua_State* L) {
    lua_pushboolean(L, grid(L)->has_several_marked());
    return 1;
}
int grid_mark_team(lua_State* L) {
    UiTeamGrid* g = grid(L);
    g->mark_team(lua_check_int32(L, 2));
    return 0;
}
int grid_is_last_selected(lua_State* L) {
    lua_pushboolean(L, grid(L)->is_last_selected());
    return 1;
}
// Goes through the ids in argument 2 and marks the team of each. The lambda's raw grid pointer is
// good for the whole call, because the grid stays on the stack as argument 1.
int grid_mark_teams(lua_State* L) {
    UiTeamGrid* g = grid(L);
    mark_rows_by_script_keys(L, 2, [g](int32_t id) { g->mark_team(id); });
    return 0;
}
int grid_sort(lua_State* L) {
    grid(L)->sort_rows();
    return 0;
}
// The selected row's team, found again at each use as the team the row at that position shows.
const void* team_of_grid_row(const void* rows, int32_t index) {
    const auto& r = *static_cast<const RowArray*>(rows);
    return index >= 0 && static_cast<size_t>(index) < r.size() ? r[static_cast<size_t>(index)].team : nullptr;
}
int grid_selected_team(lua_State* L) {
    UiTeamGrid* g = grid(L);
    // The view holds the address of the row vector and the index selected now. A later refill
    // shows through it, but a later change of selection does not: it stays with this position.
    return LuaBinding::push_element_view(L, &g_team_record_class.descriptor, &g->rows, g->selected, team_of_grid_row, 1);
}
int grid_visible_cell_count(lua_State* L) {
    lua_pushinteger(L, grid(L)->visible_cell_count());
    return 1;
}
int grid_get_highlight(lua_State* L) {
    lua_pushboolean(L, grid(L)->highlight_selected);
    return 1;
}
int grid_set_highlight(lua_State* L) {
    UiTeamGrid* g = grid(L);
    // Lua truth applies, so only nil and false switch it off. The redraw request that follows
    // makes the change visible.
    g->highlight_selected = lua_toboolean(L, 2) ? 1 : 0;
    g->invalidate();
    return 0;
}
// Pushes the grid's own vector, not a copy, so appending, inserting or clearing through it edits
// the grid's rows. The row traits change only the vector and do not ask for a redraw.
int push_rows(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_column_record16_array_class.descriptor, field);
}
// rows has no setter, so script can edit the array but not put another in its place.
void grid_members(LuaClassBuilder& b) {
    b.add_bool_field("user_flag", offsetof(UiTeamGrid, user_flag))
        .add_bool_field("show_value", offsetof(UiTeamGrid, show_value))
        .add_bool_field("field_sort", offsetof(UiTeamGrid, field_sort))
        .add_member("rows", &UiTeamGrid::rows, nullptr, push_rows);
}
// Both mark_only_selected and mark_selected lead to grid_mark_selected, so a change to that
// function affects the two names alike.
constexpr LuaMethod kGridMethods[] = {{"team_id_at", grid_team_id_at},
                                      {"add_team", grid_add_team},
                                      {"row_at", grid_row_at},
                                      {"selected_row", grid_selected_row},
                                      {"fill_placeholders", grid_fill_placeholders},
                                      {"fill_from_ids", grid_fill_from_ids},
                                      {"fill_matching", grid_fill_matching},
                                      {"fill_from_database", grid_fill_from_database},
                                      {"fill_from_database_b", grid_fill_from_database_b},
                                      {"fill_from_list", grid_fill_from_list},
                                      {"fill_from_script_table", grid_fill_from_script_table},
                                      {"fill_from_squads", grid_fill_from_squads},
                                      {"fill_from_id_list", grid_fill_from_id_list},
                                      {"select_team", grid_select_team},
                                      {"set_grid", grid_set_grid},
                                      {"move", grid_move},
                                      {"move_columns", grid_move_columns},
                                      {"move_rows", grid_move_rows},
                                      {"select_next", grid_select_next},
                                      {"redraw", grid_redraw},
                                      {"mark_only_selected", grid_mark_selected},
                                      {"contains_any", grid_contains_any},
                                      {"refresh_selected", grid_refresh_selected},
                                      {"set_scene", grid_set_scene},
                                      {"mark_selected", grid_mark_selected},
                                      {"clear_marks", grid_clear_marks},
                                      {"is_selected_marked", grid_is_selected_marked},
                                      {"has_several_marked", grid_has_several_marked},
                                      {"mark_team", grid_mark_team},
                                      {"is_last_selected", grid_is_last_selected},
                                      {"mark_teams", grid_mark_teams},
                                      {"sort", grid_sort},
                                      {"load_teams", grid_load_teams},
                                      {"update_selected_team", grid_update_selected_team},
                                      {"sort_by_field", grid_sort_by_field}};
// A null setter makes a property read-only; highlight_selected is the one that script can write.
constexpr LuaProperty kGridProperties[] = {{"selected_team", grid_selected_team, nullptr},
                                           {"visible_cell_count", grid_visible_cell_count, nullptr},
                                           {"trailing_index", grid_trailing_index, nullptr},
                                           {"highlight_selected", grid_get_highlight, grid_set_highlight}};

// The names count from 1 and the values from 0: cell_5 has the value 4 and stands for
// cell_text[4], which script reaches at index 5 of the text array. Using an enum value directly as
// a script index would be off by one.
constexpr LuaEnumValue kCellColumns[] = {{"cell_1", 0},   {"cell_2", 1},   {"cell_3", 2},   {"cell_4", 3},
                                         {"cell_5", 4},   {"cell_6", 5},   {"cell_7", 6},   {"cell_8", 7},
                                         {"cell_9", 8},   {"cell_10", 9},  {"cell_11", 10}, {"cell_12", 11},
                                         {"cell_13", 12}, {"cell_14", 13}, {"cell_15", 14}, {"cell_16", 15}};
const LuaClassSpec kCellColumnSpec{.name = "TeamGridCell", .bound = &g_cell_column_enum, .storage = kLuaStorageEnum,
                                   .alignment = 4, .enum_values = kCellColumns, .enum_default = &kCellColumns[0]};
LUA_REGISTER_CLASS(kCellColumnSpec);

// These are the values sort_by_field accepts, either as enum values or as their plain integers.
// The first entry serves as the default.
constexpr LuaEnumValue kGridFields[] = {
    {"field_0", kTeamGridField0},   {"team_graphic", kTeamGridGraphic}, {"field_2", kTeamGridField2},
    {"field_3", kTeamGridField3},   {"stars", kTeamGridStars},          {"text_11", kTeamGridText11},
    {"text_12", kTeamGridText12},   {"text_13", kTeamGridText13},       {"check_b", kTeamGridCheckB},
    {"check_a", kTeamGridCheckA},   {"field_10", kTeamGridField10},     {"field_11", kTeamGridField11},
    {"field_12", kTeamGridField12}, {"field_13", kTeamGridField13},     {"field_14", kTeamGridField14},
    {"field_15", kTeamGridField15}};
const LuaClassSpec kGridFieldSpec{.name = "TeamGridField", .bound = &g_team_grid_field_enum, .storage = kLuaStorageEnum,
                                  .alignment = 4, .enum_values = kGridFields, .enum_default = &kGridFields[0]};
LUA_REGISTER_CLASS(kGridFieldSpec);

LuaBoundClass* const kGridPrerequisites[] = {&g_cell_column_enum, &g_team_grid_field_enum, &g_column_record16_array_class,
                                             &g_team_grid_source_class, &g_team_id_list_class, &g_team_record_class,
                                             &g_team_handle_class, &g_team_stats_source_class, &g_team_squads_class,
                                             &g_vector_scene_class, &g_team_filter_class, &g_team_record_store_class,
                                             &g_team_rule_check_class};
// The grid is held as a framework reference and pushed through the UI node callback, unlike the
// rows, arrays and source above, which are stored as plain objects. Script constructs it with one
// argument, the environment, and its class identity is read from the instance.
const LuaClassSpec kGridSpec{.name = "UiTeamGrid",
                             .bound = &g_ui_team_grid_class,
                             .base = &g_ui_list_view_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiTeamGrid>,
                             .bound_part_offset = lua_bound_part_offset<UiTeamGrid>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiTeamGrid>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiTeamGrid>,
                             .methods = kGridMethods,
                             .properties = kGridProperties,
                             .members = grid_members,
                             .prerequisites = kGridPrerequisites};
LUA_REGISTER_CLASS(kGridSpec);

}  // namespace

// Stands outside the unnamed namespace, as do the two argument readers below, so that other script
// bindings can link to it.
TeamGridSource& team_grid_source_arg(lua_State* L, int arg) {
    return object_arg<TeamGridSource>(L, arg, g_team_grid_source_class);
}

// Reads a fixed layout: environment 2, scene 3, database 5, record store 6, rules 7, filter 8,
// preferred id 9; index 4 is not read. The result refers to objects behind those arguments, so use
// it only while they are on the Lua stack.
TeamDatabaseFillArgs team_database_fill_args(lua_State* L) {
    env_arg(L, 2);
    VectorScene* scene = scene_arg(L, 3);
    auto& db = object_arg<const TeamPlayerDatabase>(L, 5, g_team_player_database_class);
    auto& store = object_arg<TeamRecordStore>(L, 6, g_team_record_store_class);
    TeamRuleCheck* rules = rule_check_arg(L, 7);
    auto& filter = object_arg<const TeamFilter>(L, 8, g_team_filter_class);
    const bool has_preferred = !lua_isnoneornil(L, 9);
    const int32_t preferred = has_preferred ? lua_check_int32(L, 9) : 0;
    // Filled by position, so the order must match the members of TeamDatabaseFillArgs. The same
    // goes for the squads version below.
    return {scene, db, store, rules, filter, has_preferred, preferred};
}

// Shares the layout of the database reader except for the statistics source at 6 and the squads at
// 7. With read_stats false, argument 6 is not looked at and stats is null; the later indices stay
// the same either way.
TeamSquadsFillArgs team_squads_fill_args(lua_State* L, bool read_stats) {
    env_arg(L, 2);
    VectorScene* scene = scene_arg(L, 3);
    auto& db = object_arg<const TeamPlayerDatabase>(L, 5, g_team_player_database_class);
    TeamStatsSource* stats = read_stats ? stats_arg(L, 6) : nullptr;
    auto& squads = object_arg<const TeamSquads>(L, 7, g_team_squads_class);
    auto& filter = object_arg<const TeamFilter>(L, 8, g_team_filter_class);
    const bool has_preferred = !lua_isnoneornil(L, 9);
    const int32_t preferred = has_preferred ? lua_check_int32(L, 9) : 0;
    return {scene, db, stats, squads, filter, has_preferred, preferred};
}
