// NullUserService: the script face of a platform without users. Every query answers as if no
// user existed; the callback a script sets is only kept until replaced or cleared.
#include <cstring>

#include "online/platform/connectivity_watcher.h"
#include "script/binding/script_state.h"
#include "script/binding/lua_class.h"
#include "script/binding/peer_endpoint_script.h"

LuaBoundClass g_null_user_service_class;

namespace {

// LUA_NOREF marks that no callback is held; state is set together with the reference.
struct NullUserService {
    lua_State* state = nullptr;  // where the callback reference lives
    int callback = LUA_NOREF;
};

// Methods that ignore the object still call this, so the receiver goes through the same conversion
// everywhere.
NullUserService* self(lua_State* L) {
    return static_cast<NullUserService*>(LuaBinding::to_native(L, &g_null_user_service_class.descriptor, 1, nullptr));
}

// Resetting to LUA_NOREF makes a second release do nothing, so clearing and then collecting does
// not free the reference twice.
void release_callback(NullUserService* s) {
    if (s->callback != LUA_NOREF && s->state) luaL_unref(s->state, LUA_REGISTRYINDEX, s->callback);
    s->callback = LUA_NOREF;
}

int nus_false(lua_State* L) {
    self(L);
    lua_pushboolean(L, 0);
    return 1;
}
// The arguments are checked though unused, so a script passing a non-number gets a Lua error here
// too.
int nus_sign_in(lua_State* L) {
    self(L);
    luaL_checkinteger(L, 2);
    luaL_checkinteger(L, 3);
    return 0;
}
int nus_sign_out(lua_State* L) {
    self(L);
    luaL_checkinteger(L, 2);
    return 0;
}
int nus_has_privilege(lua_State* L) {
    self(L);
    luaL_checkinteger(L, 2);
    lua_pushboolean(L, 0);
    return 1;
}
// The value is 0, and with bit 0 clear the state counts as not known rather than offline.
int nus_user_flags(lua_State* L) {
    self(L);
    luaL_checkinteger(L, 2);
    lua_pushinteger(L, static_cast<lua_Integer>(kConnectivityNone));
    return 1;
}
// Pushes a value-initialized member id, so scripts get an object instead of nil.
int nus_user_identity(lua_State* L) {
    self(L);
    luaL_checkinteger(L, 2);
    const MemberId none{};
    return g_member_id_class.descriptor.push(L, &g_member_id_class.descriptor, &none);
}
int nus_set_callback(lua_State* L) {
    NullUserService* s = self(L);
    if (lua_type(L, 2) != LUA_TFUNCTION) luaL_typerror(L, 2, "function");
    // luaL_ref pops the value it stores, so a copy is pushed and the argument stays in place.
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The old callback is released only after the new reference exists, so an error raised while
    // storing leaves the old one intact.
    release_callback(s);
    // Keeps the main thread, because a calling coroutine could be collected before the release;
    // the registry is shared by all threads of a state.
    s->state = ScriptState::main_thread(L);
    s->callback = ref;
    return 0;
}
int nus_clear_callback(lua_State* L) {
    release_callback(self(L));
    return 0;
}
int nus_has_callback(lua_State* L) {
    lua_pushboolean(L, self(L)->callback != LUA_NOREF);
    return 1;
}

// Collection releases the callback (the script state is still open while values are collected).
void destruct_service(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<NullUserService*>(object);
    release_callback(s);
    // Only ends the object's lifetime; its memory is not freed here.
    s->~NullUserService();
}

const LuaMethod kMethods[] = {{"is_signed_in", nus_false},         {"sign_in", nus_sign_in},
                              {"sign_out", nus_sign_out},          {"has_privilege", nus_has_privilege},
                              {"user_flags", nus_user_flags},      {"user_identity", nus_user_identity},
                              {"set_callback", nus_set_callback},  {"clear_callback", nus_clear_callback},
                              {"has_callback", nus_has_callback}};
// user_identity pushes through the member id class, so that class is named as a prerequisite.
LuaBoundClass* const kPrerequisites[] = {&g_member_id_class};
const LuaClassSpec kNullUserServiceSpec{.name = "NullUserService", .bound = &g_null_user_service_class,
                                        .size_of = lua_size_of<NullUserService>,
                                        .construct = lua_construct_default<NullUserService>,
                                        .destruct = destruct_service,
                                        .methods = kMethods, .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kNullUserServiceSpec);

}  // namespace
