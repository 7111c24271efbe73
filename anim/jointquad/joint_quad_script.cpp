// Script classes of the joint-quad system: the JointQuadMode enumeration, the system itself
// (created by scripts, owned by its script value) and the binder through which other engine code
// hands a system its re-texturing and script flags.
#include <cstddef>

#include "anim/jointquad/joint_quad_script.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_joint_quad_mode_enum;
LuaBoundClass g_joint_quad_system_class;
LuaBoundClass g_joint_quad_binder_class;

void JointQuadBinder::attach(JointQuadSystem* s) {
    system = s;
    if (s) s->auto_retexture = kind == 3 ? 1 : 0;
}

void JointQuadBinder::set_flag(bool on) const {
    if (system) system->script_flag = on ? 1 : 0;
}

namespace {

JointQuadSystem* self(lua_State* L) { return lua_self<JointQuadSystem>(L, g_joint_quad_system_class); }
JointQuadBinder* binder(lua_State* L) { return lua_self<JointQuadBinder>(L, g_joint_quad_binder_class); }

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) JointQuadSystem(); }
void destruct(LuaClassDescriptor*, void* object) { static_cast<JointQuadSystem*>(object)->~JointQuadSystem(); }

// init(resources, device [, texture lists]): the system works on the engine's render device.
int init(lua_State* L) {
    JointQuadSystem* s = self(L);
    s->init(g_render_system.device);
    return 0;
}
int shutdown(lua_State* L) {
    self(L)->shutdown();
    return 0;
}
int update(lua_State* L) {
    JointQuadSystem* s = self(L);
    s->drain_queue(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

// Argument 2 as a JointQuadSystem; a wrong class raises the binding's type error.
JointQuadSystem* self_or_error(lua_State* L) {
    return static_cast<JointQuadSystem*>(LuaBinding::to_native(L, &g_joint_quad_system_class.descriptor, 2, nullptr));
}

void system_members(LuaClassBuilder& b) { b.add_bool_field("user_flag", offsetof(JointQuadSystem, script_flag)); }

int binder_attach(lua_State* L) {
    JointQuadBinder* b = binder(L);
    b->attach(self_or_error(L));
    return 0;
}
int binder_detach(lua_State* L) {
    JointQuadBinder* b = binder(L);
    (void)self_or_error(L);
    b->system = nullptr;
    return 0;
}
int binder_set_flag(lua_State* L) {
    binder(L)->set_flag(lua_toboolean(L, 2) != 0);
    return 0;
}

const LuaEnumValue kModeValues[] = {{"Plain", 0}, {"Panel", 1}, {"Listed", 2}, {"Retexture", 3}};
const LuaClassSpec kModeSpec{.name = "JointQuadMode",
                             .bound = &g_joint_quad_mode_enum,
                             .storage = kLuaStorageEnum,
                             .alignment = 4,
                             .enum_values = kModeValues,
                             .enum_default = &kModeValues[0]};

const LuaMethod kSystemMethods[] = {{"init", init}, {"shutdown", shutdown}, {"update", update}};
const LuaClassSpec kSystemSpec{.name = "JointQuadSystem",
                               .bound = &g_joint_quad_system_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<JointQuadSystem>,
                               .construct = construct,
                               .ctor_arg_count = 0,
                               .destruct = destruct,
                               .methods = kSystemMethods,
                               .members = system_members};

const LuaMethod kBinderMethods[] = {{"attach", binder_attach}, {"detach", binder_detach}, {"set_flag", binder_set_flag}};
const LuaClassSpec kBinderSpec{.name = "JointQuadBinder",
                               .bound = &g_joint_quad_binder_class,
                               .storage = kLuaStorageValue,
                               .alignment = 8,
                               .size_of = lua_size_of<JointQuadBinder>,
                               .to_native = lua_value_to_native<JointQuadBinder>,
                               .push = lua_value_push<JointQuadBinder>,
                               .trivial = true,
                               .methods = kBinderMethods};

LUA_REGISTER_CLASS(kModeSpec);
LUA_REGISTER_CLASS(kSystemSpec);
LUA_REGISTER_CLASS(kBinderSpec);

}  // namespace
