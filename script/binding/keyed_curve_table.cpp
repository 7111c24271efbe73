// The keyed curve table and its script class.
#include "script/binding/keyed_curve_table.h"

#include <new>

#include "script/binding/lua_class.h"

void KeyedCurveTable::clear() {
    capacity = kCapacity;
    count = 0;
    for (KeyedCurveRow& r : rows) r = {kEmptyKey, {0, 0, 0, 0, 0}};
}

int32_t KeyedCurveTable::find(uint32_t key) const {
    if (key == kEmptyKey || capacity <= 0) return capacity;
    const uint32_t cap = static_cast<uint32_t>(capacity);
    uint32_t i = key % cap;
    for (uint32_t probes = 0; probes < cap; ++probes) {
        if (rows[i].key == key) return static_cast<int32_t>(i);
        if (rows[i].key == kEmptyKey) return capacity;
        i = i + 1 == cap ? 0 : i + 1;
    }
    return capacity;
}

KeyedCurveRow* KeyedCurveTable::find_or_insert(uint32_t key) {
    const int32_t s = find(key);
    if (s < capacity) return &rows[s];
    if (key == kEmptyKey || count >= capacity) return nullptr;
    const uint32_t cap = static_cast<uint32_t>(capacity);
    uint32_t i = key % cap;
    while (rows[i].key != kEmptyKey) i = i + 1 == cap ? 0 : i + 1;
    rows[i] = {key, {0, 0, 0, 0, 0}};
    ++count;
    return &rows[i];
}

float KeyedCurveTable::value_at(uint32_t key, uint32_t column) const {
    const int32_t s = find(key);
    if (s >= capacity) return kAbsentValue;
    return rows[s].values[column < 4 ? column : 4];
}

LuaBoundClass g_keyed_curve_table_class;

namespace {

KeyedCurveTable* self(lua_State* L) { return lua_self<KeyedCurveTable>(L, g_keyed_curve_table_class); }

uint32_t key_arg(lua_State* L, int arg) {
    const lua_Integer k = luaL_checkinteger(L, arg);
    luaL_argcheck(L, k >= 0 && k < static_cast<lua_Integer>(KeyedCurveTable::kEmptyKey), arg,
                  "curve key out of range (0 to 4294967294)");
    return static_cast<uint32_t>(k);
}

// table:set(key, v0, v1, v2, v3, v4): missing values are 0; raises an error when the table is full.
int curve_set(lua_State* L) {
    KeyedCurveTable* t = self(L);
    const uint32_t key = key_arg(L, 2);
    KeyedCurveRow* row = t->find_or_insert(key);
    if (!row) return luaL_error(L, "curve table is full (%d keys)", KeyedCurveTable::kCapacity);
    for (int c = 0; c < 5; ++c) row->values[c] = static_cast<float>(luaL_optnumber(L, 3 + c, 0.0));
    return 0;
}
// table:get(key, column): the value (column clamped to 4; an absent key gives the unit factor).
int curve_get(lua_State* L) {
    KeyedCurveTable* t = self(L);
    const uint32_t key = key_arg(L, 2);
    const lua_Integer column = luaL_optinteger(L, 3, 0);
    luaL_argcheck(L, column >= 0, 3, "column must not be negative");
    lua_pushnumber(L, t->value_at(key, column > 4 ? 4u : static_cast<uint32_t>(column)));
    return 1;
}
int curve_has(lua_State* L) {
    KeyedCurveTable* t = self(L);
    lua_pushboolean(L, t->find(key_arg(L, 2)) < t->capacity);
    return 1;
}

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) KeyedCurveTable(); }

constexpr LuaMethod kMethods[] = {{"set", curve_set}, {"get", curve_get}, {"has", curve_has}};
void members(LuaClassBuilder& b) { b.add_int32_field_readonly("count", offsetof(KeyedCurveTable, count)); }

const LuaClassSpec kCurveTableSpec{.name = "KeyedCurveTable",
                                   .bound = &g_keyed_curve_table_class,
                                   .alignment = 4,
                                   .size_of = lua_size_of<KeyedCurveTable>,
                                   .construct = construct,
                                   .methods = kMethods,
                                   .members = members};
LUA_REGISTER_CLASS(kCurveTableSpec);

}  // namespace
