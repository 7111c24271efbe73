// The match context as a script object: named flags and numbers that the match kernels read.
#include <cstring>

#include "game/types/services/match_context.h"
#include "script/binding/lua_class.h"
#include "script/binding/modules/stopwatch.h"

LuaBoundClass g_match_context_class;

namespace {

MatchContext* context_self(lua_State* L) { return lua_self<MatchContext>(L, g_match_context_class); }

// set_flag(key, value): false when the context is full.
int m_set_flag(lua_State* L) {
    MatchContext* c = context_self(L);
    lua_pushboolean(L, c->set_flag(luaL_checkstring(L, 2), lua_toboolean(L, 3) != 0));
    return 1;
}
// set_number(key, number): false when the context is full.
int m_set_number(lua_State* L) {
    MatchContext* c = context_self(L);
    lua_pushboolean(L, c->set_number(luaL_checkstring(L, 2), luaL_checknumber(L, 3)));
    return 1;
}
// flag(key): nil when the context holds no flag of that name.
int m_flag(lua_State* L) {
    const void* v = context_get_number(context_self(L), luaL_checkstring(L, 2), kContextFlag);
    if (!v) lua_pushnil(L);
    else lua_pushboolean(L, *static_cast<const uint8_t*>(v) != 0);
    return 1;
}
// number(key): nil when the context holds no number of that name.
int m_number(lua_State* L) {
    double d = 0.0;
    if (context_number(context_self(L), luaL_checkstring(L, 2), &d)) lua_pushnumber(L, d);
    else lua_pushnil(L);
    return 1;
}
int m_remove(lua_State* L) {
    lua_pushboolean(L, context_self(L)->remove(luaL_checkstring(L, 2)));
    return 1;
}
int m_clear(lua_State* L) {
    context_self(L)->clear();
    return 0;
}

void construct_context(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<MatchContext*>(object)->clear();
}

const LuaMethod kContextMethods[] = {{"set_flag", m_set_flag}, {"set_number", m_set_number}, {"flag", m_flag},
                                     {"number", m_number},     {"remove", m_remove},         {"clear", m_clear}};
const LuaClassSpec kContextSpec{.name = "MatchContext",
                                .bound = &g_match_context_class,
                                .alignment = 4,
                                .size_of = lua_size_of<MatchContext>,
                                .construct = construct_context,
                                .trivial = true,
                                .methods = kContextMethods,
                                .size_method = true};
LUA_REGISTER_CLASS(kContextSpec);

// The zone timers (and any other reader of named values) read a match context through its one lookup.
const void* context_named_value(const void* context, const char* key, int32_t type) {
    return context_get_number(static_cast<const MatchContext*>(context), key, type);
}
NamedValueContextRegistration s_named_values(g_match_context_class, context_named_value);

}  // namespace
