// Script class of the catalogue table and its three enumerations (CatalogueKey and CatalogueGroup
// expand from the vocabulary lists).
#include "game/data/defs/catalogue_table.h"
#include "game/data/defs/script_args.h"
#include "game/data/tags/data_script.h"

// Gives scripts a catalogue table class with three methods, plus the three enumerations they work
// with. The key and group values expand from the same vocabulary lists as the C++ enumerations, so
// a name and its number agree on both sides. A method resolves its table, checks the second
// argument and forwards to the table; flags and groups go back as values of their own enumeration
// classes.
LuaBoundClass g_catalogue_key_enum;
LuaBoundClass g_catalogue_group_enum;
LuaBoundClass g_catalogue_flag_enum;
LuaBoundClass g_catalogue_table_class;

namespace {

CatalogueTable* self(lua_State* L) { return lua_self<CatalogueTable>(L, g_catalogue_table_class); }
// The key is argument 2, after the table itself. The check gets the count 135, and keys from 0 to
// 134 fit the uint8_t cast.
uint8_t key_arg(lua_State* L) {
    return static_cast<uint8_t>(check_enum_arg(L, 2, g_catalogue_key_enum, kCatalogueKeyCount,
                                               "catalogue key from 0 to 134 expected"));
}
// Nothing is returned to the script, so a file that could not be opened shows only in what the
// table answers afterwards.
int table_load(lua_State* L) {
    self(L)->load(check_device_map(L, 2));
    return 0;
}
int table_flag_of(lua_State* L) {
    const CatalogueTable* t = self(L);
    return LuaBinding::push_enum_value(L, &g_catalogue_flag_enum.descriptor, t->flag_of(key_arg(L)));
}
// A key without an attribute record pushes 34, one past the last named group; flag_of likewise
// pushes 2.
int table_group_of(lua_State* L) {
    const CatalogueTable* t = self(L);
    return LuaBinding::push_enum_value(L, &g_catalogue_group_enum.descriptor, t->group_of(key_arg(L)));
}

#define CATALOGUE_KEY_VALUE(name) {#name, static_cast<int32_t>(CatalogueKey::name)},
#define CATALOGUE_GROUP_VALUE(name) {#name, static_cast<int32_t>(CatalogueGroup::name)},
const LuaEnumValue kKeys[] = {CATALOGUE_KEY_LIST(CATALOGUE_KEY_VALUE)};
const LuaEnumValue kGroups[] = {CATALOGUE_GROUP_LIST(CATALOGUE_GROUP_VALUE)};
#undef CATALOGUE_KEY_VALUE
#undef CATALOGUE_GROUP_VALUE
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == kCatalogueKeyCount);
static_assert(sizeof(kGroups) / sizeof(kGroups[0]) == kCatalogueGroupCount);
const LuaEnumValue kFlags[] = {{"Standard", 0}, {"Special", 1}};

// values must not be empty, because its first element becomes the default: PaceThird, OldBatter
// and Standard here. The spec keeps that element's address, so the arrays need static storage.
constexpr LuaClassSpec enum1(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 1,
                        .to_native = value1_to_native, .trivial = true, .enum_values = values,
                        .enum_default = &values[0]};
}
const LuaClassSpec kKeySpec = enum1("CatalogueKey", &g_catalogue_key_enum, kKeys);
const LuaClassSpec kGroupSpec = enum1("CatalogueGroup", &g_catalogue_group_enum, kGroups);
const LuaClassSpec kFlagSpec = enum1("CatalogueFlag", &g_catalogue_flag_enum, kFlags);
const LuaMethod kMethods[] = {{"load", table_load}, {"flag_of", table_flag_of}, {"group_of", table_group_of}};
// The table's methods take and return these enumerations, so its spec lists their classes as
// prerequisites.
LuaBoundClass* const kFirst[] = {&g_catalogue_key_enum, &g_catalogue_group_enum, &g_catalogue_flag_enum};
const LuaClassSpec kTableSpec{.name = "CatalogueTable", .bound = &g_catalogue_table_class, .alignment = 8,
                              .methods = kMethods, .prerequisites = kFirst};

LUA_REGISTER_CLASS(kKeySpec);
LUA_REGISTER_CLASS(kGroupSpec);
LUA_REGISTER_CLASS(kFlagSpec);
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace
