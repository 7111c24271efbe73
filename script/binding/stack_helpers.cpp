/*
 * Helpers for binding code that check script arguments and store fields directly on the Lua stack.
 */
#include "script/binding/stack_helpers.h"

#include <cstring>

void lua_set_field_raw(lua_State* L, int table, const char* key) {
    lua_pushstring(L, key);
    lua_insert(L, -2);
    // Pushing the key made the stack one deeper, so a table given as -2 is now at -3.
    lua_rawset(L, table - 1);
}

const char* LuaArg::check_string(lua_State* L, int arg, const char** out, size_t* length) {
    const char* text = luaL_checklstring(L, arg, length);
    *out = text;
    return text;
}

const char* lua_check_file_name(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    if (std::strlen(text) != length) luaL_argerror(L, arg, "file name expected (a zero byte is inside the name)");
    return text;
}
