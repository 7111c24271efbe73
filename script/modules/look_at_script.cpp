// The look-at rig as scripts drive it: a rig and the controller that owns its parameter set and
// its two targets, in one object. A script configures it from a rig parameter table against a
// pose (the set reads the table's driver set-up and presets, the rig its look_at entry), hands it
// a target point and updates it over the pose from its frame handler; the rig then turns the
// pose's joints: its rig joints through the parameter set, the driven joints of its follow links
// by how far the target lies off the aim axis, and its look joints toward the target.
#include <functional>
#include <new>

#include "render/pose.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/modules/look_at_controller.h"
#include "script/modules/script_config.h"

LuaBoundClass g_look_at_rig_class;

namespace {

struct alignas(16) LookAtRigObject {
    LookAtRig rig;
    LookAtController controller{&rig};
    // Set while `configure` reads its table: the table's script code cannot configure or update
    // the rig it half configured.
    bool configuring = false;
};

LookAtRigObject* rig_self(lua_State* L) { return lua_self<LookAtRigObject>(L, g_look_at_rig_class); }
Pose* pose_arg(lua_State* L, int arg) { return static_cast<Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, arg, nullptr)); }

void refuse_while_configuring(lua_State* L, const LookAtRigObject* o, const char* method) {
    if (o->configuring)
        luaL_error(L, "LookAtRig:%s: the rig is being configured (script code run by its parameter table cannot %s it)",
                   method, method);
}

// What the protected part of a configuration is handed: the rig and a registry reference to the
// pose argument, through which the table's readers look the pose up from whatever frame they
// read in (the parameter set reads in protected calls of its own, whose stacks start afresh).
struct ConfigureCall {
    LookAtRigObject* o;
    int pose_ref;
};

Pose* referenced_pose(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    auto* pose = static_cast<Pose*>(LuaBinding::test_native(L, &g_pose_class.descriptor, lua_gettop(L)));
    lua_pop(L, 1);
    if (!pose) luaL_error(L, "LookAtRig:configure: its Pose has been destroyed (by script code its parameter table ran)");
    return pose;
}

// configure's reads and writes, with the parameter table at 2.
int configure_protected(lua_State* L) {
    const auto* call = static_cast<const ConfigureCall*>(lua_touserdata(L, 1));
    LookAtRigObject* o = call->o;
    ParamSet* set = o->controller.params;
    if (set && g_rig_param_set_hooks.apply_to_rig) g_rig_param_set_hooks.apply_to_rig(set);
    o->rig.reset();
    // The table's metamethods may free the pose: the readers look it up again after them.
    const std::function<Pose*()> pose_now = [L, ref = call->pose_ref] { return referenced_pose(L, ref); };
    if (set && g_rig_param_set_hooks.push_lua) g_rig_param_set_hooks.push_lua(set, pose_now, LuaStackRef{L, 2});
    const bool configured = ScriptConfig::read(&o->rig, pose_now, LuaStackRef{L, 2}, &o->controller.smoothed_target,
                                               &o->controller.raw_target);
    lua_pushboolean(L, configured);
    return 1;
}

// configure(pose, parameter table) -> whether the table's look_at entry configured the rig. What
// an earlier configuration loaded is given back first; bad data is a script error. While the
// table is read the rig refuses to be configured or updated.
int rig_configure(lua_State* L) {
    LookAtRigObject* o = rig_self(L);
    refuse_while_configuring(L, o, "configure");
    pose_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    lua_pushvalue(L, 2);
    const ConfigureCall call{o, luaL_ref(L, LUA_REGISTRYINDEX)};
    lua_pushcfunction(L, configure_protected);
    lua_pushlightuserdata(L, const_cast<ConfigureCall*>(&call));
    lua_pushvalue(L, 3);
    o->configuring = true;
    const int status = lua_pcall(L, 2, 1, 0);
    o->configuring = false;
    luaL_unref(L, LUA_REGISTRYINDEX, call.pose_ref);
    if (status != 0) lua_error(L);
    return 1;
}
// look_at(point[, mode]): the controller's new target (mode 0 unless given).
int rig_look_at(lua_State* L) {
    LookAtRigObject* o = rig_self(L);
    const auto* p = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 2, nullptr));
    LookTarget t{};
    t.position[0] = p->x, t.position[1] = p->y, t.position[2] = p->z, t.position[3] = p->w;
    t.valid = 1;
    o->controller.update_target(t, nullptr, lua_opt_int32(L, 3, 0));
    return 0;
}
// update(pose, dt): the rig's frame over the pose, whose world matrices are then made.
int rig_update(lua_State* L) {
    LookAtRigObject* o = rig_self(L);
    refuse_while_configuring(L, o, "update");
    Pose* pose = lua_out_native<Pose>(L, g_pose_class, 2);  // the frame writes the pose
    o->rig.update(pose, static_cast<float>(luaL_checknumber(L, 3)));
    pose->update_world_transforms();
    return 0;
}
int rig_follow_weight(lua_State* L) {
    lua_pushnumber(L, rig_self(L)->rig.last_follow_weight);
    return 1;
}
int rig_get_enabled(lua_State* L) {
    lua_pushboolean(L, rig_self(L)->rig.enabled != 0);
    return 1;
}
int rig_set_enabled(lua_State* L) {
    rig_self(L)->rig.enabled = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
// The controller, as the engine classes that take one see it.
int rig_controller(lua_State* L) {
    return LuaBinding::push_view(L, g_look_at_controller_class, &rig_self(L)->controller);
}

void construct_rig(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) LookAtRigObject(); }

const LuaMethod kRigMethods[] = {{"configure", rig_configure}, {"look_at", rig_look_at}, {"update", rig_update}};
const LuaProperty kRigProperties[] = {{"follow_weight", rig_follow_weight, nullptr},
                                      {"enabled", rig_get_enabled, rig_set_enabled},
                                      {"controller", rig_controller, nullptr}};
LuaBoundClass* const kRigPrerequisites[] = {&g_look_at_controller_class, &g_pose_class, &g_float4_value_class};

const LuaClassSpec kRigSpec{.name = "LookAtRig",
                            .bound = &g_look_at_rig_class,
                            .storage = kLuaStorageObject,
                            .alignment = 16,
                            .size_of = lua_size_of<LookAtRigObject>,
                            .construct = construct_rig,
                            .destruct = lua_destruct<LookAtRigObject>,
                            .methods = kRigMethods,
                            .properties = kRigProperties,
                            .prerequisites = kRigPrerequisites};
LUA_REGISTER_CLASS(kRigSpec);

}  // namespace
