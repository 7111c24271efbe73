#pragma once
// Script arguments shared by the triangulation classes: the program-wide two-float value and the
// numeric fields of a point table ({x =, y =}).
#include "script/binding/lua_class.h"

// The program-wide script value of two floats (x, y).
extern LuaBoundClass g_vec2_class;

// The two floats of the Vec2 value at arg (a script error names the class for anything else).
inline const float* vec2_arg(lua_State* L, int arg) {
    return static_cast<const float*>(LuaBinding::to_native(L, &g_vec2_class.descriptor, arg, nullptr));
}

// The number under key in the point table at `table`, the element-th of its list; a script error
// names the point and the field otherwise.
inline float point_number_field(lua_State* L, int table, const char* key, int element) {
    lua_getfield(L, table, key);
    if (!lua_isnumber(L, -1))
        luaL_error(L, "point %d: number expected for field '%s', got %s", element, key, luaL_typename(L, -1));
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

// Calls take(x, y) for every point table {x =, y =} of the list at arg, from element 1 up to the
// first nil.
template <typename Take>
void read_point_list(lua_State* L, int arg, Take take) {
    for (int i = 1;; ++i) {
        lua_rawgeti(L, arg, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        const int element = lua_gettop(L);
        const float x = point_number_field(L, element, "x", i);
        const float y = point_number_field(L, element, "y", i);
        take(x, y);
        lua_pop(L, 1);
    }
}
