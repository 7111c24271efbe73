#include "ui/viewmodels/script_handlers.h"

#include "script/binding/script_state.h"

namespace {
// Raises the script type error naming the function type for the value at index 1.
int raise_not_a_function(lua_State* L) {
    luaL_typerror(L, 1, lua_typename(L, LUA_TFUNCTION));
    return 0;
}

// Calls the handler on top of the stack (above `top`) and leaves the stack at `top`. A value that
// is no function is handed to a function that raises the type error, so the error is reported like
// any other.
bool call_pushed_handler(lua_State* L, int top) {
    const bool is_function = lua_type(L, -1) == LUA_TFUNCTION;
    if (!is_function) {
        lua_pushcfunction(L, raise_not_a_function);
        lua_insert(L, -2);
    }
    const bool ok = script_pcall(L, is_function ? 0 : 1, 0);
    lua_settop(L, top);
    return ok;
}
}  // namespace

bool view_model_call_handler(ViewModelBase* vm, const int& field) {
    lua_State* L = script_calling_state();
    if (field == -1 || !L) return true;
    const int top = lua_gettop(L);
    if (!vm->push_callback(L, &field)) return true;
    return call_pushed_handler(L, top);
}

bool view_model_call_handler(int ref) {
    lua_State* L = script_calling_state();
    if (ref == -1 || !L) return true;
    const int top = lua_gettop(L);
    LuaBinding::push_ref(L, ref);
    return call_pushed_handler(L, top);
}

void view_model_drop_handler(int& ref) {
    if (ref != -1 && script_calling_state()) LuaBinding::release_ref(script_calling_state(), &ref);
    ref = -1;
}
