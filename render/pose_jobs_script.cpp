// Script classes of the pose jobs: PoseCopyJobs, the blenders, PoseJob, JointMask and the
// key-joint settings module.
#include <new>
#include <vector>

#include "render/pose_jobs.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_quat_transform_class;

LuaBoundClass g_pose_copy_jobs_class;
LuaBoundClass g_pose_job_blender_class;
LuaBoundClass g_pose_job_rotation_blend_class;
LuaBoundClass g_pose_job_axis_rotation_class;
LuaBoundClass g_pose_job_class;
LuaBoundClass g_joint_mask_class;
LuaBoundClass g_pose_job_source_class;

namespace {

Pose* pose_arg(lua_State* L, int arg) { return static_cast<Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, arg, nullptr)); }
QuatTransform transform_arg(lua_State* L, int arg) {
    QuatTransform t = QuatTransform::identity();
    g_quat_transform_class.descriptor.to_native(L, &g_quat_transform_class.descriptor, arg, &t);
    return t;
}
int64_t time_arg(lua_State* L, int arg) {
    if (auto* v = static_cast<Int64Value*>(LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg))) return v->value;
    return lua_check_integer(L, arg);
}

// ---- The script values of the blenders slots hold ----
// A slot destroys its blender when it is cleared, when its anchor or driven pose is removed, when
// it takes another blender and when its table goes. Every script value that refers to a slot's
// blender is the one value handed out for it (kept_values.h): the one the slot took it from, or
// (once that is collected) the one get_blender made. The slot's freeing of the blender detaches
// it. The value keeps the slot's value as its view owner, and so the table: it outlives neither,
// and a table finalised by hand leaves it destroyed too.
void forget_slot_blender(lua_State* L, const PoseJobBlender* b) { LuaBinding::detach_handed_out(L, b); }
// Runs `change` on the table and forgets every blender a slot no longer holds after it.
template <typename Change>
void forget_blenders_after(lua_State* L, PoseCopyJobs* jobs, Change change) {
    std::vector<PoseJobBlender*> before(static_cast<size_t>(jobs->count));
    for (int32_t i = 0; i < jobs->count; ++i) before[static_cast<size_t>(i)] = jobs->slots[i].blender;
    change();
    for (int32_t i = 0; i < jobs->count; ++i)
        if (before[static_cast<size_t>(i)] != jobs->slots[i].blender) forget_slot_blender(L, before[static_cast<size_t>(i)]);
}

// ---- PoseJobSource: a pose-job table handed to the per-frame job code (no script methods) ----
const LuaClassSpec kSourceSpec{.name = "PoseJobSource", .bound = &g_pose_job_source_class, .storage = kLuaStorageObject, .alignment = 8};
LUA_REGISTER_CLASS(kSourceSpec);

// ---- PoseCopyJobs ----
PoseCopyJobs* jobs_self(lua_State* L) { return lua_self<PoseCopyJobs>(L, g_pose_copy_jobs_class); }

void construct_jobs(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const lua_Integer n = luaL_checkinteger(L, first);
    luaL_argcheck(L, n >= 0 && n <= 65536, first, "capacity 0 to 65536 expected");
    // Slots that cannot be had, even after a full collection has given back what dropped values
    // held, are a script error.
    auto* jobs = new (object) PoseCopyJobs(static_cast<int32_t>(n));
    if (jobs->slots) return;
    jobs->~PoseCopyJobs();
    lua_gc(L, LUA_GCCOLLECT, 0);
    jobs = new (object) PoseCopyJobs(static_cast<int32_t>(n));
    if (jobs->slots) return;
    jobs->~PoseCopyJobs();
    luaL_error(L, "PoseCopyJobs: not enough memory for %d slots", static_cast<int>(n));
}
int jobs_release(lua_State* L) {
    jobs_self(L);
    return 0;
}
int jobs_add(lua_State* L) {
    PoseCopyJobs* jobs = jobs_self(L);
    Pose* driven = pose_arg(L, 2);
    Pose* anchor = pose_arg(L, 3);
    const lua_Integer joint = luaL_checkinteger(L, 4);
    if (joint < 0 || joint >= anchor->joint_count) luaL_argerror(L, 4, "a joint of the anchor pose expected");
    const QuatTransform offset = transform_arg(L, 5);
    PoseJob* slot = nullptr;
    // Adding replaces the driven pose's slot, whose blender goes with it.
    forget_blenders_after(L, jobs, [&] {
        slot = jobs->add(driven, anchor, static_cast<int16_t>(joint), offset, lua_toboolean(L, 6) != 0, lua_toboolean(L, 7) != 0);
    });
    if (!slot) {
        lua_pushnil(L);  // every slot is in use
        return 1;
    }
    // The slot points into both poses: the jobs keep their values, under the driven pose (one slot
    // each) and the byte after it.
    LuaBinding::keep_with_owner(L, 1, driven, 2);
    LuaBinding::keep_with_owner(L, 1, reinterpret_cast<const char*>(driven) + 1, 3);
    return LuaBinding::push_object(L, &g_pose_job_class.descriptor, slot);
}
int jobs_remove(lua_State* L) {
    PoseCopyJobs* jobs = jobs_self(L);
    Pose* driven = pose_arg(L, 2);
    forget_blenders_after(L, jobs, [&] { jobs->remove(driven); });
    LuaBinding::keep_with_owner(L, 1, driven, 0);
    LuaBinding::keep_with_owner(L, 1, reinterpret_cast<const char*>(driven) + 1, 0);
    return 0;
}
int jobs_remove_anchor(lua_State* L) {
    PoseCopyJobs* jobs = jobs_self(L);
    Pose* anchor = pose_arg(L, 2);
    forget_blenders_after(L, jobs, [&] { jobs->remove_anchor(anchor); });
    return 0;
}
// The same table as the job code that applies its slots each frame takes it.
int jobs_as_job_source(lua_State* L) { return LuaBinding::push_object(L, &g_pose_job_source_class.descriptor, jobs_self(L)); }
const LuaMethod kJobsMethods[] = {{"release", jobs_release},
                                  {"add", jobs_add},
                                  {"remove", jobs_remove},
                                  {"remove_anchor", jobs_remove_anchor},
                                  {"as_job_source", jobs_as_job_source}};
LuaBoundClass* const kJobsPrerequisites[] = {&g_pose_class, &g_quat_transform_class, &g_pose_job_class, &g_pose_job_source_class};
const LuaClassSpec kJobsSpec{.name = "PoseCopyJobs",
                             .bound = &g_pose_copy_jobs_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<PoseCopyJobs>,
                             .construct = construct_jobs,
                             .ctor_arg_count = 1,
                             .destruct = lua_destruct<PoseCopyJobs>,
                             .methods = kJobsMethods,
                             .prerequisites = kJobsPrerequisites};
LUA_REGISTER_CLASS(kJobsSpec);

// ---- Blenders ----
uintptr_t rotation_identity() {
    alignas(16) unsigned char storage[sizeof(PoseJobRotationBlend)];
    auto* b = PoseJobRotationBlend::construct_at(storage, QuatTransform::identity(), 0, 0);
    const uintptr_t id = *reinterpret_cast<const uintptr_t*>(b);
    b->~PoseJobRotationBlend();
    return id;
}
uintptr_t axis_identity() {
    alignas(16) unsigned char storage[sizeof(PoseJobAxisRotation)];
    auto* b = PoseJobAxisRotation::construct_at(storage, QuatTransform::identity(), 0, 0);
    const uintptr_t id = *reinterpret_cast<const uintptr_t*>(b);
    b->~PoseJobAxisRotation();
    return id;
}
template <typename T>
void construct_blender(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    T::construct_at(object, transform_arg(L, first), static_cast<float>(luaL_checknumber(L, first + 1)), time_arg(L, first + 2));
}
template <typename T, LuaBoundClass& C>
int create_blender(lua_State* L) {
    // As a method of the class table or of an instance: the arguments follow the receiver.
    const int first = lua_gettop(L) >= 4 ? 2 : 1;
    T* b = T::create(transform_arg(L, first), static_cast<float>(luaL_checknumber(L, first + 1)), time_arg(L, first + 2));
    if (!b) return luaL_error(L, "%s.create: out of memory", C.descriptor.registered_name);
    // The script value owns the heap blender (its collection destroys it) until a slot takes it.
    return LuaBinding::push_owned(L, &C.descriptor, b);
}
void destruct_blender(LuaClassDescriptor*, void* object) { PoseJobBlender::destroy(static_cast<PoseJobBlender*>(object)); }

const LuaClassSpec kBlenderSpec{.name = "PoseJobBlender",
                                .bound = &g_pose_job_blender_class,
                                .storage = kLuaStorageObject,
                                .alignment = 16,
                                .identity = LuaTypeIdentity::kFromInstance,
                                .read_identity = rotation_identity};
LUA_REGISTER_CLASS(kBlenderSpec);
const LuaMethod kRotationMethods[] = {{"create", create_blender<PoseJobRotationBlend, g_pose_job_rotation_blend_class>}};
const LuaMethod kAxisMethods[] = {{"create", create_blender<PoseJobAxisRotation, g_pose_job_axis_rotation_class>}};
LuaBoundClass* const kBlenderPrerequisites[] = {&g_quat_transform_class, &g_int64_value_class};
const LuaClassSpec kRotationSpec{.name = "PoseJobRotationBlend",
                                 .bound = &g_pose_job_rotation_blend_class,
                                 .base = &g_pose_job_blender_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 16,
                                 .size_of = lua_size_of<PoseJobRotationBlend>,
                                 .construct = construct_blender<PoseJobRotationBlend>,
                                 .ctor_arg_count = 3,
                                 .destruct = destruct_blender,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = rotation_identity,
                                 .methods = kRotationMethods,
                                 .prerequisites = kBlenderPrerequisites};
const LuaClassSpec kAxisSpec{.name = "PoseJobAxisRotation",
                             .bound = &g_pose_job_axis_rotation_class,
                             .base = &g_pose_job_blender_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<PoseJobAxisRotation>,
                             .construct = construct_blender<PoseJobAxisRotation>,
                             .ctor_arg_count = 3,
                             .destruct = destruct_blender,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = axis_identity,
                             .methods = kAxisMethods,
                             .prerequisites = kBlenderPrerequisites};
LUA_REGISTER_CLASS(kRotationSpec);
LUA_REGISTER_CLASS(kAxisSpec);

// ---- PoseJob ----
PoseJob* slot_self(lua_State* L) { return lua_self<PoseJob>(L, g_pose_job_class); }
int slot_clear(lua_State* L) {
    PoseJob* s = slot_self(L);
    PoseJobBlender* old = s->blender;
    s->clear();
    forget_slot_blender(L, old);
    return 0;
}
// The value of the slot's blender: the one every other use of it shares.
int slot_get_blender(lua_State* L) {
    PoseJob* s = slot_self(L);
    if (!s->blender) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_handed_out(L, g_pose_job_blender_class, s->blender);
}
int slot_set_blender(lua_State* L) {
    PoseJob* s = slot_self(L);
    PoseJobBlender* old = s->blender;
    if (lua_isnoneornil(L, 2)) {
        s->set_blender(nullptr);
        forget_slot_blender(L, old);
        return 0;
    }
    auto* b = static_cast<PoseJobBlender*>(LuaBinding::to_native(L, &g_pose_job_blender_class.descriptor, 2, nullptr));
    if (b == s->blender) {
        s->set_blender(b);
        return 0;
    }
    // The slot destroys its blender: it takes only a heap blender made by create that its script
    // value still owns, never one living inside a script value or one another slot holds. From
    // here the value refers to the slot's blender; its collection leaves it alone.
    if (!b->on_heap || !LuaBinding::take_owned(L, &g_pose_job_blender_class.descriptor, 2))
        luaL_argerror(L, 2, "a blender made with create expected");
    s->set_blender(b);
    forget_slot_blender(L, old);
    LuaBinding::keep_with_owner(L, 2, LuaBinding::kViewOwnerKey, 1);
    LuaBinding::set_handed_out(L, b, 2);
    return 0;
}
int slot_in_use(lua_State* L) {
    lua_pushboolean(L, slot_self(L)->in_use());
    return 1;
}
const LuaMethod kSlotMethods[] = {{"clear", slot_clear}, {"get_blender", slot_get_blender}, {"set_blender", slot_set_blender}};
const LuaProperty kSlotProperties[] = {{"in_use", slot_in_use, nullptr}};
LuaBoundClass* const kSlotPrerequisites[] = {&g_pose_job_blender_class};
const LuaClassSpec kSlotSpec{.name = "PoseJob",
                             .bound = &g_pose_job_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .methods = kSlotMethods,
                             .properties = kSlotProperties,
                             .prerequisites = kSlotPrerequisites};
LUA_REGISTER_CLASS(kSlotSpec);

// ---- JointMask ----
int mask_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(lua_self<JointMask>(L, g_joint_mask_class)->size()));
    return 1;
}
const LuaMethod kMaskMethods[] = {{kLuaClassSizeKey, mask_size}};
const LuaClassSpec kMaskSpec{.name = "JointMask", .bound = &g_joint_mask_class, .storage = kLuaStorageObject, .alignment = 8, .methods = kMaskMethods};
LUA_REGISTER_CLASS(kMaskSpec);

// ---- Settings ----
int get_scale_1(lua_State* L) {
    lua_pushnumber(L, KeyJointAdjustSettings::angle_scale_1);
    return 1;
}
int set_scale_1(lua_State* L) {
    KeyJointAdjustSettings::angle_scale_1 = static_cast<float>(luaL_checknumber(L, 1));
    return 0;
}
int get_scale_2(lua_State* L) {
    lua_pushnumber(L, KeyJointAdjustSettings::angle_scale_2);
    return 1;
}
int set_scale_2(lua_State* L) {
    KeyJointAdjustSettings::angle_scale_2 = static_cast<float>(luaL_checknumber(L, 1));
    return 0;
}
const LuaMethod kSettingsFunctions[] = {{"get_angle_scale_1", get_scale_1}, {"set_angle_scale_1", set_scale_1},
                                        {"get_angle_scale_2", get_scale_2}, {"set_angle_scale_2", set_scale_2}};
const LuaClassSpec kSettingsSpec{.name = "KeyJointAdjustSettings", .bound = nullptr, .module = "KeyJointAdjustSettings",
                                 .module_functions = kSettingsFunctions};
LUA_REGISTER_CLASS(kSettingsSpec);

}  // namespace
