/*
 * Reads lengths and fields of a script value through a handle of state and stack index. The
 * methods turn the index into an absolute one before pushing anything, since a relative index
 * would point elsewhere after the first push. On a normal return they pop what they pushed, so
 * calls can follow each other in any order.
 */
#include "script/binding/stack_ref.h"

extern "C" {
#include <lauxlib.h>
}

#include "script/binding/lua_class.h"

int32_t LuaStackRef::length() const {
    lua_State* L = state;
    const int at = lua_absindex_compat(L, index);
    if (lua_type(L, at) == LUA_TUSERDATA && lua_getmetatable(L, at)) {
        lua_getfield(L, -1, "__len");
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, at);
            lua_call(L, 1, 1);
            const auto n = static_cast<int32_t>(lua_number_to_integer(L, "length", lua_tonumber(L, -1), INT32_MIN, INT32_MAX));
            // The call replaced the function with its result, so the result and the metatable are
            // the two values left to drop.
            lua_pop(L, 2);
            return n;
        }
        lua_pop(L, 2);
    }
    return static_cast<int32_t>(lua_objlen(L, at));
}

void LuaStackRef::get_vec4_field(const char* key, float out[4]) const {
    lua_State* L = state;
    const int at = lua_absindex_compat(L, index);
    lua_getfield(L, at, key);
    if (lua_isnil(L, -1) || !lua_istable(L, -1)) {
        lua_pop(L, 1);
        for (int k = 0; k < 4; ++k) out[k] = kVec4FieldDefault[k];
        return;
    }
    float e[4];
    for (int i = 0; i < 4; ++i) {
        lua_rawgeti(L, -1, i + 1);
        e[i] = lua_isnil(L, -1) ? (i >= 2 ? 1.0f : 0.0f) : static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    const float s = kVec4FieldScale;
    // The first two elements swap places. With a scale of 0.125, {1, 2, 3, 4} gives 0.25, 0.125,
    // 0.625, 0.625.
    out[0] = s * e[1];
    out[1] = s * e[0];
    out[2] = s * (e[1] + e[2]);
    out[3] = s * (e[0] + e[3]);
}

bool script_read_float_field(const LuaStackRef& table, const char* key, float* out) {
    lua_State* L = table.state;
    const int at = lua_absindex_compat(L, table.index);
    lua_pushstring(L, key);
    lua_gettable(L, at);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    *out = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
    return true;
}

void LuaStackRef::get_float_field(const char* name, float* out) const { script_read_float_field(*this, name, out); }

int32_t LuaBinding::count_table_entries(LuaStackRef table) {
    lua_State* L = table.state;
    const int at = lua_absindex_compat(L, table.index);
    if (lua_type(L, at) != LUA_TTABLE) return 0;
    int32_t n = 0;
    lua_pushnil(L);
    while (lua_next(L, at)) {
        ++n;
        // Drops the value but keeps the key, which lua_next needs to find the following entry.
        lua_pop(L, 1);
    }
    return n;
}

bool LuaStackRef::get_int_field(const char* key, int32_t* out) const {
    lua_getfield(state, lua_absindex_compat(state, index), key);
    const bool present = !lua_isnil(state, -1);
    if (present) {
        // The error leaves the function here, before the output is written.
        if (!lua_isnumber(state, -1)) luaL_error(state, "field '%s': number expected, got %s", key, luaL_typename(state, -1));
        *out = lua_to_int32(state, -1, key);
    }
    lua_pop(state, 1);
    return present;
}

bool LuaStackRef::get_ref_field(const char* key, int32_t* ref) const {
    lua_getfield(state, lua_absindex_compat(state, index), key);
    if (lua_isnil(state, -1)) {
        lua_pop(state, 1);
        return false;
    }
    // The old reference is released only once a new value is known to exist, so a nil field keeps
    // the caller's reference usable.
    if (*ref != LUA_NOREF && *ref != LUA_REFNIL) luaL_unref(state, LUA_REGISTRYINDEX, *ref);
    *ref = luaL_ref(state, LUA_REGISTRYINDEX);  // pops the value
    return true;
}
