// Script classes of the three pair-statistics values: a row of 64 floats indexed by position
// code, a per-pair entry (a map of up to nine code pairs, 64 floats and an index) and the nine
// fielder slots of a pair. Rows and entries are plain values (scripts hold copies), the slots an
// owned object that the pair statistics push by reference; tables are
// read and built with position-code values as keys where the codes label the data.
#include <cstring>

#include "game/ai/pair_stats/pair_values_script.h"

LuaBoundClass g_float_array64_class;
LuaBoundClass g_pair_stats_entry_class;
LuaBoundClass g_optional_int8_array9_class;

namespace {

constexpr int32_t kValues = 64;
constexpr int32_t kFielders = 9;

void push_code(lua_State* L, int32_t code) { LuaBinding::push_enum_value(L, &g_position_code_enum.descriptor, code); }

// The number of the table value on top of the stack (popped): nil gives `fallback` and false.
bool pop_number(lua_State* L, lua_Number fallback, lua_Number* out, const char* what) {
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *out = fallback;
        return false;
    }
    if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "number expected in the table for %s", what);
    *out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return true;
}

// An integer or a position-code value at a stack index; false for anything else. A number is an
// int32 (a key or value of the map); past that range it is the script error naming `what`.
bool int_or_code(lua_State* L, int index, const char* what, int32_t* out) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        *out = lua_to_int32(L, index, what);
        return true;
    }
    if (const void* p = LuaBinding::test_native(L, &g_position_code_enum.descriptor, index)) {
        *out = *static_cast<const uint8_t*>(p);
        return true;
    }
    return false;
}

// {code i -> value i} for i = 0..63.
int push_value_table(lua_State* L, const float* values) {
    lua_createtable(L, 0, kValues);
    for (int32_t i = 0; i < kValues; ++i) {
        push_code(L, i);
        lua_pushnumber(L, values[i]);
        lua_settable(L, -3);
    }
    return 1;
}

// ---- FloatArray64 -------------------------------------------------------------------------------

FloatArray64* row_self(lua_State* L) { return lua_self<FloatArray64>(L, g_float_array64_class); }

int row_add_values(lua_State* L) {
    FloatArray64* r = row_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    for (int32_t i = 0; i < kValues; ++i) {
        lua_rawgeti(L, 2, i + 1);
        lua_Number v = 0;
        pop_number(L, 0, &v, "add_values");
        r->v[i] += static_cast<float>(v);
    }
    return 0;
}
int row_set_values(lua_State* L) {
    FloatArray64* r = row_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    for (int32_t i = 0; i < kValues; ++i) {
        lua_rawgeti(L, 2, i + 1);
        lua_Number v = 0;
        if (pop_number(L, 0, &v, "set_values")) r->v[i] = static_cast<float>(v);
    }
    return 0;
}
int row_to_table(lua_State* L) { return push_value_table(L, row_self(L)->v); }
// Value i counted from 0; nil outside 0-63.
int row_value_at(lua_State* L) {
    FloatArray64* r = row_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= kValues) {
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, r->v[i]);
    }
    return 1;
}
// Some value above x; a NaN on either side counts as above.
int row_any_above(lua_State* L) {
    FloatArray64* r = row_self(L);
    const float x = static_cast<float>(luaL_checknumber(L, 2));
    bool above = false;
    for (int32_t i = 0; i < kValues && !above; ++i) above = !(r->v[i] <= x);
    lua_pushboolean(L, above);
    return 1;
}

// By code, a script error outside 0-63 (the older pair of accessors, kept for existing scripts).
int row_at(lua_State* L) {
    FloatArray64* r = row_self(L);
    lua_pushnumber(L, r->v[enum_or_int_arg(L, 2, g_position_code_enum, kValues, "position code 0 to 63 expected")]);
    return 1;
}
int row_set(lua_State* L) {
    FloatArray64* r = row_self(L);
    const int32_t code = enum_or_int_arg(L, 2, g_position_code_enum, kValues, "position code 0 to 63 expected");
    r->v[code] = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
}

LuaBoundClass* const kCodePrerequisites[] = {&g_position_code_enum};

const LuaMethod kRowMethods[] = {{"add_values", row_add_values},
                                 {"set_values", row_set_values},
                                 {"to_table", row_to_table},
                                 {"value_at", row_value_at},
                                 {"any_above", row_any_above},
                                 {"at", row_at},
                                 {"set", row_set}};
void construct_row(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(FloatArray64));
}
const LuaClassSpec kRowSpec = lua_value_class<FloatArray64>(
    {.name = "Enum65Floats",
     .bound = &g_float_array64_class,
     .alignment = 4,
     .construct = construct_row,
     .methods = kRowMethods,
     .prerequisites = kCodePrerequisites});
LUA_REGISTER_CLASS(kRowSpec);

// ---- PairStatsEntry ----------------------------------------------------------------------------

PairStatsEntry* entry_self(lua_State* L) { return lua_self<PairStatsEntry>(L, g_pair_stats_entry_class); }

int32_t map_key(const IntHashMap96& m, int32_t s) {
    int32_t k;
    std::memcpy(&k, m.slot(s), 4);
    return k;
}
int32_t map_value(const IntHashMap96& m, int32_t s) {
    int32_t v;
    std::memcpy(&v, m.slot(s) + 4, 4);
    return v;
}

// Values by code first, then by 1-based position; 0 when the table has neither.
int entry_set_values(lua_State* L) {
    PairStatsEntry* e = entry_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    for (int32_t i = 0; i < kValues; ++i) {
        push_code(L, i);
        lua_gettable(L, 2);
        lua_Number v = 0;
        if (!pop_number(L, 0, &v, "set_values")) {
            lua_rawgeti(L, 2, i + 1);
            pop_number(L, 0, &v, "set_values");
        }
        e->values[i] = static_cast<float>(v);
    }
    return 0;
}
int entry_to_table(lua_State* L) { return push_value_table(L, entry_self(L)->values); }

// Stores one pair; a pair the map has no slot for, or under the map's empty key, is skipped.
void map_store(lua_State* L, IntHashMap96& m, int key_index, int value_index) {
    int32_t k = 0;
    int32_t v = 0;
    if (!int_or_code(L, key_index, "set_map: key", &k)) luaL_error(L, "set_map: integer or PositionCode key expected");
    if (!int_or_code(L, value_index, "set_map: value", &v)) luaL_error(L, "set_map: integer or PositionCode value expected");
    if (k == m.empty_key) return;
    if (m.find(static_cast<uint32_t>(k)) >= m.capacity && m.count >= m.limit) return;
    bool found = false;
    const int32_t s = m.find_or_insert(static_cast<uint32_t>(k), &found);
    std::memcpy(m.slot(s) + 4, &v, 4);
}

// Empties the map, then stores every pair of the table (through its pairs handler when it has one).
int entry_set_map(lua_State* L) {
    PairStatsEntry* e = entry_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    reset_entry_map(e->map);
    if (luaL_getmetafield(L, 2, "__pairs")) {
        lua_pushvalue(L, 2);
        lua_call(L, 1, 3);  // iterator, state, control at 3, 4, 5
        for (;;) {
            lua_pushvalue(L, 3);
            lua_pushvalue(L, 4);
            lua_pushvalue(L, 5);
            lua_call(L, 2, 2);  // key at 6, value at 7
            if (lua_isnil(L, 6)) break;
            map_store(L, e->map, 6, 7);
            lua_settop(L, 6);
            lua_replace(L, 5);  // the key is the next control value
        }
        return 0;
    }
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        map_store(L, e->map, -2, -1);
        lua_pop(L, 1);
    }
    return 0;
}

int entry_map_to_table(lua_State* L) {
    PairStatsEntry* e = entry_self(L);
    lua_createtable(L, 0, 10);
    for (int32_t s = 0; s < e->map.capacity; ++s) {
        if (!e->map.is_live(s)) continue;
        lua_pushinteger(L, map_key(e->map, s));
        lua_pushinteger(L, map_value(e->map, s));
        lua_rawset(L, -3);
    }
    return 1;
}

// How many map values (as codes) are true in each of three tables.
int entry_count_in_sets(lua_State* L) {
    PairStatsEntry* e = entry_self(L);
    for (int t = 2; t <= 4; ++t) luaL_checktype(L, t, LUA_TTABLE);
    lua_Integer counts[3] = {0, 0, 0};
    for (int32_t s = 0; s < e->map.capacity; ++s) {
        if (!e->map.is_live(s)) continue;
        push_code(L, map_value(e->map, s) & 0xFF);
        for (int t = 0; t < 3; ++t) {
            lua_pushvalue(L, -1);
            lua_gettable(L, 2 + t);
            if (lua_toboolean(L, -1)) ++counts[t];
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    for (lua_Integer c : counts) lua_pushinteger(L, c);
    return 3;
}

// {code(key) -> code(value)} from the low bytes.
int entry_map(lua_State* L) {
    PairStatsEntry* e = entry_self(L);
    lua_createtable(L, 0, e->map.count > 0 ? e->map.count : 0);
    for (int32_t s = 0; s < e->map.capacity; ++s) {
        if (!e->map.is_live(s)) continue;
        push_code(L, map_key(e->map, s) & 0xFF);
        push_code(L, map_value(e->map, s) & 0xFF);
        lua_settable(L, -3);
    }
    return 1;
}

// The stored index is shown counted from 1 (a new entry's -1 reads 0).
int set_shown_index(lua_State* L, int arg, void* field) {
    const int64_t shown = lua_check_member_integer(L, arg, int64_t{INT32_MIN} + 1, int64_t{INT32_MAX} + 1);
    const auto stored = static_cast<int32_t>(shown - 1);
    std::memcpy(field, &stored, 4);
    return 0;
}
int push_shown_index(lua_State* L, const void* field) {
    int32_t stored;
    std::memcpy(&stored, field, 4);
    lua_pushinteger(L, static_cast<lua_Integer>(stored) + 1);
    return 1;
}

void construct_entry(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(PairStatsEntry));
    static_cast<PairStatsEntry*>(object)->construct();
}
void entry_members(LuaClassBuilder& b) {
    b.add_member("index", &PairStatsEntry::last, set_shown_index, push_shown_index);
}
const LuaMethod kEntryMethods[] = {{"set_values", entry_set_values},       {"to_table", entry_to_table},
                                   {"set_map", entry_set_map},             {"map_to_table", entry_map_to_table},
                                   {"count_in_sets", entry_count_in_sets}};
const LuaProperty kEntryProperties[] = {{"map", entry_map, nullptr}};
const LuaClassSpec kEntrySpec = lua_value_class<PairStatsEntry>(
    {.name = "PairStatsEntry",
     .bound = &g_pair_stats_entry_class,
     .alignment = 4,
     .construct = construct_entry,
     .methods = kEntryMethods,
     .properties = kEntryProperties,
     .members = entry_members,
     .prerequisites = kCodePrerequisites});
LUA_REGISTER_CLASS(kEntrySpec);

// ---- OptionalInt8Array9: nine fielder slots, 1-based, nil for an empty slot ---------------------

OptionalInt8Array9* fielders_self(lua_State* L) {
    return lua_self<OptionalInt8Array9>(L, g_optional_int8_array9_class);
}
// Reading outside 1-9 gives nil; writing there is a script error.
int fielders_entity(lua_State* L) {
    OptionalInt8Array9* f = fielders_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > kFielders || f->v[i - 1] == kPairNone) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, f->v[i - 1]);
    }
    return 1;
}
int fielders_set_entity(lua_State* L) {
    OptionalInt8Array9* f = fielders_self(L);
    const int32_t i = index_arg(L, 2, kFielders, "fielder 1 to 9 expected");
    f->v[i] = pair_byte_arg(L, 3);
    return 0;
}
// The filled slots in order (an empty slot appends nothing).
int fielders_to_list(lua_State* L) {
    OptionalInt8Array9* f = fielders_self(L);
    lua_createtable(L, kFielders, 0);
    int n = 0;
    for (uint8_t v : f->v) {
        if (v == kPairNone) continue;
        lua_pushinteger(L, v);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}
int fielders_replace(lua_State* L) {
    OptionalInt8Array9* f = fielders_self(L);
    const uint8_t from = pair_byte_arg(L, 2);
    const uint8_t to = pair_byte_arg(L, 3);
    for (uint8_t& v : f->v)
        if (v == from) v = to;
    return 0;
}
int fielders_is_ready(lua_State* L) {
    OptionalInt8Array9* f = fielders_self(L);
    bool ready = true;
    for (uint8_t v : f->v) ready = ready && v != kPairNone;
    lua_pushboolean(L, ready);
    return 1;
}
void construct_fielders(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<OptionalInt8Array9*>(object)->set_nil();
}
const LuaMethod kFieldersMethods[] = {{"entity", fielders_entity},
                                      {"set_entity", fielders_set_entity},
                                      {"to_list", fielders_to_list},
                                      {"replace", fielders_replace},
                                      {"is_ready", fielders_is_ready}};
// An owned object: a pair's slots are pushed as a reference to the record's own bytes, so a
// script edits them in place.
const LuaClassSpec kFieldersSpec{.name = "EntitySlots9",
                                 .bound = &g_optional_int8_array9_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 1,
                                 .size_of = lua_size_of<OptionalInt8Array9>,
                                 .construct = construct_fielders,
                                 .trivial = true,
                                 .methods = kFieldersMethods};
LUA_REGISTER_CLASS(kFieldersSpec);
// The names the pair statistics' scripts knew these classes by stay as second names.
const LuaClassSpec kRowAlias{.name = "FloatArray64", .bound = &g_float_array64_class, .shared = true};
const LuaClassSpec kFieldersAlias{.name = "OptionalInt8Array9", .bound = &g_optional_int8_array9_class, .shared = true};
LUA_REGISTER_CLASS(kRowAlias);
LUA_REGISTER_CLASS(kFieldersAlias);

}  // namespace
