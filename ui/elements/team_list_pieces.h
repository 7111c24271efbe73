#pragma once
// Pieces the row-based team lists share: marking rows from the keys of a script table.
#include <cstdint>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Calls mark(id) for every key of the table at `index`, walking its __pairs metamethod when it
// has one, else the raw table. A key that is not a number raises the integer reader's error.
// Values are not looked at; the stack is restored.
template <typename Mark>
void mark_rows_by_script_keys(lua_State* L, int index, Mark mark) {
    const int top = lua_gettop(L);
    if (index < 0) index = top + index + 1;
    if (luaL_getmetafield(L, index, "__pairs")) {
        lua_pushvalue(L, index);
        lua_call(L, 1, 3);  // iterator, state, control
        const int it = top + 1;
        for (;;) {
            lua_pushvalue(L, it);
            lua_pushvalue(L, it + 1);
            lua_pushvalue(L, it + 2);
            lua_call(L, 2, 2);
            if (lua_isnil(L, -2)) break;
            mark(lua_check_int32(L, -2));
            lua_pop(L, 1);          // value
            lua_replace(L, it + 2);  // the key becomes the control
        }
    } else {
        luaL_checktype(L, index, LUA_TTABLE);
        lua_pushnil(L);
        while (lua_next(L, index)) {
            lua_pop(L, 1);
            mark(lua_check_int32(L, -1));
        }
    }
    lua_settop(L, top);
}
