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

const LuaMethod kEnumMethods[] = {
    {"name_of", enum_name_of}, {"name", enum_name_or_placeholder}, {"raw_get", enum_raw_get},
    {"value", enum_value},     {"value_plus1", enum_value_plus1},   {"less", enum_less},
    {"less_equal", enum_less_equal}, {"iterate", enum_iterate},
};

}  // namespace

LuaEnumBuilder& LuaEnumBuilder::begin(lua_State* state, LuaClassDescriptor* d, const char* name, int32_t expected) {
    const int t = lua_gettop(state);
    lua_pushstring(state, name);
    lua_pushvalue(state, t);
    lua_rawset(state, t - 1);

    lua_rawgeti(state, LUA_REGISTRYINDEX, g_enum_list_ref);
    const int n = static_cast<int>(lua_objlen(state, -1));
    lua_pushvalue(state, t);
    lua_rawseti(state, -2, n + 1);
    lua_pop(state, 1);

    lua_createtable(state, expected > 0 ? expected : 0, 0);
    lua_setfield(state, t, kValuesKey);
    lua_pushinteger(state, n + 1);
    lua_setfield(state, t, kIndexKey);

    L = state;
    descriptor = d;
    count = 0;
    table = t;

    // One function object of each kind serves every enumeration of the state.
    if (g_enum_methods_ref == LUA_NOREF) {
        lua_createtable(state, static_cast<int>(std::size(kEnumMethods)), 0);
        for (size_t i = 0; i < std::size(kEnumMethods); ++i) {
            lua_pushcfunction(state, kEnumMethods[i].function);
            lua_rawseti(state, -2, static_cast<int>(i) + 1);
        }
        g_enum_methods_ref = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_enum_methods_ref);
    for (size_t i = 0; i < std::size(kEnumMethods); ++i) {
        lua_rawgeti(state, -1, static_cast<int>(i) + 1);
        lua_setfield(state, t, kEnumMethods[i].name);
    }
    lua_pop(state, 1);
    return *this;
}

LuaEnumBuilder& LuaEnumBuilder::add(int32_t value, const char* name) {
    int32_t* payload = static_cast<int32_t*>(LuaBinding::new_value(L, descriptor, 4, static_cast<uintptr_t>(table)));
    *payload = value;
    const int v = lua_gettop(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -1);
    lua_pushvalue(L, v);
    lua_rawset(L, table);
    lua_pushvalue(L, v);
    lua_insert(L, -2);
    lua_rawset(L, table);
    lua_getfield(L, table, kValuesKey);
    lua_pushvalue(L, v);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
    lua_pushvalue(L, v);
    lua_rawseti(L, table, value);
    lua_settop(L, v - 1);
    count += 1;
    return *this;
}

void LuaEnumBuilder::end(int32_t n) {
    lua_pushinteger(L, n);
    lua_setfield(L, table, kCountKey);
    if (n >= 1) {
        lua_getfield(L, table, kDefaultKey);
        bool unset = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (unset) {
            lua_getfield(L, table, kValuesKey);
            lua_rawgeti(L, -1, 1);
            lua_setfield(L, table, kDefaultKey);
            lua_pop(L, 1);
        }
    }
}
