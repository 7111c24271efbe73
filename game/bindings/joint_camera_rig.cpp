// The joint camera rig: its job kernel, the scheduling of its task and its script classes.
#include "game/bindings/joint_camera_rig.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "game/state/jobs/job_list.h"
#include "game/state/jobs/job_record.h"
#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "render/pose.h"
#include "render/scene_view.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/job_holds.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/pose_anchors.h"
#include "script/modules/follow_controller.h"
#include "script/modules/key_joints.h"

JointCameraRig::JointCameraRig() {
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    new (&state.settings) JointCameraSettings();
    state.focus_entity = kNoEntity;
}

void JointCameraRig::attach(FollowController* f, Pose* skeleton, const JointCameraSettings& settings, float weight,
                            const float target_override[4]) {
    wait_task();
    state.follow = f;
    state.skeleton = skeleton;
    if (skeleton) {
        int16_t found[8];
        SkeletonNameMap::resolve(found, skeleton);
        for (int k = 0; k < 8; ++k)
            if (found[k] != kInvalidJoint) state.joints[k] = found[k];
    }
    state.settings = settings;
    state.blend_weight = weight;
    std::memcpy(state.target_override, target_override, sizeof state.target_override);
}

void JointCameraRig::set_focus(float scale, int64_t entity) {
    wait_task();
    state.focus_scale = scale;
    state.focus_entity = entity < 0 ? kNoEntity : static_cast<EntityIndex>(static_cast<uint64_t>(entity) & 0xFF);
}

void JointCameraRig::wait_task() {
    if (task && job_system) job_system->wait_job(task);
}

void JointCameraRig::release() {
    if (task) job_release(this);
    if (task && job_system) job_system->release_job(task);
    job_system = nullptr;
    task = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Kernel.
namespace {

enum CameraInput : int32_t { kInView, kInRig, kInFallback, kInPositions, kInFlag, kInVector, kCameraInputs };

void unit3(float* v) {
    const float l2 = vec3_dot(v, v);
    const float r = 1.0f / std::sqrt(l2);
    v[0] *= r, v[1] *= r, v[2] *= r, v[3] *= r;
}
void cross3(const float* a, const float* b, float* out) {
    vec3_cross(out, a, b);
    out[3] = 0.0f;
}
const float* translation(const Pose* pose, int32_t joint) { return pose->world_matrix(joint) + 12; }
// The midpoint of the two camera joints, moved down the up axis.
void base_point(const Pose* pose, const int16_t* joints, const float up[4], float out[4]) {
    const float* a = translation(pose, joints[kRigMidJointA]);
    const float* b = translation(pose, joints[kRigMidJointB]);
    for (int k = 0; k < 4; ++k) out[k] = 0.5f * (a[k] + b[k]) - kUpOffset * up[k];
}
bool same_bits(float v, uint32_t bits) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b == bits;
}
void set_bits(CameraSlot* slot, float* field, uint32_t bits) {
    if (same_bits(*field, bits)) return;
    std::memcpy(field, &bits, 4);
    slot->flags |= kCameraSlotChanged;
}

}  // namespace

void joint_camera_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    auto* view = in[kInView].as<SceneViewRecord>();
    if (view) kernel_check_size(in[kInView], static_cast<int32_t>(view->byte_size()));
    kernel_check_size(in[kInRig], sizeof(JointCameraState));
    kernel_check_size(in[kInFallback], 32);
    const auto* positions = in[kInPositions].as<ComponentTable>();
    if (positions) kernel_check_size(in[kInPositions], static_cast<int32_t>(positions->byte_size()));
    kernel_check_size(in[kInFlag], 1);
    kernel_check_size(in[kInVector], 16);

    auto* rig = in[kInRig].as<JointCameraState>();
    if (!rig || !rig->skeleton) return;
    Pose* pose = rig->skeleton;
    const int16_t* joints = rig->joints;
    for (int32_t j : {kRigTurnJoint, kRigMidJointA, kRigMidJointB})
        if (!pose->valid_joint(joints[j])) return;  // a joint the skeleton lacks: nothing to aim
    JointPairRecord pair;
    std::memcpy(&pair, joints, sizeof pair);
    float frame[16];
    if (!JointPair::solve(frame, pose, pair)) return;

    // Target: the fallback, the focus entity's position, or a non-zero override.
    float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const auto* fallback = in[kInFallback].as<const float>()) std::memcpy(target, fallback, 16);
    if (rig->focus_entity != kNoEntity && positions) {
        // An entity without a position keeps the fallback.
        if (const void* p = const_cast<ComponentTable*>(positions)->element(rig->focus_entity)) std::memcpy(target, p, 16);
    }
    const float* o = rig->target_override;
    if (o[0] * o[0] + o[1] * o[1] + o[2] * o[2] > 0.0f) std::memcpy(target, o, 16);
    const bool has_flag = in[kInFlag].data != nullptr;
    if (rig->follow && rig->follow->blend) {
        const float w = has_flag ? rig->blend_weight : rig->settings.rate;
        const float* p = rig->follow->point;
        for (int k = 0; k < 4; ++k) target[k] = p[k] + w * (target[k] - p[k]);
    }
    if (!rig->seeded) {
        std::memcpy(rig->tracked.point, target, 16);
        rig->tracked.yaw_state = rig->tracked.pitch_state = 0.0f;
    }
    JointChain::apply(frame, target, rig->settings.chain_params, &rig->tracked, rig->focus_scale);
    if (!has_flag) {
        const JointCameraSettings& s = rig->settings;
        float out[4];
        JointFrame::clamp_point(out, frame, rig->tracked, s.limits_a[0], s.limits_a[1], s.limits_b[0], s.limits_b[1],
                                s.clamp_min, s.clamp_max, s.weight);
        std::memcpy(rig->tracked.point, out, 16);
    }
    const float* smoothed = rig->tracked.point;

    // Turn the joint to face the smoothed target from the camera joints' base point.
    const float* turn = pose->world_matrix(joints[kRigTurnJoint]);
    float up[4] = {turn[4], turn[5], turn[6], turn[7]};
    unit3(up);
    float base[4], f[4], r[4], u[4];
    base_point(pose, joints, up, base);
    for (int k = 0; k < 4; ++k) f[k] = smoothed[k] - base[k];
    unit3(f);
    std::memcpy(rig->view_direction, f, 16);
    cross3(kWorldUpAxis, f, r);
    unit3(r);
    cross3(f, r, u);
    unit3(u);
    f[3] = r[3] = u[3] = 0.0f;
    const float* t = translation(pose, joints[kRigTurnJoint]);
    const float basis[16] = {r[0], r[1], r[2], 0.0f, u[0], u[1], u[2], 0.0f, f[0], f[1], f[2], 0.0f, t[0], t[1], t[2], 1.0f};
    float inverse[16], m[16];
    mat4_inverse(inverse, turn);
    mat4_product(m, inverse, basis);
    pose->transform_subtree(joints[kRigTurnJoint], m, kSubtreeSkipJoint);

    // The camera, from the moved joints.
    CameraSlot* slot = view ? view->camera(static_cast<int32_t>(static_cast<uint64_t>(context->argument) & 0xFF)) : nullptr;
    if (slot) {
        float d[4], eye[4];
        base_point(pose, joints, u, base);
        for (int k = 0; k < 4; ++k) d[k] = smoothed[k] - base[k];
        unit3(d);
        const float* off = rig->settings.offset;
        for (int k = 0; k < 4; ++k) eye[k] = base[k] + d[k] * off[2] + u[k] * off[1];
        look_at(slot, eye, d, u);
        set_bits(slot, &slot->far_distance, kRigFarBits);
        set_bits(slot, &slot->near_distance, kRigNearBits);
        set_bits(slot, &slot->field_of_view, kRigFovBits);
    }
    rig->seeded = 1;
}

const JobTypeDescriptor kJointCameraJobType = make_job_type(joint_camera_kernel, hash_name32("joint_camera_kernel"));
namespace {
const JobTypeRegistration s_register_camera_job(kJointCameraJobType);
}

const char* schedule_joint_camera(JointCameraRigObject* object, JobSystem* system, const SceneView& scene,
                                  const void* fallback, ComponentTable* positions, bool flag, const float vector[4],
                                  const char** held_name) {
    JointCameraRig& rig = object->rig;
    rig.release();  // a task still held is waited for and handed back first
    // What the task reads and writes besides the rig (the camera slot it writes in the view's
    // record, the skeleton it turns, the follow controller, the fallback point and the positions)
    // keeps still for scripts until the task is released. A task that would write what another
    // rig's task or a producer's jobs use, or read what they write, is not scheduled.
    const Pose* skeleton = rig.state.skeleton;
    const CameraSlot* camera = scene.record ? scene.record->camera(scene.slot) : nullptr;
    // The skeleton first: a second rig onto it and its camera slot names the skeleton.
    const JobHeldRange held[] = {
        {skeleton, skeleton ? static_cast<size_t>(skeleton->block_size()) : 0, JobHeldUse::kWritten},
        {camera, camera ? sizeof(CameraSlot) : 0, JobHeldUse::kWritten},
        {rig.state.follow, rig.state.follow ? sizeof(FollowController) : 0},
        {fallback, fallback ? 32u : 0u},
        {positions, positions ? positions->byte_size() : 0}};
    static constexpr const char* kHeldNames[] = {"Pose", "camera slot", "FollowController", "fallback", "positions"};
    const void* where = nullptr;
    if (const char* conflict = job_hold_conflict(&rig, held, &where)) {
        for (size_t i = 0; i < std::size(held) && held_name; ++i) {
            const auto* begin = static_cast<const uint8_t*>(held[i].begin);
            if (begin && begin <= where && static_cast<const uint8_t*>(where) < begin + held[i].size) {
                *held_name = kHeldNames[i];
                break;
            }
        }
        return conflict;
    }
    object->inputs.flag = flag ? 1 : 0;
    std::memcpy(object->inputs.vector, vector, sizeof object->inputs.vector);
    JobRecord* r = system->allocate_job();  // std::bad_alloc when the heap refuses: nothing is scheduled
    r->context.descriptor = kJointCameraJobType;
    r->context.argument = scene.slot;
    r->has_argument = 1;
    job_add_input(r, scene.record, scene.record ? static_cast<int64_t>(scene.record->byte_size()) : 0);
    job_add_input(r, &rig.state, sizeof rig.state);
    job_add_input(r, fallback, fallback ? 32 : 0);
    job_add_input(r, positions, positions ? static_cast<int64_t>(positions->byte_size()) : 0);
    job_add_input(r, &object->inputs.flag, 1);
    job_add_input(r, object->inputs.vector, 16);
    rig.job_system = system;
    rig.task = r;
    system->submit_job(r);
    // A block the task uses that its owner frees meanwhile (the skeleton of a model a prop list
    // releases) has the task waited for and released first.
    job_hold(&rig, held, "its camera task is running; release it before changing what the task uses",
             [](const void* holder) { const_cast<JointCameraRig*>(static_cast<const JointCameraRig*>(holder))->release(); });
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Script classes.
extern LuaBoundClass g_pose_class;  // render/pose_script.cpp

LuaBoundClass g_joint_camera_settings_class;
LuaBoundClass g_joint_camera_rig_class;
LuaBoundClass g_camera_rig_mode_class;

namespace {

void settings_members(LuaClassBuilder& b) {
    b.add_vec2_field("limits_a", offsetof(JointCameraSettings, limits_a))
        .add_vec2_field("limits_b", offsetof(JointCameraSettings, limits_b))
        .field("rate", &JointCameraSettings::rate)
        .field("clamp_min", &JointCameraSettings::clamp_min)
        .field("clamp_max", &JointCameraSettings::clamp_max)
        .field("weight", &JointCameraSettings::weight)
        .add_value_field_b("offset", offsetof(JointCameraSettings, offset))
        .add_value_field<g_joint_chain_params_class>("chain_params", offsetof(JointCameraSettings, chain_params));
}

JointCameraRigObject* rig_self(lua_State* L) { return lua_self<JointCameraRigObject>(L, g_joint_camera_rig_class); }

// Keeps the values at stack positions `first` to `first + count - 1` with the rig under keys `key`
// downwards (nil drops a key), replacing what an earlier call kept there.
void keep_values(lua_State* L, int first, int count, int key) {
    for (int i = 0; i < count; ++i) LuaBinding::keep_with_owner(L, 1, key - i, first + i);
}
constexpr int kKeptAttach = LuaBinding::kOwnKeys;    // follow controller, skeleton
constexpr int kKeptSchedule = LuaBinding::kOwnKeys - 2;  // scene view, fallback, positions

const float* check_float4(lua_State* L, int arg) {
    return static_cast<const float*>(g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
}

int rig_task(lua_State* L) {
    JointCameraRig& rig = rig_self(L)->rig;
    if (!rig.task) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_task_record_class.descriptor, rig.task);
}

// schedule(jobSystem, scene, fallback, positions, flag, vector). The fallback is a 32-byte
// point record (nil: the origin) and positions a table of Float4 values (nil: none).
int rig_schedule(lua_State* L) {
    JointCameraRigObject* self = rig_self(L);
    JobSystem* system = lua_check_job_system(L, 2);
    const auto* scene = static_cast<const SceneView*>(LuaBinding::to_native(L, &g_scene_view_class.descriptor, 3, nullptr));
    const void* fallback = lua_isnoneornil(L, 4) ? nullptr : LuaBinding::to_native(L, &g_list_item32_class.descriptor, 4, nullptr);
    ComponentTable* positions = nullptr;
    if (!lua_isnoneornil(L, 5)) {
        positions = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, 5, nullptr));
        if (positions && positions->stride != 16) return luaL_argerror(L, 5, "ComponentTable of Float4 expected");
    }
    const bool flag = lua_toboolean(L, 6) != 0;
    const float* vector = check_float4(L, 7);
    if (!system || !scene) return luaL_error(L, "schedule: job system and scene view expected");
    // The skeleton is its owner's (a render object a prop list releases frees it): once the value
    // attach kept reads as destroyed the task would read freed memory.
    if (const Pose* skeleton = self->rig.state.skeleton;
        skeleton && !LuaBinding::kept_value_reaches(L, 1, kKeptAttach - 1, &g_pose_class.descriptor, skeleton))
        return luaL_error(L, "JointCameraRig: its Pose has been destroyed");
    const char* held = nullptr;
    if (const char* reason = schedule_joint_camera(self, system, *scene, fallback, positions, flag, vector, &held))
        return held ? luaL_error(L, "JointCameraRig's %s: %s", held, reason)
                    : luaL_error(L, "JointCameraRig: %s", reason);
    keep_values(L, 3, 3, kKeptSchedule);  // after the earlier task was waited for
    return 0;
}
int rig_restart(lua_State* L) {
    rig_self(L)->rig.restart();
    return 0;
}
int rig_release(lua_State* L) {
    rig_self(L)->rig.release();
    return 0;
}
// attach(follow, skeleton, settings, blendWeight, targetOverride).
int rig_attach(lua_State* L) {
    JointCameraRigObject* self = rig_self(L);
    auto* follow = lua_optional_native<FollowController>(L, g_follow_controller_class, 2);
    auto* skeleton = lua_optional_native<Pose>(L, g_pose_class, 3);
    const auto* settings = static_cast<const JointCameraSettings*>(
        LuaBinding::to_native(L, &g_joint_camera_settings_class.descriptor, 4, nullptr));
    const auto weight = static_cast<float>(luaL_checknumber(L, 5));
    const float* target = check_float4(L, 6);
    self->rig.attach(follow, skeleton, *settings, weight, target);
    keep_values(L, 2, 2, kKeptAttach);
    return 0;
}
// set_focus(scale, entity): a missing, nil or negative entity means none; else its low byte.
int rig_set_focus(lua_State* L) {
    JointCameraRigObject* self = rig_self(L);
    const auto scale = static_cast<float>(luaL_checknumber(L, 2));
    const int64_t entity = lua_isnoneornil(L, 3) ? -1 : static_cast<int64_t>(luaL_checkinteger(L, 3));
    self->rig.set_focus(scale, entity);
    return 0;
}

void construct_rig(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) JointCameraRigObject(); }
// A collected rig waits for its task (the values it keeps outlive this collection).
void destruct_rig(LuaClassDescriptor*, void* object) {
    auto* self = static_cast<JointCameraRigObject*>(object);
    self->rig.release();
    self->~JointCameraRigObject();
}

constexpr LuaMethod kRigMethods[] = {{"task", rig_task},       {"schedule", rig_schedule}, {"restart", rig_restart},
                                     {"release", rig_release}, {"attach", rig_attach},     {"set_focus", rig_set_focus}};
LuaBoundClass* const kSettingsPrerequisites[] = {&g_float4_value_class, &g_float2_value_class, &g_joint_chain_params_class};
LuaBoundClass* const kRigPrerequisites[] = {&g_joint_camera_settings_class, &g_task_record_class, &g_scene_view_class,
                                            &g_follow_controller_class, &g_list_item32_class, &g_component_table_class};

#define CAMERA_RIG_MODES(X) X(None, 0) X(Follow, 1) X(Fixed, 2) X(Free, 3)
constexpr LuaEnumValue kModeValues[] = {
#define MODE_VALUE(name, value) {#name, value},
    CAMERA_RIG_MODES(MODE_VALUE)
#undef MODE_VALUE
};

const LuaClassSpec kSettingsSpec{.name = "JointCameraSettings", .bound = &g_joint_camera_settings_class,
                                 .storage = kLuaStorageObject, .alignment = 16,
                                 .size_of = lua_size_of<JointCameraSettings>,
                                 .construct = lua_construct_default<JointCameraSettings>, .members = settings_members,
                                 .prerequisites = kSettingsPrerequisites, .size_method = true};
// The script object also carries the copies of the scheduling call's flag and vector, which the
// job reads after the call has returned.
const LuaClassSpec kRigSpec{.name = "JointCameraRig", .bound = &g_joint_camera_rig_class, .storage = kLuaStorageObject,
                            .alignment = 16, .size_of = lua_size_of<JointCameraRigObject>, .construct = construct_rig,
                            .destruct = destruct_rig, .methods = kRigMethods,
                            .prerequisites = kRigPrerequisites, .size_method = true};
const LuaClassSpec kModeSpec{.name = "CameraRigMode", .bound = &g_camera_rig_mode_class, .storage = kLuaStorageEnum,
                             .alignment = 4, .enum_values = kModeValues};
LUA_REGISTER_CLASS(kSettingsSpec);
LUA_REGISTER_CLASS(kRigSpec);
LUA_REGISTER_CLASS(kModeSpec);

}  // namespace
