/*
 * Checks a rig's parameter table, looks up its configuration entry and lets the look-at record
 * configure itself from it. The overload with a plain pose wraps it in a callable and joins the
 * other's path. A missing entry is an ordinary false, while bad input leaves through luaL_error.
 */
#include "script/modules/script_config.h"

#include "script/binding/lua_class.h"
#include "script/modules/look_at_rig.h"

bool ScriptConfig::read(LookAtRig* record, Pose* pose, LuaStackRef ref, LookTarget* smoothed, LookTarget* raw) {
    if (!pose) luaL_error(ref.state, "rig configuration: no solver or pose to configure");
    return read(record, [pose] { return pose; }, ref, smoothed, raw);
}

bool ScriptConfig::read(LookAtRig* record, const std::function<Pose*()>& pose_now, LuaStackRef ref,
                        LookTarget* smoothed, LookTarget* raw) {
    lua_State* L = ref.state;
    const int value = lua_absindex_compat(L, ref.index);
    if (!lua_istable(L, value)) luaL_error(L, "rig configuration: table expected, got %s", luaL_typename(L, value));
    // Checked before the lookup, so a null record raises even when the table has no entry.
    if (!record) luaL_error(L, "rig configuration: no solver or pose to configure");
    const int top = lua_gettop(L);
    lua_getfield(L, value, kScriptConfigKey);
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    const char* error = nullptr;
    const bool ok = record->configure(L, -1, pose_now, smoothed, raw, &error);
    lua_settop(L, top);
    // The message is a literal of the rig's reader: it outlives the unwinding.
    if (!ok) luaL_error(L, "%s: %s", kScriptConfigKey, error ? error : "bad configuration");
    return true;
}
