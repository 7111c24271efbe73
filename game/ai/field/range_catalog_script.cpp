// Script side of the range catalogue: the RangeEntry value, the RangeCatalog and RangeEntryList
// classes, and the list functions of the planning library table.
#include <cstring>

#include "game/ai/field/range_catalog.h"
#include "game/ai/pair_stats/pair_values_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Lets scripts fill and query a range catalogue and narrow working copies of its list. Catalogue
// methods check and convert their Lua arguments, call the native catalogue and push entries back
// as RangeEntry values. For finer control a script makes a RangeEntryList, calls `fill` to copy a
// catalogue's entries, applies the filter functions at the end, sorts, and reads the result with
// `at`. Those functions change the list in place and leave the catalogue as it was.
extern LuaBoundClass g_run_number_enum;
extern LuaBoundClass g_entry_kind_enum;  // the one-byte kind enumeration of the entry library

LuaBoundClass g_range_entry_class;
LuaBoundClass g_range_catalog_class;
LuaBoundClass g_range_entry_list_class;

namespace {

int push_entry_name(lua_State* L, const void* field) {
    const char* name = static_cast<const char*>(field);
    lua_pushlstring(L, name, strnlen(name, 64));  // a full 64-byte name stops at its field
    return 1;
}
// Registered on `low` but reads on into `high`, so the two fields must stay next to each other in
// RangeEntry. memcpy avoids treating the entry's bytes as another type.
int push_range(lua_State* L, const void* field) {
    Float2ValueA v;
    std::memcpy(&v, field, sizeof v);
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
int push_key(lua_State* L, const void* field) {
    int32_t v;
    std::memcpy(&v, field, sizeof v);
    return LuaBinding::push_enum_value(L, &g_run_number_enum.descriptor, v);
}
// Only the low byte names the kind: a stored 0x103 is shown as kind 3.
int push_kind(lua_State* L, const void* field) {
    uint32_t v;
    std::memcpy(&v, field, sizeof v);
    return LuaBinding::push_enum_value(L, &g_entry_kind_enum.descriptor, static_cast<int32_t>(v & 0xff));
}
// Zeroing all the bytes gives an empty name and zero numbers, the same content `find` returns for
// a miss.
void entry_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(RangeEntry));
}
// `range` stands for both bounds, so scripts get `low` and `high` together as one value.
void entry_members(LuaClassBuilder& b) {
    b.add_member("name", &RangeEntry::name, nullptr, push_entry_name);
    b.field_readonly("value", &RangeEntry::value);
    b.add_member("range", &RangeEntry::low, nullptr, push_range);
    b.add_member("key", &RangeEntry::key, nullptr, push_key);
    b.add_member("kind", &RangeEntry::kind, nullptr, push_kind);
}
// The getters push through these three descriptors, so the classes have to exist before RangeEntry
// is used.
LuaBoundClass* const kEntryPrerequisites[] = {&g_float2_value_class, &g_run_number_enum, &g_entry_kind_enum};
const LuaClassSpec kRangeEntrySpec = lua_value_class<RangeEntry>(
    {.name = "RangeEntry",
     .bound = &g_range_entry_class,
     .alignment = 4,
     .construct = entry_construct,
     .members = entry_members,
     .prerequisites = kEntryPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kRangeEntrySpec);

RangeCatalog* self(lua_State* L) { return lua_self<RangeCatalog>(L, g_range_catalog_class); }
// The name argument, held for the call only: the tables take their own reference to a name they
// keep.
Name name_arg(lua_State* L, int arg) {
    size_t n = 0;
    const char* text = luaL_checklstring(L, arg, &n);
    return Name::adopt(LuaBinding::intern_script_name(L, text, n));
}
// An EntryKind value (the enumeration of the entry library) or a byte; anything else is a script argument error.
uint32_t kind_arg(lua_State* L, int arg) {
    return static_cast<uint32_t>(enum_or_int_arg(L, arg, g_entry_kind_enum, 256, "entry kind expected"));
}
// The limit of 2 admits keys 0 and 1, as the message says.
int32_t key_arg(lua_State* L, int arg) { return enum_or_int_arg(L, arg, g_run_number_enum, 2, "run number 0 or 1 expected"); }
int push_entry(lua_State* L, const RangeEntry& e) {
    return g_range_entry_class.descriptor.push(L, &g_range_entry_class.descriptor, &e);
}

int catalog_add_entry(lua_State* L) {
    RangeCatalog* c = self(L);
    size_t n = 0;
    const char* text = luaL_checklstring(L, 2, &n);
    // Zero-filled so that a shorter name is padded with NULs, which the lookup by name relies on
    // to find its end.
    char name[64] = {};
    std::memcpy(name, text, n < sizeof name ? n : sizeof name);  // longer names are cut at 64 bytes
    // Arguments 3 to 7 are value, low, high, kind and key. They are converted in no fixed order,
    // so with several bad ones it is open which is reported. A full list is raised as a script
    // error.
    if (!c->add_entry(name, static_cast<float>(luaL_checknumber(L, 3)), static_cast<float>(luaL_checknumber(L, 4)),
                      static_cast<float>(luaL_checknumber(L, 5)), kind_arg(L, 6), key_arg(L, 7)))
        return luaL_error(L, "RangeCatalog: the entry list is full (%d entries)", RangeEntryList::kCapacity);
    return 0;
}
int catalog_pick(lua_State* L) {
    RangeCatalog* c = self(L);
    const uint32_t kind = kind_arg(L, 2);
    const float target = static_cast<float>(luaL_checknumber(L, 3));
    int32_t key = 0;
    // An absent or nil key means any key. The flag is needed because 0 is itself a valid key and
    // cannot stand for "not given".
    const bool has_key = !lua_isnoneornil(L, 4);
    if (has_key) key = key_arg(L, 4);
    RangeEntry e;
    // No matching entry gives nil, so a script can test the result directly.
    if (!c->pick(kind, target, has_key ? &key : nullptr, &e)) {
        lua_pushnil(L);
        return 1;
    }
    return push_entry(L, e);
}
// Unlike `pick`, a miss does not give nil: the script receives a zeroed entry and can tell it by
// its empty name.
int catalog_find(lua_State* L) {
    RangeCatalog* c = self(L);
    return push_entry(L, c->find_by_name(luaL_checkstring(L, 2)));
}
int catalog_set_pair(lua_State* L) {
    RangeCatalog* c = self(L);
    // The numbers are checked before the name is interned, so a bad number raises its error while
    // no name reference is held.
    const float a = static_cast<float>(luaL_checknumber(L, 3)), b = static_cast<float>(luaL_checknumber(L, 4));
    const Name name = name_arg(L, 2);
    if (!c->set_pair(name.get(), a, b))
        return luaL_error(L, "RangeCatalog: the table of pair values is full (%d names)", RangeCatalog::kNames);
    return 0;
}
int catalog_get_pair(lua_State* L) {
    RangeCatalog* c = self(L);
    Float2ValueA v{};
    // The temporary Name lives until the end of this condition, which covers the whole lookup. An
    // unknown name gives nil, which a script can tell from a stored pair of zeros.
    if (!c->get_pair(name_arg(L, 2).get(), &v.x, &v.y)) {
        lua_pushnil(L);
        return 1;
    }
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
int catalog_set_int(lua_State* L) {
    RangeCatalog* c = self(L);
    // Checked ahead of the name for the same reason as in `catalog_set_pair`.
    const int32_t v = lua_check_int32(L, 3);
    const Name name = name_arg(L, 2);
    if (!c->set_int(name.get(), v))
        return luaL_error(L, "RangeCatalog: the table of integer values is full (%d names)", RangeCatalog::kNames);
    return 0;
}
int catalog_get_int(lua_State* L) {
    RangeCatalog* c = self(L);
    int32_t v = 0;
    // Nil marks an unknown name, so a stored 0 stays distinct from a missing one.
    if (!c->get_int(name_arg(L, 2).get(), &v)) lua_pushnil(L);
    else lua_pushinteger(L, v);
    return 1;
}
// The object arrives as raw storage; `construct` builds the two tables in it before a method can
// touch them.
void catalog_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<RangeCatalog*>(object)->construct();
}
void catalog_destruct(LuaClassDescriptor*, void* object) { static_cast<RangeCatalog*>(object)->destroy(); }
const LuaMethod kCatalogMethods[] = {{"add_entry", catalog_add_entry}, {"pick", catalog_pick},
                                     {"find", catalog_find},           {"set_pair", catalog_set_pair},
                                     {"get_pair", catalog_get_pair},   {"set_int", catalog_set_int},
                                     {"get_int", catalog_get_int}};
// Shared with RangeEntryList below, since both classes push RangeEntry values.
LuaBoundClass* const kCatalogPrerequisites[] = {&g_range_entry_class};
const LuaClassSpec kRangeCatalogSpec{.name = "RangeCatalog",
                                     .bound = &g_range_catalog_class,
                                     .alignment = 8,
                                     .size_of = lua_size_of<RangeCatalog>,
                                     .construct = catalog_construct,
                                     .destruct = catalog_destruct,
                                     .methods = kCatalogMethods,
                                     .prerequisites = kCatalogPrerequisites,
                                     .size_method = true};
LUA_REGISTER_CLASS(kRangeCatalogSpec);

// RangeEntryList: a working copy filled from a catalogue.
RangeEntryList* list_arg(lua_State* L, int arg) {
    return static_cast<RangeEntryList*>(LuaBinding::to_native(L, &g_range_entry_list_class.descriptor, arg, nullptr));
}
// Sets up an empty list, so `count` is 0 and `at` refuses every index until `fill` is called.
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<RangeEntryList*>(object)->init();
}
int list_fill(lua_State* L) {
    RangeEntryList* list = list_arg(L, 1);
    const auto* c = static_cast<const RangeCatalog*>(LuaBinding::to_native(L, &g_range_catalog_class.descriptor, 2, nullptr));
    // Replaces the whole list, count included. Calling `fill` again therefore undoes earlier
    // filtering, and later changes to the catalogue do not reach this copy.
    std::memcpy(list, &c->list, sizeof *list);
    return 0;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_arg(L, 1)->size());
    return 1;
}
int list_at(lua_State* L) {
    RangeEntryList* list = list_arg(L, 1);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Scripts count from 1, so index 1 reads entry 0 and `count` is the last valid index.
    // luaL_argerror does not return, which keeps a bad index from the read below.
    if (i < 1 || i > list->size()) luaL_argerror(L, 2, "entry index out of range");
    return push_entry(L, list->entries[i - 1]);
}
const LuaMethod kListMethods[] = {{"fill", lua_writes<list_fill>}, {"at", list_at}};
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};
const LuaClassSpec kRangeEntryListSpec{.name = "RangeEntryList",
                                       .bound = &g_range_entry_list_class,
                                       .alignment = 8,
                                       .size_of = lua_size_of<RangeEntryList>,
                                       .construct = list_construct,
                                       .methods = kListMethods,
                                       .properties = kListProperties,
                                       .prerequisites = kCatalogPrerequisites,
                                       .size_method = true};
LUA_REGISTER_CLASS(kRangeEntryListSpec);

}  // namespace

// The list functions of the planning library.
int range_keep_kind(lua_State* L) {
    list_arg(L, 1)->keep_kind(kind_arg(L, 2));
    return 0;
}
// The key is required here, whereas `pick` lets it be left out; to accept any key, a script skips
// this call.
int range_keep_key(lua_State* L) {
    list_arg(L, 1)->keep_key(key_arg(L, 2));
    return 0;
}
// Keeps ranges that include the number, bounds counted in. The list may end up empty, which is not
// an error.
int range_keep_containing(lua_State* L) {
    list_arg(L, 1)->keep_containing(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
// Belongs after the filters, because each removal moves the last entry into the gap and would
// break the sorted order. Afterwards `at(1)` gives an entry whose midpoint is nearest the target.
int range_sort_by_distance(lua_State* L) {
    list_arg(L, 1)->sort_by_midpoint_distance(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
