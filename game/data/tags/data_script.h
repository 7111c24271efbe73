#pragma once
// Script helpers shared by the data-table classes: the device map argument of the loaders, 1-based
// positions, and the generic-for triple of the fixed arrays.
#include <cstdint>

#include "script/binding/lua_class.h"

#include "game/data/tags/file_service_device.h"

struct NameHashMap;

// The device map of the file layer (engine.file_devices); a script type error names the class
// for any other value.
inline const NameHashMap* check_device_map(lua_State* L, int arg) {
    return static_cast<const NameHashMap*>(LuaBinding::to_native(L, &g_file_device_map_class.descriptor, arg, nullptr));
}

// A 1-based position from 1 to last, as 0-based; a script argument error otherwise.
inline int32_t check_data_position(lua_State* L, int arg, int32_t last) {
    const lua_Integer p = luaL_checkinteger(L, arg);
    if (p < 1 || p > last) luaL_argerror(L, arg, "position out of range");
    return static_cast<int32_t>(p - 1);
}

// The generic-for triple (iterator, self, 0) of argument 1.
inline int push_iteration(lua_State* L, lua_CFunction next) {
    lua_pushcfunction(L, next);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

// The index argument of an iterator: a negative index ends the iteration like one past the end.
inline int64_t iteration_index(lua_State* L, int arg) { return static_cast<int64_t>(luaL_checkinteger(L, arg)); }
