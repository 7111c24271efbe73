// The arena's script class, for calls that take an arena scope: no engine call hands one to a
// script yet, and scripts cannot make one; the class has neither methods nor members.
#include "script/binding/arena.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_arena_scope_class;

namespace {
const LuaClassSpec kArenaScopeSpec{.name = "ArenaScope", .bound = &g_arena_scope_class,
                                   .storage = kLuaStorageObject, .alignment = 8};
LUA_REGISTER_CLASS(kArenaScopeSpec);
}  // namespace
