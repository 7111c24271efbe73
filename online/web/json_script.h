#pragma once
// Pushes the children of a JSON tree into a script table: keys by item name (1-based indices in
// arrays); booleans, numbers and strings as such, arrays and objects as nested tables; null
// items skipped.
#include <cjson/cJSON.h>

extern "C" {
#include <lua.h>
}

inline void cjson_push_to_lua(const cJSON* tree, lua_State* L, int table) {
    if (!tree || !lua_checkstack(L, 8)) return;
    table = (table > 0 || table <= LUA_REGISTRYINDEX) ? table : lua_gettop(L) + table + 1;
    int index = 0;
    for (const cJSON* c = tree->child; c; c = c->next) {
        ++index;
        if (cJSON_IsNull(c) || cJSON_IsInvalid(c)) continue;
        if (cJSON_IsArray(tree) || !c->string)
            lua_pushinteger(L, index);
        else
            lua_pushstring(L, c->string);
        if (cJSON_IsBool(c)) {
            lua_pushboolean(L, cJSON_IsTrue(c));
        } else if (cJSON_IsNumber(c)) {
            lua_pushnumber(L, c->valuedouble);
        } else if (cJSON_IsString(c)) {
            lua_pushstring(L, c->valuestring ? c->valuestring : "");
        } else {
            lua_createtable(L, 0, 10);
            cjson_push_to_lua(c, L, -1);
        }
        lua_settable(L, table);
    }
}
