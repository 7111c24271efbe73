// Enumeration tables: every enumeration scripts can see is a bound class whose class table doubles
// as the enumeration table.
#include <cstring>
#include <iterator>

#include "script/binding/lua_class.h"

namespace {

constexpr const char* kValuesKey = "__values";
constexpr const char* kIndexKey = "__enum_index";
constexpr const char* kCountKey = "__count";
constexpr const char* kDefaultKey = "__default";
constexpr const char* kPlaceholder = "???";

int32_t value_of(lua_State* L, int arg) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, arg));
    if (!d || d->storage_kind != kLuaStorageEnum || !h->object) luaL_typerror(L, arg, "enumeration value");
    int32_t v;
    std::memcpy(&v, h->object, 4);
    return v;
}

int enum_name_of(lua_State* L) {
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    return 1;
}

int enum_name_or_placeholder(lua_State* L) {
    enum_name_of(L);
    if (lua_isnoneornil(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, kPlaceholder);
    }
    return 1;
}

int enum_raw_get(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int enum_value(lua_State* L) {
    lua_pushinteger(L, value_of(L, 1));
    return 1;
}

int enum_value_plus1(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(value_of(L, 1)) + 1);
    return 1;
}

int enum_less(lua_State* L) {
    lua_pushboolean(L, value_of(L, 1) < value_of(L, 2));
    return 1;
}

int enum_less_equal(lua_State* L) {
    lua_pushboolean(L, value_of(L, 2) >= value_of(L, 1));
    return 1;
}

int enum_iterator_next(lua_State* L) {
    lua_Integer i = luaL_checkinteger(L, 2) + 1;
    if (static_cast<lua_Integer>(lua_objlen(L, 1)) < i) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i);
    lua_rawgeti(L, 1, static_cast<int>(i));
    return 2;
}

int enum_iterate(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushcfunction(L, enum_iterator_next);
    lua_getfield(L, 1, kValuesKey);
    lua_pushinteger(L, 0);
    return 3;
}

// Pushes a new value object of the enumeration d holding `value`; the enumeration table, its
// metatable, is at the absolute index `table`, so it is not looked up through the registry.
void push_new_value(lua_State* L, LuaClassDescriptor* d, int table, int32_t value) {
    auto* h = static_cast<LuaBinding::UserdataHeader*>(
        lua_newuserdata(L, sizeof(LuaBinding::UserdataHeader) + sizeof(int32_t)));
    h->object = LuaBinding::payload(h);
    h->descriptor_word = reinterpret_cast<uintptr_t>(d);
    std::memcpy(h->object, &value, sizeof(value));
    lua_pushvalue(L, table);
    lua_setmetatable(L, -2);
}

// The fields begin and end store besides the methods, in the order of FieldKey.
constexpr const char* kFieldKeys[] = {kValuesKey, kIndexKey, kCountKey, kDefaultKey};
enum FieldKey { kFieldValues, kFieldIndex, kFieldCount, kFieldDefault };

const LuaMethod kEnumMethods[] = {
    {"name_of", enum_name_of}, {"name", enum_name_or_placeholder}, {"raw_get", enum_raw_get},
    {"value", enum_value},     {"value_plus1", enum_value_plus1},   {"less", enum_less},
    {"less_equal", enum_less_equal}, {"iterate", enum_iterate},
};

// Slot of a field name in the table of shared functions, after the method names and functions.
int field_key_slot(FieldKey key) { return static_cast<int>(2 * std::size(kEnumMethods)) + 1 + key; }

}  // namespace

LuaEnumBuilder& LuaEnumBuilder::begin(lua_State* state, LuaClassDescriptor* d, const char* name, int32_t expected) {
    const int t = lua_gettop(state);
    if (name) {
        lua_pushstring(state, name);
        lua_pushvalue(state, t);
        lua_rawset(state, t - 1);
    }

    lua_rawgeti(state, LUA_REGISTRYINDEX, g_enum_list_ref);
    const int n = static_cast<int>(lua_objlen(state, -1));
    lua_pushvalue(state, t);
    lua_rawseti(state, -2, n + 1);
    lua_pop(state, 1);

    L = state;
    descriptor = d;
    count = 0;
    table = t;

    // One function object of each kind serves every enumeration of the state. The table keeping
    // them holds each method's name before its function, then the names of the builder's own
    // fields, so each name is hashed and found in the string table once for the state rather
    // than once per enumeration.
    if (g_enum_methods_ref == LUA_NOREF) {
        lua_createtable(state, static_cast<int>(2 * std::size(kEnumMethods) + std::size(kFieldKeys)), 0);
        for (size_t i = 0; i < std::size(kEnumMethods); ++i) {
            lua_pushstring(state, kEnumMethods[i].name);
            lua_rawseti(state, -2, static_cast<int>(2 * i) + 1);
            lua_pushcfunction(state, kEnumMethods[i].function);
            lua_rawseti(state, -2, static_cast<int>(2 * i) + 2);
        }
        for (size_t i = 0; i < std::size(kFieldKeys); ++i) {
            lua_pushstring(state, kFieldKeys[i]);
            lua_rawseti(state, -2, field_key_slot(static_cast<FieldKey>(i)));
        }
        g_enum_methods_ref = luaL_ref(state, LUA_REGISTRYINDEX);
    }

    // The enumeration table's own metatable has no __newindex, so raw stores are what a plain
    // store would do.
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_enum_methods_ref);
    const int methods = lua_gettop(state);
    lua_rawgeti(state, methods, field_key_slot(kFieldValues));
    lua_createtable(state, expected > 0 ? expected : 0, 0);
    lua_rawset(state, t);
    lua_rawgeti(state, methods, field_key_slot(kFieldIndex));
    lua_pushinteger(state, n + 1);
    lua_rawset(state, t);
    for (size_t i = 0; i < std::size(kEnumMethods); ++i) {
        lua_rawgeti(state, methods, static_cast<int>(2 * i) + 1);
        lua_rawgeti(state, methods, static_cast<int>(2 * i) + 2);
        lua_rawset(state, t);
    }
    // The values table stays on the stack just above the enumeration table until end, so each
    // value is appended without looking the table up again.
    lua_rawgeti(state, methods, field_key_slot(kFieldValues));
    lua_rawget(state, t);
    lua_replace(state, methods);
    return *this;
}

LuaEnumBuilder& LuaEnumBuilder::add(int32_t value, const char* name) {
    // Stack from here: value object, name, value object, value object, name; each store takes
    // the pair on top and leaves the next.
    push_new_value(L, descriptor, table, value);
    lua_pushstring(L, name);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -1);
    lua_pushvalue(L, -3);
    lua_rawset(L, table);  // value -> name
    lua_rawset(L, table);  // name -> value
    // The values table holds exactly the values added so far.
    lua_pushvalue(L, -1);
    lua_rawseti(L, table + 1, count + 1);
    lua_rawseti(L, table, value);
    count += 1;
    return *this;
}

void LuaEnumBuilder::end(int32_t n) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_enum_methods_ref);
    const int keys = lua_gettop(L);
    lua_rawgeti(L, keys, field_key_slot(kFieldCount));
    lua_pushinteger(L, n);
    lua_rawset(L, table);
    if (n >= 1) {
        lua_rawgeti(L, keys, field_key_slot(kFieldDefault));
        lua_pushvalue(L, -1);
        lua_gettable(L, table);
        const bool unset = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (unset) {
            lua_rawgeti(L, table + 1, 1);
            lua_rawset(L, table);
        }
    }
    // Drops the values table begin left above the enumeration table.
    lua_settop(L, table);
}
