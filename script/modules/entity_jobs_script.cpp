// Script classes of the entity jobs: JobList, JobRecord (a second name of TaskRecord), AimJob,
// PlacementJob and GroundMarkerJob.
#include <cstring>
#include <new>

#include "anim/model_object.h"
#include "game/state/jobs/job_list.h"
#include "game/state/jobs/job_system_script.h"
#include "render/pose.h"
#include "scene/entity_object.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table_script.h"
#include "script/modules/entity_jobs.h"
#include "script/modules/object_transform.h"

extern LuaBoundClass g_pose_class;

LuaBoundClass g_job_list_class;
LuaBoundClass g_aim_job_class;
LuaBoundClass g_placement_job_class;
LuaBoundClass g_ground_marker_job_class;

namespace {

JobList* list_arg(lua_State* L, int arg) { return static_cast<JobList*>(LuaBinding::to_native(L, &g_job_list_class.descriptor, arg, nullptr)); }
EntityObject* entity_arg(lua_State* L, int arg) {
    return static_cast<EntityObject*>(LuaBinding::to_native(L, &g_entity_object_class.descriptor, arg, nullptr));
}
// What a job reads through a pointer it keeps lives while the job holds it: the job keeps the
// argument under a key of its own until the next attach or release.
constexpr int32_t kKeptInputKey = LuaBinding::kOwnKeys;
void keep_input(lua_State* L, int arg) { LuaBinding::keep_with_owner(L, 1, kKeptInputKey, arg); }
void drop_input(lua_State* L) {
    lua_pushnil(L);
    LuaBinding::keep_with_owner(L, 1, kKeptInputKey, lua_gettop(L));
    lua_pop(L, 1);
}
void vec4_arg(lua_State* L, int arg, float* out) {
    g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, arg, out);
}
int touch(lua_State*) { return 0; }
int push_record(lua_State* L, JobRecord* r) { return LuaBinding::push_object(L, &g_task_record_class.descriptor, r); }

// ---- AimJob ----
AimJob* aim_self(lua_State* L) { return lua_self<AimJob>(L, g_aim_job_class); }
int aim_job(lua_State* L) { return push_record(L, aim_self(L)->record); }
int aim_attach(lua_State* L) {
    AimJob* j = aim_self(L);
    JobList* list = list_arg(L, 2);
    EntityObject* e = entity_arg(L, 3);
    // The target is a position: the job reads its four floats.
    const void* target = LuaBinding::to_native(L, &g_float4_value_class.descriptor, 4, nullptr);
    j->attach(list, e, target);
    if (j->record) keep_input(L, 4);
    else drop_input(L);
    return 0;
}
int aim_release(lua_State* L) {
    aim_self(L)->release();
    drop_input(L);
    return 0;
}
int aim_set_params(lua_State* L) {
    AimJob* j = aim_self(L);
    float v[4], o[4], p[4];
    const float a = static_cast<float>(luaL_checknumber(L, 2)), b = static_cast<float>(luaL_checknumber(L, 3)),
                c = static_cast<float>(luaL_checknumber(L, 4));
    vec4_arg(L, 5, v);
    vec4_arg(L, 6, o);
    vec4_arg(L, 7, p);
    j->set_params(a, b, c, v, o, p);
    return 0;
}
void construct_aim(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) AimJob(); }
void destruct_aim(LuaClassDescriptor*, void* object) { static_cast<AimJob*>(object)->release(); }

// ---- PlacementJob ----
PlacementJob* place_self(lua_State* L) { return lua_self<PlacementJob>(L, g_placement_job_class); }
int place_job(lua_State* L) { return push_record(L, place_self(L)->record); }
int place_attach(lua_State* L) {
    PlacementJob* j = place_self(L);
    JobList* list = list_arg(L, 2);
    EntityObject* e = entity_arg(L, 3);
    // The job reads the whole block of a table: only a ComponentTable value is one.
    ComponentTable* table = check_table_of(L, 4, &g_component_table_class.descriptor);
    // The extra object holds the query the job calls; no bound class is one, so a script gives
    // none (nil) and the job places nothing.
    if (!lua_isnoneornil(L, 5)) {
        const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 5);
        luaL_argerror(L, 5, lua_pushfstring(L, "PlacementExtra expected (no script value is one: pass nil), got %s",
                                            d && d->registered_name ? d->registered_name : luaL_typename(L, 5)));
    }
    j->attach(list, e, table, nullptr);
    if (j->record) keep_input(L, 4);
    else drop_input(L);
    return 0;
}
int place_release(lua_State* L) {
    place_self(L)->release();
    drop_input(L);
    return 0;
}
// (vector, [target entity index], joint name, p, q, r)
int place_set_params(lua_State* L) {
    PlacementJob* j = place_self(L);
    float v[4];
    vec4_arg(L, 2, v);
    int arg = 3;
    int32_t target = -1;
    if (lua_type(L, 3) == LUA_TNUMBER) {
        // Any integer; the job keeps those outside 0 to 127 as no entity, 2^32 too (it was entity 0).
        target = lua_check_int32_saturated(L, 3);
        arg = 4;
    } else if (lua_isnil(L, 3)) {
        arg = 4;
    }
    const char* name = luaL_optstring(L, arg, "");
    j->set_params(v, target, name, static_cast<float>(luaL_checknumber(L, arg + 1)), static_cast<float>(luaL_checknumber(L, arg + 2)),
                  static_cast<float>(luaL_checknumber(L, arg + 3)));
    return 0;
}
void construct_place(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) PlacementJob(); }
void destruct_place(LuaClassDescriptor*, void* object) {
    auto* j = static_cast<PlacementJob*>(object);
    j->release();
    j->~PlacementJob();
}

// ---- GroundMarkerJob ----
GroundMarkerJob* marker_self(lua_State* L) { return lua_self<GroundMarkerJob>(L, g_ground_marker_job_class); }
int marker_job(lua_State* L) { return push_record(L, marker_self(L)->record); }
int marker_attach(lua_State* L) {
    GroundMarkerJob* j = marker_self(L);
    JobList* list = list_arg(L, 2);
    EntityObject* e = entity_arg(L, 3);
    auto* pose = static_cast<Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, 4, nullptr));
    j->produce(list, e, pose);
    return 0;
}
int marker_release(lua_State* L) {
    marker_self(L)->release();
    return 0;
}
void construct_marker(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) GroundMarkerJob(); }
void destruct_marker(LuaClassDescriptor*, void* object) { static_cast<GroundMarkerJob*>(object)->release(); }

// ---- JobList ----
int list_live(lua_State* L) {
    lua_pushinteger(L, lua_self<JobList>(L, g_job_list_class)->live());
    return 1;
}

const LuaMethod kAimMethods[] = {{"job", aim_job}, {"attach", aim_attach}, {"touch", touch}, {"release", aim_release},
                                 {"set_params", aim_set_params}};
const LuaMethod kPlaceMethods[] = {{"job", place_job}, {"attach", place_attach}, {"touch", touch}, {"release", place_release},
                                   {"set_params", place_set_params}};
const LuaMethod kMarkerMethods[] = {{"job", marker_job}, {"attach", marker_attach}, {"release", marker_release}};
const LuaProperty kListProperties[] = {{"live", list_live, nullptr}};
LuaBoundClass* const kJobPrerequisites[] = {&g_job_list_class, &g_task_record_class, &g_entity_object_class, &g_pose_class,
                                            &g_float4_value_class, &g_component_table_class};

// The jobs' records are the job system's task records: JobRecord is a second name of that class.
const LuaClassSpec kRecordSpec{.name = "JobRecord", .bound = &g_task_record_class, .storage = kLuaStorageObject,
                               .shared = true};
// Job lists belong to engine code (they must outlive the jobs that hold their records): scripts
// cannot make them, and nothing in the running engine makes one for a script or hands one over.
const LuaClassSpec kListSpec{.name = "JobList", .bound = &g_job_list_class, .storage = kLuaStorageObject, .alignment = 8,
                             .properties = kListProperties};
const LuaClassSpec kAimSpec{.name = "AimJob",
                            .bound = &g_aim_job_class,
                            .storage = kLuaStorageObject,
                            .alignment = 16,
                            .size_of = lua_size_of<AimJob>,
                            .construct = construct_aim,
                            .destruct = destruct_aim,
                            .methods = kAimMethods,
                            .prerequisites = kJobPrerequisites};
const LuaClassSpec kPlaceSpec{.name = "PlacementJob",
                              .bound = &g_placement_job_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<PlacementJob>,
                              .construct = construct_place,
                              .destruct = destruct_place,
                              .methods = kPlaceMethods,
                              .prerequisites = kJobPrerequisites};
const LuaClassSpec kMarkerSpec{.name = "GroundMarkerJob",
                               .bound = &g_ground_marker_job_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<GroundMarkerJob>,
                               .construct = construct_marker,
                               .destruct = destruct_marker,
                               .methods = kMarkerMethods,
                               .prerequisites = kJobPrerequisites};
LUA_REGISTER_CLASS(kRecordSpec);
LUA_REGISTER_CLASS(kListSpec);
LUA_REGISTER_CLASS(kAimSpec);
LUA_REGISTER_CLASS(kPlaceSpec);
LUA_REGISTER_CLASS(kMarkerSpec);

}  // namespace
