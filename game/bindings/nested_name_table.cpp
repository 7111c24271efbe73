// The nested name table and its script class.
#include "game/bindings/nested_name_table.h"

#include <cstring>
#include <new>

namespace {
NameHashMap* inner_of(const NameHashMap& outer, int32_t slot) {
    return reinterpret_cast<NameHashMap*>(outer.value_at(slot));
}
// Every key released and the storage freed; `keep` keeps the map usable (its empty-key reference).
void clear_inner(NameHashMap* inner, bool keep) {
    if (keep) inner->release();
    else inner->destroy();
}
NameHandle* flagged(const char* text) {
    NameHandle* name = StringPool::instance().intern(text);
    name->length_word |= kNamePinnedFlag;
    return name;
}
}  // namespace

NestedNameTable::NestedNameTable() {
    records.init(kOuterEntry, -1);
    aliases.init(16, -1);
    nil_outer.init(kInnerEntry, -1);
}

NestedNameTable::~NestedNameTable() {
    clear();
    records.destroy();
    aliases.destroy();
    nil_outer.destroy();
}

NameHashMap* NestedNameTable::inner_map(const char* outer, bool create) {
    if (!outer) return &nil_outer;
    if (!create) {
        const int32_t i = records.find(NameArg(outer));
        return i < records.capacity ? inner_of(records, i) : nullptr;
    }
    bool found = false;
    const int32_t i = records.find_or_insert(NameArg(outer), &found);
    if (i < 0) return nullptr;  // the empty text: never a key
    if (!found) {
        records.key_at(i) = flagged(outer);
        NameHashMap* inner = new (records.value_at(i)) NameHashMap();
        inner->init(kInnerEntry, -1);
    }
    return inner_of(records, i);
}

void NestedNameTable::set(const char* outer, const char* inner, const Float3x4Value& first, const Float3x4Value& second,
                          float weight) {
    NameHashMap* map = inner_map(outer, true);
    if (!map || !inner) return;
    bool found = false;
    const int32_t i = map->find_or_insert(NameArg(inner), &found);
    if (i < 0 || found) return;  // the first record stays
    map->key_at(i) = flagged(inner);
    auto* record = reinterpret_cast<FramePairRecord*>(map->slot(i) + kRecordOffset);
    std::memset(record, 0, sizeof *record);
    record->first = first;
    record->second = second;
    record->weight = weight;
}

FramePairRecord* NestedNameTable::get(const char* outer, const char* inner) const {
    NameHashMap* map = const_cast<NestedNameTable*>(this)->inner_map(outer, false);
    if (!map || !inner || map->capacity == 0) return nullptr;
    const int32_t i = map->find(NameArg(inner));
    return i < map->capacity ? reinterpret_cast<FramePairRecord*>(map->slot(i) + kRecordOffset) : nullptr;
}

void NestedNameTable::set_alias(const char* name, const char* target) {
    if (!name || !target) return;
    bool found = false;
    const int32_t i = aliases.find_or_insert(NameArg(name), &found);
    if (i < 0 || found) return;
    aliases.key_at(i) = flagged(name);
    NameHandle* value = flagged(target);
    std::memcpy(aliases.value_at(i), &value, sizeof value);
}

NameHandle* NestedNameTable::get_alias(const char* name) const {
    if (!name || aliases.capacity == 0) return nullptr;
    const int32_t i = aliases.find(NameArg(name));
    if (i >= aliases.capacity) return nullptr;
    NameHandle* value;
    std::memcpy(&value, aliases.value_at(i), sizeof value);
    return value;
}

void NestedNameTable::clear() {
    for (int32_t i = 0; i < records.capacity; ++i)
        if (records.is_live(i)) clear_inner(inner_of(records, i), false);
    clear_inner(&nil_outer, true);
    records.clear();
    aliases.clear_name_values();
}

LuaBoundClass g_nested_name_table_class;
LuaBoundClass g_frame_pair_record_class;

namespace {

NestedNameTable* self(lua_State* L) { return lua_self<NestedNameTable>(L, g_nested_name_table_class); }
const char* opt_name(lua_State* L, int arg) { return lua_isnoneornil(L, arg) ? nullptr : luaL_checkstring(L, arg); }
const char* inner_name(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) luaL_argerror(L, arg, "inner name expected");
    return luaL_checkstring(L, arg);
}
int table_set(lua_State* L) {
    NestedNameTable* t = self(L);
    const char* outer = opt_name(L, 2);
    const char* inner = inner_name(L, 3);
    Float3x4Value first{}, second{};
    g_float3x4_value_class.descriptor.to_native(L, &g_float3x4_value_class.descriptor, 4, &first);
    g_float3x4_value_class.descriptor.to_native(L, &g_float3x4_value_class.descriptor, 5, &second);
    const float weight = static_cast<float>(luaL_checknumber(L, 6));
    t->set(outer, inner, first, second, weight);
    return 0;
}
int table_get(lua_State* L) {
    NestedNameTable* t = self(L);
    const char* outer = opt_name(L, 2);
    return LuaBinding::push_object(L, &g_frame_pair_record_class.descriptor, t->get(outer, inner_name(L, 3)));
}
int table_set_alias(lua_State* L) {
    NestedNameTable* t = self(L);
    const char* name = inner_name(L, 2);
    t->set_alias(name, inner_name(L, 3));
    return 0;
}
int table_get_alias(lua_State* L) {
    NameHandle* target = self(L)->get_alias(inner_name(L, 2));
    if (!target) lua_pushnil(L);
    else lua_pushlstring(L, target->c_str(), target->length());
    return 1;
}
int table_clear(lua_State* L) {
    self(L)->clear();
    return 0;
}
constexpr LuaMethod kTableMethods[] = {{"clear", table_clear},         {"set", table_set}, {"get", table_get},
                                       {"set_alias", table_set_alias}, {"get_alias", table_get_alias}};
const LuaClassSpec kTableSpec{.name = "NestedNameTable",
                              .bound = &g_nested_name_table_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<NestedNameTable>,
                              .construct = lua_construct_default<NestedNameTable>,
                              .destruct = lua_destruct<NestedNameTable>,
                              .methods = kTableMethods};
LUA_REGISTER_CLASS(kTableSpec);

void record_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_float3x4_value_class>("first", offsetof(FramePairRecord, first))
        .add_value_field_readonly<g_float3x4_value_class>("second", offsetof(FramePairRecord, second))
        .field_readonly("weight", &FramePairRecord::weight);
}
const LuaClassSpec kRecordSpec{.name = "FramePairRecord",
                               .bound = &g_frame_pair_record_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<FramePairRecord>,
                               .construct = lua_construct_default<FramePairRecord>,
                               .members = record_members};
LUA_REGISTER_CLASS(kRecordSpec);

}  // namespace
