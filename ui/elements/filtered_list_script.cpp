// Script classes of the filtered list: the list filter, the row array and the list itself.
#include <new>
#include <utility>

#include "game/records/documents/stored_document.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "script/binding/script_record_array.h"
#include "script/modules/availability_filter.h"
#include "ui/elements/filtered_list.h"

// Exposes the list, its filter and its row array to Lua. Each registered class has a spec that
// ties its script name to a LuaBoundClass object, and the argument helpers use those same objects
// to turn stack values back into native ones. Calls check their arguments first, then hand the
// work to UiFilteredList or UiListFilter and push the result. The row array either refers to a
// live list, sharing its rows and keeping it alive by a reference, or stands alone with rows of
// its own.
extern LuaBoundClass g_id_table_class;

LuaBoundClass g_ui_list_filter_class;
LuaBoundClass g_column_record15_array_class;
LuaBoundClass g_ui_filtered_list_class;

namespace {

// ---- list filter
UiListFilter& filter_arg(lua_State* L, int arg) {
    auto* f = static_cast<UiListFilter*>(LuaBinding::to_native(L, &g_ui_list_filter_class.descriptor, arg, nullptr));
    // luaL_typerror raises a Lua error and does not return, so the dereference below is reached
    // only with a non-null filter.
    if (!f) luaL_typerror(L, arg, "UiListFilter");
    return *f;
}
int filter_set(lua_State* L) {
    UiListFilter& f = filter_arg(L, 1);
    f.set(filter_arg(L, 2));
    return 0;
}
constexpr LuaMethod kFilterMethods[] = {{"set", filter_set}};
void filter_members(LuaClassBuilder& b) {
    // UiListFilter::on needs both present and value, so a flag left at its default {0, 0} and one
    // present but false both count as off.
    b.add_optional_bool_field("flagged_only", offsetof(UiListFilter, flagged_only))
        .add_optional_bool_field("exclude_flagged", offsetof(UiListFilter, exclude_flagged))
        .add_optional_bool_field("group_b_only", offsetof(UiListFilter, group_b_only))
        .add_optional_bool_field("group_a_only", offsetof(UiListFilter, group_a_only))
        .add_optional_bool_field("include_special", offsetof(UiListFilter, include_special))
        .field("name_include", &UiListFilter::name_include)
        .field("name_exclude", &UiListFilter::name_exclude);
}
// The filter holds references on its two names, so the class needs a destructor call when the
// script value goes away.
const LuaClassSpec kFilterSpec = lua_constructible_value_class<UiListFilter>(
    {.name = "UiListFilter",
     .bound = &g_ui_list_filter_class,
     .alignment = 8,
     .destruct = lua_destruct<UiListFilter>,
     .methods = kFilterMethods,
     .members = filter_members});
LUA_REGISTER_CLASS(kFilterSpec);

// ---- row array: a list's own rows (the view holds a reference on the list) or rows of its own
struct ColumnRecord15Array {
    ColumnRecord15Array() = default;
    // A null list is accepted and gives a standalone array, since rows() then falls back to own.
    explicit ColumnRecord15Array(UiFilteredList* list) : owner(list) {
        if (owner) owner->add_ref();
    }
    // Copying a view yields another view of the same list with its own reference; copying a
    // standalone array duplicates its rows, and the two then change independently.
    ColumnRecord15Array(const ColumnRecord15Array& o) : owner(o.owner), own(o.own) {
        if (owner) owner->add_ref();
    }
    ColumnRecord15Array& operator=(const ColumnRecord15Array& o) {
        if (this == &o) return *this;
        // The new reference is taken before the old one is dropped: after the swaps, the temporary
        // holds the previous list and rows and releases them as it leaves scope.
        ColumnRecord15Array copy(o);
        std::swap(owner, copy.owner);
        std::swap(own, copy.own);
        return *this;
    }
    ~ColumnRecord15Array() {
        if (owner) owner->release();
    }
    // The choice is made afresh at each call, so a view sees rows loaded into the list after the
    // view was made. While owner is set, own is ignored.
    std::vector<ColumnRecord15>& rows() { return owner ? owner->rows : own; }

    UiFilteredList* owner = nullptr;
    std::vector<ColumnRecord15> own;
};

struct RowArrayTraits {
    using View = ColumnRecord15Array;
    using Element = ColumnRecord15;
    static constexpr const char* kName = "ColumnRecord15Array expected";
    static LuaBoundClass& bound() { return g_column_record15_array_class; }
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    // rows() is not const, hence the cast; the size is only read here.
    static int32_t count(const View& v) { return static_cast<int32_t>(const_cast<View&>(v).rows().size()); }
    // The index is zero-based and must lie below count().
    static void push(lua_State* L, const View& v, int32_t i) {
        column_record15_push(L, const_cast<View&>(v).rows()[static_cast<size_t>(i)]);
    }
    static Element take(lua_State* L, int arg) { return column_record15_arg(L, arg); }
    // Valid positions run from 0 to count() inclusive: with 3 rows, i = 0 puts the element first
    // and i = 3 appends it. On a view this changes the list's own rows and does not call
    // sort_rows, so the caller decides the order.
    static void insert(View& v, int32_t i, Element e) { v.rows().insert(v.rows().begin() + i, std::move(e)); }
    static void set(View& v, int32_t i, Element e) { v.rows()[static_cast<size_t>(i)] = std::move(e); }
    static void clear(View& v) { v.rows().clear(); }
};
using RowArray = ScriptRecordArray<RowArrayTraits>;

LuaBoundClass* const kArrayPrerequisites[] = {&g_column_record15_class};
const LuaClassSpec kArraySpec = lua_constructible_value_class<ColumnRecord15Array>(
    {.name = "ColumnRecord15Array",
     .bound = &g_column_record15_array_class,
     .alignment = 8,
     .destruct = lua_destruct<ColumnRecord15Array>,
     .shared = true,
     .methods = RowArray::kMethods,
     .properties = RowArray::kProperties,
     .prerequisites = kArrayPrerequisites});
LUA_REGISTER_CLASS(kArraySpec);

// ---- list
UiFilteredList* list(lua_State* L) { return lua_self<UiFilteredList>(L, g_ui_filtered_list_class); }
IdTable& catalogue_arg(lua_State* L, int arg) {
    auto* t = static_cast<IdTable*>(LuaBinding::to_native(L, &g_id_table_class.descriptor, arg, nullptr));
    if (!t) luaL_typerror(L, arg, "IdTable");
    return *t;
}
// An optional id: nil, absent or -1 is none.
int32_t optional_id(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return -1;
    return lua_check_int32(L, arg);
}
int push_row(lua_State* L, const ColumnRecord15* row) {
    // A missing row becomes nil, so script receives one value either way and can test it.
    if (!row) {
        lua_pushnil(L);
        return 1;
    }
    return column_record15_push(L, *row);
}

int l_clear_rows(lua_State* L) { return list(L)->clear_rows(), 0; }
int l_selected_row(lua_State* L) { return push_row(L, list(L)->selected_row()); }
int l_select_by_id(lua_State* L) {
    UiFilteredList* l = list(L);
    l->select_by_id(lua_check_int32(L, 2));
    return 0;
}
// load_entries(scene, catalogue, scene, resources, availability, filter, include_all, [id]): the
// two scene objects and the resource argument are required by the call form; pictures come from
// the list's own resource service.
int l_load_entries(lua_State* L) {
    UiFilteredList* l = list(L);
    // luaL_checkany rejects only an absent argument; an explicit nil passes and still fills its
    // position.
    luaL_checkany(L, 2);
    IdTable& k = catalogue_arg(L, 3);
    luaL_checkany(L, 4);
    luaL_checkany(L, 5);
    const AvailabilityFilter* g = availability_filter_arg(L, 6);
    const UiListFilter& f = filter_arg(L, 7);
    // A real boolean is demanded here, so nil or a number raises an error, unlike the flags of
    // l_move and l_count_matching, which go by Lua truthiness.
    luaL_checktype(L, 8, LUA_TBOOLEAN);
    const bool include_all = lua_toboolean(L, 8) != 0;
    const int32_t id = optional_id(L, 9);
    // All arguments have been checked by now, so a wrong one raises its error before the list is
    // touched.
    l->load_entries(k, l->resource_service, g, f, include_all, id);
    // The rows point into the catalogue, so its script value must not be collected while they
    // exist.
    l->pin_catalogue(L, 3);
    return 0;
}
// load_from_tables(array, filter, [id], scene, scene, resources, catalogue): the two scene
// objects and the resource argument are required by the call form; pictures come from the
// list's own resource service.
int l_load_from_tables(lua_State* L) {
    UiFilteredList* l = list(L);
    // Only the outer table is checked here; its elements are examined during the load, which can
    // itself raise a script error.
    luaL_checktype(L, 2, LUA_TTABLE);
    const UiListFilter& f = filter_arg(L, 3);
    const int32_t id = optional_id(L, 4);
    luaL_checkany(L, 5);
    luaL_checkany(L, 6);
    luaL_checkany(L, 7);
    IdTable& k = catalogue_arg(L, 8);
    // This call needs the Lua state both to read the elements and to hold the documents the rows
    // point into, through document_refs.
    l->load_from_tables(L, 2, f, id, l->resource_service, k);
    return 0;
}
int l_move(lua_State* L) {
    UiFilteredList* l = list(L);
    const auto delta = lua_check_int32(L, 2);
    // An omitted third argument reads as false, so the move is not confined to the line by
    // default.
    lua_pushboolean(L, l->move_selection_grid(delta, lua_toboolean(L, 3) != 0));
    return 1;
}
int l_is_last_selected(lua_State* L) {
    UiFilteredList* l = list(L);
    // With 5 rows this is true at index 4. An empty list compares against -1, so it is true there
    // when selected is -1.
    lua_pushboolean(L, l->selected == l->item_count() - 1);
    return 1;
}
// count_matching(catalogue, filter, include_all), a function of the class; a list given first
// is passed over.
int l_count_matching(lua_State* L) {
    // Called on a list, the catalogue, filter and flag sit at 2, 3 and 4; called as a plain
    // function, at 1, 2 and 3.
    const int base = LuaBinding::test_native(L, &g_ui_filtered_list_class.descriptor, 1) ? 1 : 0;
    IdTable& k = catalogue_arg(L, base + 1);
    const UiListFilter& f = filter_arg(L, base + 2);
    lua_pushinteger(L, UiFilteredList::count_matching(k, f, lua_toboolean(L, base + 3) != 0));
    return 1;
}
int l_rows(lua_State* L) {
    // The local view's reference lasts until this function returns. Script edits through the
    // resulting array reach the list's rows directly.
    ColumnRecord15Array view(list(L));
    return g_column_record15_array_class.descriptor.push(L, &g_column_record15_array_class.descriptor, &view);
}

constexpr LuaMethod kListMethods[] = {{"clear_rows", l_clear_rows},
                                      {"selected_row", l_selected_row},
                                      {"select_by_id", l_select_by_id},
                                      {"load_entries", l_load_entries},
                                      {"load_from_tables", l_load_from_tables},
                                      {"move", l_move},
                                      {"is_last_selected", l_is_last_selected},
                                      {"count_matching", l_count_matching}};
constexpr LuaProperty kListProperties[] = {{"selected_row_or_none", l_selected_row, nullptr},
                                           {"rows", l_rows, nullptr}};
// Of the grid's layout values only the tile count per row is bound here; the gap and offsets are
// not.
void list_members(LuaClassBuilder& b) { b.field("tiles_per_row", &UiFilteredList::tiles_per_row); }

// These are the classes whose values the list's calls take or hand out.
LuaBoundClass* const kListPrerequisites[] = {&g_ui_list_filter_class, &g_column_record15_array_class,
                                             &g_availability_filter_class, &g_stored_document_class};
// Unlike the two value classes above, the list is a reference-counted object, built from one
// constructor argument, the UI environment.
const LuaClassSpec kListSpec{.name = "UiFilteredList",
                             .bound = &g_ui_filtered_list_class,
                             .base = &g_ui_list_view_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiFilteredList>,
                             .bound_part_offset = lua_bound_part_offset<UiFilteredList>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiFilteredList>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiFilteredList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
