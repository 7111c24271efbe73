// Script classes of the option list: UiOptionList, its filter OptionFilter and the row value
// OptionRow that `selected_row` hands out (a copy, which holds the row's document).
#include <new>

#include "ui/elements/option_list.h"

LuaBoundClass g_ui_option_list_class;
LuaBoundClass g_option_filter_class;
LuaBoundClass g_option_row_class;
extern LuaBoundClass g_match_record_class;

namespace {

// --- OptionFilter
int set_optional_bool(lua_State* L, int arg, void* field) {
    auto* f = static_cast<OptionalBool*>(field);
    if (lua_isnil(L, arg)) *f = {0, 0};
    else *f = {static_cast<uint8_t>(lua_toboolean(L, arg) ? 1 : 0), 1};
    return 0;
}
int push_optional_bool(lua_State* L, const void* field) {
    const auto* f = static_cast<const OptionalBool*>(field);
    if (f->present) lua_pushboolean(L, f->value);
    else lua_pushnil(L);
    return 1;
}
OptionFilter* filter_arg(lua_State* L, int arg) {
    return static_cast<OptionFilter*>(LuaBinding::to_native(L, &g_option_filter_class.descriptor, arg, nullptr));
}
int filter_set(lua_State* L) {
    OptionFilter* self = filter_arg(L, 1);
    self->set(*filter_arg(L, 2));
    return 0;
}
void filter_members(LuaClassBuilder& b) {
    b.field("name", &OptionFilter::name)
        .add_member("only_flagged", &OptionFilter::only_flagged, set_optional_bool, push_optional_bool)
        .add_member("second_option", &OptionFilter::second_option, set_optional_bool, push_optional_bool);
}
constexpr LuaMethod kFilterMethods[] = {{"set", filter_set}};
const LuaClassSpec kFilterSpec{.name = "OptionFilter",
                               .bound = &g_option_filter_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<OptionFilter>,
                               .construct = lua_construct_default<OptionFilter>,
                               .destruct = lua_destruct<OptionFilter>,
                               .methods = kFilterMethods,
                               .members = filter_members};
LUA_REGISTER_CLASS(kFilterSpec);

// --- OptionRow
OptionRow* row_self(lua_State* L) { return lua_self<OptionRow>(L, g_option_row_class); }
int row_record(lua_State* L) {
    const OptionRow* r = row_self(L);
    return LuaBinding::push_object(L, &g_match_record_class.descriptor, r->record);
}
int row_text(lua_State* L) {
    const OptionRow* r = row_self(L);
    const lua_Integer id = luaL_checkinteger(L, 2);
    lua_pushstring(L, id >= 0 && id < kOptionColumns ? r->texts[id]->c_str() : "");
    return 1;
}
void row_members(LuaClassBuilder& b) {
    b.field_readonly("text_1", &OptionRow::text_1)
        .field_readonly("text_2", &OptionRow::text_2)
        .field_readonly("text_3", &OptionRow::text_3)
        .field_readonly("rating_a", &OptionRow::rating_a)
        .field_readonly("rating_b", &OptionRow::rating_b)
        .field_readonly("value_c", &OptionRow::value_c)
        .field_readonly("value_d", &OptionRow::value_d)
        .field_readonly("link_id", &OptionRow::link_id);
}
constexpr LuaMethod kRowMethods[] = {{"text", row_text}};
constexpr LuaProperty kRowProperties[] = {{"record", row_record, nullptr}};
LuaBoundClass* const kRowPrerequisites[] = {&g_match_record_class};
const LuaClassSpec kRowSpec{.name = "OptionRow",
                            .bound = &g_option_row_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<OptionRow>,
                            .destruct = lua_destruct<OptionRow>,
                            .methods = kRowMethods,
                            .properties = kRowProperties,
                            .members = row_members,
                            .prerequisites = kRowPrerequisites};
LUA_REGISTER_CLASS(kRowSpec);

// --- UiOptionList
UiOptionList* list(lua_State* L) { return lua_self<UiOptionList>(L, g_ui_option_list_class); }

// Entry fields are read raw: the values stay referenced by their tables while the rows are built.
void raw_field(lua_State* L, int entry, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, entry);
}

// The field of the entry table at `entry` (absolute index) pushed; a value of another type than
// `type` raises a script error naming the entry and the field.
void field_of(lua_State* L, int entry, lua_Integer i, const char* key, int type) {
    raw_field(L, entry, key);
    if (lua_type(L, -1) != type)
        luaL_error(L, "load: entry %d field '%s' expects %s, got %s", static_cast<int>(i), key, lua_typename(L, type),
                   luaL_typename(L, -1));
}

// load(entries, filter, [select id])
int list_load(lua_State* L) {
    UiOptionList* l = list(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const OptionFilter* filter = filter_arg(L, 3);
    OptionalInt32 select_id{0, 0};
    if (!lua_isnoneornil(L, 4)) select_id = {lua_check_int32(L, 4), 1};
    namespace k = option_entry_keys;
    const lua_Integer n = static_cast<lua_Integer>(lua_objlen(L, 2));
    // Every entry is checked before anything is built, so a script error leaves nothing half made.
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, static_cast<int>(i));
        if (!lua_istable(L, -1)) luaL_error(L, "load: entry %d is not a table", static_cast<int>(i));
        const int e = lua_gettop(L);
        raw_field(L, e, k::kDocument);
        if (!LuaBinding::test_native(L, &g_match_document_class.descriptor, -1))
            luaL_error(L, "load: entry %d field '%s' expects MatchDocument", static_cast<int>(i), k::kDocument);
        field_of(L, e, i, k::kRatingA, LUA_TNUMBER);
        field_of(L, e, i, k::kRatingB, LUA_TNUMBER);
        field_of(L, e, i, k::kText1, LUA_TSTRING);
        field_of(L, e, i, k::kText2, LUA_TSTRING);
        field_of(L, e, i, k::kText3, LUA_TSTRING);
        field_of(L, e, i, k::kValue, LUA_TNUMBER);
        lua_field_int32(L, -1, 2, "entry field 'value'");
        lua_settop(L, e - 1);
    }
    std::vector<OptionEntry> entries(static_cast<size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
        OptionEntry& out = entries[static_cast<size_t>(i - 1)];
        lua_rawgeti(L, 2, static_cast<int>(i));
        const int e = lua_gettop(L);
        raw_field(L, e, k::kDocument);
        out.document = static_cast<MatchDocumentHandle*>(LuaBinding::test_native(L, &g_match_document_class.descriptor, -1))
                           ->document;
        raw_field(L, e, k::kRatingA);
        out.rating_a = static_cast<float>(lua_tonumber(L, -1));
        raw_field(L, e, k::kRatingB);
        out.rating_b = static_cast<float>(lua_tonumber(L, -1));
        raw_field(L, e, k::kValue);
        out.value = lua_field_int32(L, -1, 2, "entry field 'value'");
        // The texts stay referenced by the entry tables, which argument 2 keeps alive.
        raw_field(L, e, k::kText1);
        out.text_1 = lua_tostring(L, -1);
        raw_field(L, e, k::kText2);
        out.text_2 = lua_tostring(L, -1);
        raw_field(L, e, k::kText3);
        out.text_3 = lua_tostring(L, -1);
        lua_settop(L, e - 1);
    }
    l->load(entries, *filter, select_id);
    return 0;
}

int list_is_last_selected(lua_State* L) {
    lua_pushboolean(L, list(L)->is_last_selected());
    return 1;
}

int list_selected_row(lua_State* L) {
    const OptionRow* row = list(L)->selected_row();
    if (!row) {
        lua_pushnil(L);
        return 1;
    }
    void* object = LuaBinding::new_instance(L, &g_option_row_class.descriptor, sizeof(OptionRow), 0);
    if (object) new (object) OptionRow(*row);
    return 1;
}

constexpr LuaMethod kListMethods[] = {{"load", list_load}, {"is_last_selected", list_is_last_selected}};
constexpr LuaProperty kListProperties[] = {{"selected_row", list_selected_row, nullptr}};

LuaBoundClass* const kListPrerequisites[] = {&g_option_row_class, &g_option_filter_class, &g_match_document_class};
const LuaClassSpec kListSpec{.name = "UiOptionList",
                             .bound = &g_ui_option_list_class,
                             .base = &g_ui_list_view_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiOptionList>,
                             .bound_part_offset = lua_bound_part_offset<UiOptionList>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiOptionList>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiOptionList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
