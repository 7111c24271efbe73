// The names of calls that the calling instruction does not name. A tail call, a call through
// pcall or one the engine makes from C leaves the script machine nothing to name the called
// function by, so its argument errors would say "bad argument #2 to '?'". The function is looked
// up where scripts find it instead: first among the methods of its first argument's class and the
// classes it derives from (a method, whose arguments then count as a method call's do), then in a
// table, made at the first such look-up, of every function a global or a global table holds under
// a text key (the class tables' other functions, the modules', the standard libraries'; a
// function added later is not in it and keeps '?'). Only calls that fail look anything up: the
// common path of a call is untouched.
#include <cstring>

#include "script/binding/lua_class.h"

namespace {

// The registry key of the table of named functions (weak keys: a function the scripts drop goes).
char g_named_functions_key;

// The key under which the table at `table` holds the function at `function`, or null; a method
// of a class table must be stored under a text key.
const char* key_holding(lua_State* L, int table, int function) {
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
            const char* name = lua_tostring(L, -2);
            lua_pop(L, 2);
            return name;
        }
        lua_pop(L, 1);
    }
    return nullptr;
}

// The method of the bound value's class or one of its bases that is the function at `function`.
const char* method_name(lua_State* L, const LuaClassDescriptor* d, int function) {
    for (; d; d = d->base) {
        const int top = lua_gettop(L);
        LuaBinding::push_class_table(L, d);
        const char* name = lua_istable(L, -1) ? key_holding(L, top + 1, function) : nullptr;
        lua_settop(L, top);
        if (name) return name;
    }
    return nullptr;
}

// Pushes the table of named functions (function -> name), made from the globals and the tables
// they hold when `make` is set and there is none yet; else pushes nil.
void push_named_functions(lua_State* L, bool make) {
    lua_pushlightuserdata(L, &g_named_functions_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1) || !make) return;
    lua_pop(L, 1);
    lua_newtable(L);
    const int names = lua_gettop(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, names);
    // The first name found for a function is kept.
    const auto note = [&](int function, int key) {
        lua_pushvalue(L, function);
        lua_rawget(L, names);
        const bool known = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (known) return;
        lua_pushvalue(L, function);
        lua_pushvalue(L, key);
        lua_rawset(L, names);
    };
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const int globals = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, globals)) {
        const int value = lua_gettop(L), key = value - 1;
        if (lua_type(L, key) == LUA_TSTRING) {
            if (lua_isfunction(L, value)) {
                note(value, key);
            } else if (lua_istable(L, value)) {
                lua_pushnil(L);
                while (lua_next(L, value)) {
                    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) note(lua_gettop(L), lua_gettop(L) - 1);
                    lua_pop(L, 1);
                }
            }
        }
        lua_settop(L, key);
    }
    lua_settop(L, names);
    lua_pushlightuserdata(L, &g_named_functions_key);
    lua_pushvalue(L, names);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The name of the function at the top of L's stack, for a call its instruction does not name;
// `make` lets the look-up make the table of named functions (a message made where memory may
// have run out looks only where nothing is allocated).
const char* find_call_name(lua_State* L, int* method, bool make) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar)) return nullptr;
    const int top = lua_gettop(L);
    if (!lua_getinfo(L, "f", &ar)) return nullptr;
    const int function = top + 1;
    const char* name = nullptr;
    if (top >= 1) {
        if (const LuaClassDescriptor* d = LuaBinding::bound_descriptor_of(L, 1)) name = method_name(L, d, function);
    }
    if (name) {
        *method = 1;
    } else {
        push_named_functions(L, make);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, function);
            lua_rawget(L, -2);
            // The table holds the text for as long as it holds the function.
            if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
        }
    }
    lua_settop(L, top);
    return name;
}

// The namer the script machine asks for an argument error (see the file's head).
const char* name_unnamed_call(lua_State* L, int* method) { return find_call_name(L, method, true); }

}  // namespace

namespace LuaBinding {

void install_call_namer() { lua_setcallnamer(name_unnamed_call); }

const char* call_name(lua_State* L) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar)) return nullptr;
    if (lua_getinfo(L, "n", &ar) && ar.name) return ar.name;
    int method = 0;
    return find_call_name(L, &method, false);
}

}  // namespace LuaBinding
