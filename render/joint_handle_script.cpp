// JointHandle: a script value naming one joint of a pose, with its transform getters and setters.
#include <cmath>
#include <cstring>

#include "render/joint_handle.h"
#include "render/pose.h"
#include "render/render_object_job.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_quat_transform_class;
LuaBoundClass g_joint_handle_class;


namespace {

JointHandle* raw_self(lua_State* L) { return lua_self<JointHandle>(L, g_joint_handle_class); }
// The handle, or a script error once its pose has been freed.
JointHandle* self(lua_State* L) {
    JointHandle* h = raw_self(L);
    if (!joint_handle_pose_alive(L, 1, h)) luaL_error(L, "JointHandle: its Pose has been destroyed");
    return h;
}
// The handle's pose and joint, or a script error for a handle that names no joint.
JointHandle* valid_self(lua_State* L) {
    JointHandle* h = self(L);
    if (!h->valid()) luaL_error(L, "JointHandle names no joint");
    return h;
}
int push_float4(lua_State* L, const float* v) {
    Float4ValueA out{v[0], v[1], v[2], v[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &out);
}
Float4ValueA float4_arg(lua_State* L, int arg) {
    Float4ValueA v{};
    g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, arg, &v);
    return v;
}

int handle_name(lua_State* L) {
    JointHandle* h = self(L);
    const NameHandle* n = h->valid() ? h->pose->joints()[h->joint].name : nullptr;
    if (!n) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, n->c_str(), n->length());
    return 1;
}
// A handle whose pose has been freed names no joint.
int handle_is_valid(lua_State* L) {
    JointHandle* h = raw_self(L);
    lua_pushboolean(L, joint_handle_pose_alive(L, 1, h) && h->valid());
    return 1;
}
int handle_get_position(lua_State* L) {
    JointHandle* h = valid_self(L);
    return push_float4(L, h->pose->world_matrix(h->joint) + 12);
}
int handle_set_position(lua_State* L) {
    JointHandle* h = valid_self(L);
    const Float4ValueA v = float4_arg(L, 2);
    float* m = h->pose->local_matrix(h->joint);
    m[12] = v.x, m[13] = v.y, m[14] = v.z;
    h->pose->world_dirty = 1;
    return 0;
}
int handle_get_rotation(lua_State* L) {
    JointHandle* h = valid_self(L);
    const QuatTransform t = QuatTransform::from_matrix(h->pose->world_matrix(h->joint));
    return push_float4(L, t.rotation);
}
int handle_set_rotation(lua_State* L) {
    JointHandle* h = valid_self(L);
    const Float4ValueA q = float4_arg(L, 2);
    const float rotation[4] = {q.x, q.y, q.z, q.w};
    const float zero[3] = {0, 0, 0};
    float r[16];
    mat4_from_quat_translation(r, rotation, zero);
    float* m = h->pose->local_matrix(h->joint);
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k) m[row * 4 + k] = r[row * 4 + k];  // each row's fourth component kept
    h->pose->world_dirty = 1;
    return 0;
}
int push_transform(lua_State* L, const float* m) {
    const QuatTransform t = QuatTransform::from_matrix(m);
    return g_quat_transform_class.descriptor.push(L, &g_quat_transform_class.descriptor, &t);
}
int handle_world_transform(lua_State* L) {
    JointHandle* h = valid_self(L);
    return push_transform(L, h->pose->world_matrix(h->joint));
}
int handle_local_transform(lua_State* L) {
    JointHandle* h = valid_self(L);
    return push_transform(L, h->pose->local_matrix(h->joint));
}
int transform(lua_State* L, float u) {
    JointHandle* h = valid_self(L);
    const Float4ValueA p = float4_arg(L, 2);
    const float* m = h->pose->world_matrix(h->joint);
    float out[4];
    for (int k = 0; k < 4; ++k) out[k] = p.x * m[k] + p.y * m[4 + k] + p.z * m[8 + k] + u * m[12 + k];
    return push_float4(L, out);
}
int handle_transform_point(lua_State* L) { return transform(L, kLodUnit); }
int handle_transform_direction(lua_State* L) { return transform(L, 0.0f); }
int handle_parent(lua_State* L) {
    JointHandle* h = valid_self(L);
    const int16_t p = h->pose->parent(h->joint);
    if (p == kInvalidJoint) {
        lua_pushnil(L);
        return 1;
    }
    const JointHandle parent{h->pose, p, {}};
    g_joint_handle_class.descriptor.push(L, &g_joint_handle_class.descriptor, &parent);
    LuaBinding::copy_kept_values(L, 1, -1);  // the parent keeps the pose value this handle keeps
    return 1;
}
// The pose value the handle keeps, else the one handed out for its pose.
int push_pose_member(lua_State* L, const void* field) {
    Pose* pose = *static_cast<Pose* const*>(field);
    if (!pose) {
        lua_pushnil(L);
        return 1;
    }
    if (LuaBinding::push_kept_reference(L, kJointHandlePoseKey, &g_pose_class.descriptor, pose)) return 1;
    if (!joint_handle_pose_alive(L, 1)) return luaL_error(L, "JointHandle: its Pose has been destroyed");
    return LuaBinding::push_handed_out(L, &g_pose_class.descriptor, pose);
}
void handle_members(LuaClassBuilder& b) { b.add_member("pose", &JointHandle::pose, nullptr, push_pose_member); }

// What a handle's calls read and write besides the handle: its pose. The block starts at the pose
// and covers its header, whose size needs no read of the pose (one that has been freed is found
// by the handle's own check, after the conversion that asks this).
LuaReachedBlock handle_reach(const void* object) {
    const Pose* pose = static_cast<const JointHandle*>(object)->pose;
    return {pose, pose ? sizeof(Pose) : 0, "Pose"};
}

// Every conversion of a handle refuses it while running jobs write its pose; the two writing
// methods (and the property setters) refuse it while they hold the pose at all.
const LuaMethod kHandleMethods[] = {{"name", handle_name},
                                    {"is_valid", handle_is_valid},
                                    {"get_position", handle_get_position},
                                    {"set_position", lua_writes<handle_set_position>},
                                    {"get_rotation", handle_get_rotation},
                                    {"set_rotation", lua_writes<handle_set_rotation>},
                                    {"world_transform", handle_world_transform},
                                    {"local_transform", handle_local_transform},
                                    {"transform_point", handle_transform_point},
                                    {"transform_direction", handle_transform_direction}};
const LuaProperty kHandleProperties[] = {{"position", handle_get_position, handle_set_position},
                                         {"rotation", handle_get_rotation, handle_set_rotation},
                                         {"parent", handle_parent, nullptr}};
LuaBoundClass* const kHandlePrerequisites[] = {&g_pose_class, &g_float4_value_class, &g_quat_transform_class};

const LuaClassSpec kHandleSpec = lua_value_class<JointHandle>(
    {.name = "JointHandle",
     .bound = &g_joint_handle_class,
     .alignment = 8,
     .methods = kHandleMethods,
     .properties = kHandleProperties,
     .members = handle_members,
     .prerequisites = kHandlePrerequisites,
     .reach = handle_reach});
LUA_REGISTER_CLASS(kHandleSpec);

}  // namespace

int push_joint_handle(lua_State* L, Pose* pose, int16_t joint, int pose_index) {
    if (pose_index) pose_index = lua_absindex_compat(L, pose_index);
    const JointHandle h{pose, joint, {}};
    g_joint_handle_class.descriptor.push(L, &g_joint_handle_class.descriptor, &h);
    if (!pose) return 1;
    if (pose_index) {
        LuaBinding::keep_with_owner(L, -1, kJointHandlePoseKey, pose_index);
        return 1;
    }
    LuaBinding::push_handed_out(L, &g_pose_class.descriptor, pose);
    LuaBinding::keep_with_owner(L, -2, kJointHandlePoseKey, -1);
    lua_pop(L, 1);
    return 1;
}

bool joint_handle_pose_alive(lua_State* L, int index, const JointHandle* h) {
    index = lua_absindex_compat(L, index);
    if (!h) h = static_cast<const JointHandle*>(LuaBinding::to_native(L, &g_joint_handle_class.descriptor, index, nullptr));
    if (!h || !h->pose) return true;
    // The pose value the handle keeps refers to the pose until the pose is freed (its value is
    // detached then): one table look-up and the value's object word.
    LuaBinding::push_kept_value(L, index, kJointHandlePoseKey);
    if (!lua_isnil(L, -1)) {
        const auto* v = lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) >= sizeof(LuaBinding::UserdataHeader)
                            ? static_cast<const LuaBinding::UserdataHeader*>(lua_touserdata(L, -1))
                            : nullptr;
        const bool alive = v && v->descriptor() == &g_pose_class.descriptor && v->object == h->pose;
        lua_pop(L, 1);
        return alive;
    }
    lua_pop(L, 1);
    // A handle copied out of a list keeps none: the value handed out for its pose still refers to it.
    if (!LuaBinding::push_handed_out_value(L, h->pose)) return false;
    lua_pop(L, 1);
    return true;
}
