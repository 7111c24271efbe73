// The script function of the candidate evaluation, in the library table ActionEval:
// evaluate(tuning, motion, context, scale, elapsed, entry, definitions, names, member, track)
// -> a new table of Component2896 candidates, one per name in order. `context` is nil or a table
// {lead = bool, sign = number, threshold = number}; `definitions` a list of ActionDef values,
// searched by key name (a name without a definition gives the reset candidate).
#include <cstring>

#include "game/sim/plan/action_eval.h"
#include "game/sim/plan/action_def_script.h"
#include "game/sim/plan/candidate_script.h"
#include "game/sim/plan/plan_member_script.h"
#include "game/sim/plan/sim_values.h"
#include "game/sim/plan/tracking_records.h"
#include "game/state/path_track_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

extern LuaBoundClass g_tunables_class;

namespace {

float field_number(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    const float v = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
    lua_pop(L, 1);
    return v;
}

const ActionDef* find_def(lua_State* L, int defs, const char* name, size_t length) {
    const int n = static_cast<int>(lua_objlen(L, defs));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, defs, i);
        const auto* d = static_cast<const ActionDef*>(LuaBinding::to_native(L, &g_action_def_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        if (d->key && d->key->length() == length && std::memcmp(d->key->c_str(), name, length) == 0) return d;
    }
    return nullptr;
}

int evaluate(lua_State* L) {
    ActionEvalInput in{};
    in.tuning = static_cast<const TunablesRecord*>(LuaBinding::to_native(L, &g_tunables_class.descriptor, 1, nullptr));
    in.motion = static_cast<const MotionSample*>(LuaBinding::to_native(L, &g_motion_sample_class.descriptor, 2, nullptr));
    ActionEvalContext context{0, {}, 0.0f, 0.0f};
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TTABLE);
        lua_getfield(L, 3, "lead");
        context.lead = lua_toboolean(L, -1) ? 1 : 0;
        lua_pop(L, 1);
        context.sign = field_number(L, 3, "sign");
        context.threshold = field_number(L, 3, "threshold");
    }
    in.context = &context;
    in.scale = static_cast<float>(luaL_checknumber(L, 4));
    in.elapsed = static_cast<float>(luaL_checknumber(L, 5));
    in.entry = lua_check_int64(L, 6);
    luaL_checktype(L, 7, LUA_TTABLE);
    luaL_checktype(L, 8, LUA_TTABLE);
    in.member = static_cast<const PlanMember*>(LuaBinding::to_native(L, &g_plan_member_class.descriptor, 9, nullptr));
    in.track = path_track_arg(L, 10);

    const int names = static_cast<int>(lua_objlen(L, 8));
    lua_createtable(L, names, 0);
    const int result = lua_gettop(L);
    for (int i = 1; i <= names; ++i) {
        lua_rawgeti(L, 8, i);
        size_t length = 0;
        const char* name = lua_tolstring(L, -1, &length);
        in.def = name ? find_def(L, 7, name, length) : nullptr;
        lua_pop(L, 1);
        auto* c = static_cast<Component2896*>(
            LuaBinding::new_instance(L, &g_component2896_class.descriptor, static_cast<int32_t>(sizeof(Component2896)), 0));
        Component2896::init(c);
        evaluate_action_def(in, c);
        lua_rawseti(L, result, i);
    }
    return 1;
}

const LuaMethod kFunctions[] = {{"evaluate", evaluate}, {"evaluate_tracking", evaluate_tracking_records_script}};
const LuaClassSpec kLibrarySpec{.name = "ActionEvalLibrary", .bound = nullptr, .module = "ActionEval", .module_functions = kFunctions};
LUA_REGISTER_CLASS(kLibrarySpec);

}  // namespace
