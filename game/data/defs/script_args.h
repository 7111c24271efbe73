#pragma once
// Checked script arguments of the definition classes: enumeration values given as their value
// objects or as integers, and 1-based positions, each raising a script argument error outside
// its range.
#include <cstdint>

#include "script/binding/lua_class.h"

// An enumeration argument (value object or integer) checked against [0, limit).
inline int32_t check_enum_arg(lua_State* L, int arg, LuaBoundClass& bound, int32_t limit, const char* what) {
    return lua_check_enum_byte(L, arg, bound, limit, what);
}

// A 1-based position from scripts, as 0-based.
inline int32_t check_position(lua_State* L, int arg, int32_t count, const char* what) {
    const lua_Integer k = luaL_checkinteger(L, arg);
    if (k < 1 || k > count) luaL_argerror(L, arg, what);
    return static_cast<int32_t>(k - 1);
}

// An integer argument checked against [low, high].
inline int32_t check_int_range(lua_State* L, int arg, int32_t low, int32_t high, const char* what) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < low || v > high) luaL_argerror(L, arg, what);
    return static_cast<int32_t>(v);
}

extern LuaBoundClass g_rating_index_enum;
extern LuaBoundClass g_player_kind_enum;
inline int32_t check_rating_arg(lua_State* L, int arg) {
    return check_enum_arg(L, arg, g_rating_index_enum, 39, "rating index out of range (0 to 38)");
}
inline int32_t check_player_kind_arg(lua_State* L, int arg) {
    return check_enum_arg(L, arg, g_player_kind_enum, 6, "player kind out of range (0 to 5)");
}
