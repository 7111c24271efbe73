// Script classes of the listing table: the ListingCategory, ListingKind and ListingCategory2
// enumerations, its record DataTableItem (scripts that knew it as ListingRecord keep that as a
// second name), ListingKindParams and ListingTable.
#include "game/data/tags/data_script.h"
#include "game/data/tags/listing_table.h"

// The specs below name these objects through .bound, and the functions that push or check values
// use the same ones, so both sides must agree. The ListingRecord name has no object of its own and
// shares that of DataTableItem.
LuaBoundClass g_listing_category_enum;
LuaBoundClass g_listing_kind_enum;
LuaBoundClass g_listing_category2_enum;
LuaBoundClass g_data_table_item_class;
LuaBoundClass g_listing_kind_params_class;
LuaBoundClass g_listing_table_class;

namespace {

// Pushes exactly one value, nil for a null record, so the result can be returned straight from a
// script function, while table_list ignores it and stores the value itself.
int push_record(lua_State* L, const DataTableItem* r) {
    if (!r) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_data_table_item_class.descriptor, r);
}

// limit is one past the largest value: 4 goes with "from 0 to 3". Limit and message must change
// together with the enum value lists below.
uint8_t check_small_enum(lua_State* L, int arg, LuaBoundClass& e, int32_t limit, const char* what) {
    return static_cast<uint8_t>(lua_check_enum_byte(L, arg, e, limit, what));
}

const ListingTable* table_self(lua_State* L) { return lua_self<ListingTable>(L, g_listing_table_class); }

// Returns a new Lua array of the records in load order, or only those of one category when
// argument 2 is given. No match gives an empty array, not nil.
int table_list(lua_State* L) {
    const ListingTable* t = table_self(L);
    // A separate flag is needed because category 0 is a real category; a missing argument and an
    // explicit nil both mean no filter.
    const bool filter = !lua_isnoneornil(L, 2);
    const uint8_t category =
        filter ? check_small_enum(L, 2, g_listing_category_enum, 4, "listing category from 0 to 3 expected") : 0;
    lua_createtable(L, 0, 10);
    for (int32_t i = 0; i < t->entries.count; ++i) {
        if (filter && t->record(i).category != category) continue;
        push_record(L, &t->record(i));
        // With the record on top, the array is at -2. Its length is taken before the store, so the
        // record goes right after the last one: categories 0, 2, 0 filtered by 0 fill positions 1
        // and 2 without a gap.
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    return 1;
}
// An id that no record has gives nil, not an error, unlike params_for.
int table_find(lua_State* L) {
    const ListingTable* t = table_self(L);
    return push_record(L, t->find_by_id(static_cast<uint8_t>(luaL_checkinteger(L, 2))));
}
// The kind is used directly as the index into the parameter entries, so their order in the file
// must follow the values of ListingKind.
int table_params_for(lua_State* L) {
    const ListingTable* t = table_self(L);
    const uint8_t kind = check_small_enum(L, 2, g_listing_kind_enum, 3, "listing kind from 0 to 2 expected");
    const ListingKindParams* p = t->params_at(kind);
    // A valid kind can still lack an entry when the file held fewer. luaL_argerror does not
    // return, so p is not null below.
    if (!p) luaL_argerror(L, 2, "no parameters loaded for this kind");
    return LuaBinding::push_object(L, &g_listing_kind_params_class.descriptor, p);
}

// Starts a record from the same init() that load runs before it fills one in.
void construct_record(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<DataTableItem*>(object)->init();
}
int32_t record_size() { return sizeof(DataTableItem); }
// The three enumerated bytes are tied to their enum classes, while id and number are plain fields.
// The enum classes are template arguments here, which is why they are objects with static storage.
void record_members(LuaClassBuilder& b) {
    b.field_readonly("id", &DataTableItem::id)
        .add_value_field_readonly<g_listing_category_enum>("category", offsetof(DataTableItem, category))
        .add_member("text_1", &DataTableItem::text_1, nullptr, push_fixed_text_member<DataTableItem::kNameSize>)
        .add_member("text_2", &DataTableItem::text_2, nullptr, push_fixed_text_member<DataTableItem::kPictureSize>)
        .add_value_field_readonly<g_listing_kind_enum>("kind", offsetof(DataTableItem, kind))
        .add_value_field_readonly<g_listing_category2_enum>("category_2", offsetof(DataTableItem, category_2))
        .field_readonly("number", &DataTableItem::number);
}
void params_members(LuaClassBuilder& b) {
    b.field_readonly("param_a", &ListingKindParams::param_a)
        .add_member("param_b", &ListingKindParams::param_b, nullptr, push_uint32_field)
        .field_readonly("param_c", &ListingKindParams::param_c)
        .field_readonly("param_d", &ListingKindParams::param_d);
}

// These numbers are the bytes stored in the file: a record whose category byte is 2 is one of the
// Spinners. Renumbering them would change the meaning of existing data.
const LuaEnumValue kCategories[] = {{"Fielders", 0}, {"AllRound", 1}, {"Spinners", 2}, {"Keepers", 3}};
const LuaEnumValue kKinds[] = {{"Standard", 0}, {"Premium", 1}, {"Legend", 2}};
const LuaEnumValue kCategories2[] = {{"TopOrder", 0}, {"Specialist", 1}, {"TailEnd", 2}, {"AllRounder", 3}};
// Describes an enumeration held in one byte. The first value listed becomes the default, so the
// list must not be empty, and since the span only points at it, the list must live as long as the
// spec.
constexpr LuaClassSpec enum1(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 1,
                        .to_native = value1_to_native, .trivial = true, .enum_values = values,
                        .enum_default = &values[0]};
}
const LuaClassSpec kCategorySpec = enum1("ListingCategory", &g_listing_category_enum, kCategories);
const LuaClassSpec kKindSpec = enum1("ListingKind", &g_listing_kind_enum, kKinds);
const LuaClassSpec kCategory2Spec = enum1("ListingCategory2", &g_listing_category2_enum, kCategories2);

// The record's members use these three enumerations, so they are named as its prerequisites; a
// field of another enum class needs that class added here.
LuaBoundClass* const kRecordFirst[] = {&g_listing_category_enum, &g_listing_kind_enum, &g_listing_category2_enum};
const LuaClassSpec kRecordSpec{.name = "DataTableItem", .bound = &g_data_table_item_class, .alignment = 1,
                               .size_of = record_size, .construct = construct_record, .trivial = true,
                               .members = record_members, .prerequisites = kRecordFirst};
// Alignment 4 comes from the 32-bit param_b; the record above holds its data at alignment 1.
const LuaClassSpec kParamsSpec{.name = "ListingKindParams", .bound = &g_listing_kind_params_class, .alignment = 4,
                               .members = params_members};
const LuaMethod kTableMethods[] = {{"list", table_list}, {"find", table_find}, {"params_for", table_params_for}};
// The table's methods push objects of both classes, so neither may be missing when a script calls
// them.
LuaBoundClass* const kTableFirst[] = {&g_data_table_item_class, &g_listing_kind_params_class};
const LuaClassSpec kTableSpec{.name = "ListingTable", .bound = &g_listing_table_class, .alignment = 8,
                              .methods = kTableMethods, .prerequisites = kTableFirst};

LUA_REGISTER_CLASS(kCategorySpec);
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kCategory2Spec);
LUA_REGISTER_CLASS(kRecordSpec);
// Carries no size, constructor or members, since those come from kRecordSpec through the shared
// bound object.
const LuaClassSpec kRecordAlias{.name = "ListingRecord", .bound = &g_data_table_item_class, .shared = true};
LUA_REGISTER_CLASS(kRecordAlias);
LUA_REGISTER_CLASS(kParamsSpec);
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace
