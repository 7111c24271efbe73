/*
 * Gives Lua three methods that run argument checks and return no values, so calls to the service
 * can stay in scripts without having an effect.
 */
#include "script/binding/modules/inactive_service.h"

#include "script/binding/modules/input_sources.h"
#include "script/binding/value_classes.h"


namespace {

// Accepts either a 64-bit value object or a plain Lua integer; the integer check, which raises the
// error, runs only when the first test fails.
void check_i64(lua_State* L, int arg) {
    if (!LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg)) luaL_checkinteger(L, arg);
}
int inactive_report(lua_State* L) {
    // Called for its check of the receiver; the result is dropped.
    LuaBinding::to_native(L, &g_inactive_service_class.descriptor, 1, nullptr);
    check_i64(L, 2);
    return 0;
}
int inactive_invite(lua_State* L) {
    LuaBinding::to_native(L, &g_inactive_service_class.descriptor, 1, nullptr);
    LuaBinding::to_native(L, &g_input_source_id_class.descriptor, 2, nullptr);
    luaL_checkstring(L, 3);
    // Argument 4 is not checked, so it may be anything, nil included.
    check_i64(L, 5);
    return 0;
}
int inactive_forget(lua_State* L) {
    LuaBinding::to_native(L, &g_inactive_service_class.descriptor, 1, nullptr);
    LuaBinding::to_native(L, &g_input_source_id_class.descriptor, 2, nullptr);
    return 0;
}

const LuaMethod kInactiveMethods[] = {{"report", inactive_report}, {"invite", inactive_invite}, {"forget", inactive_forget}};
LuaBoundClass* const kInactivePrerequisites[] = {&g_input_source_id_class, &g_int64_value_class};

}  // namespace

constinit const LuaClassSpec kInactiveServiceSpec{.name = "InactiveService", .bound = &g_inactive_service_class,
                                                  .methods = kInactiveMethods,
                                                  .prerequisites = kInactivePrerequisites};
