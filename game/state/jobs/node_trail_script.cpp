// Script classes of the node trails: NodeTrail (a trail with its reposition request),
// NodeTrailStats (the contact totals, read-only) and NodeTrailJobs (the owner of the jobs).
#include <new>

#include "game/state/jobs/job_system_script.h"
#include "game/state/jobs/node_trail.h"
#include "script/binding/job_holds.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"

// Binds the trail and contact records, and the object that owns their jobs, to Lua. Methods fetch
// their C++ object through lua_self and act on it in place, so no state is kept on the script
// side. A script sets the tables and params of the jobs object, calls dispatch with a list, a step
// and a job system, and waits before it reads results. The reposition calls only set flags, which
// a later run takes up.
LuaBoundClass g_node_trail_class;
LuaBoundClass g_node_trail_stats_class;

namespace {

int trail_reposition(lua_State* L) {
    // The kernel clears this when it runs, so several calls before one run amount to a single
    // request.
    lua_self<NodeTrail>(L, g_node_trail_class)->reposition = 1;
    return 0;
}
int trail_reposition_pending(lua_State* L) {
    // Also true for a newly made trail, because make_default sets the request.
    lua_pushboolean(L, lua_self<NodeTrail>(L, g_node_trail_class)->reposition != 0);
    return 1;
}
// A zero-filled trail would carry no request, and its first run would not put the points on their
// joints; make_default sees to that.
void construct_trail(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) NodeTrail(NodeTrail::make_default());
}
void default_trail(uintptr_t, void* object) { new (object) NodeTrail(NodeTrail::make_default()); }

const char* const kTotalNames[9] = {"total_0", "total_1", "total_2", "total_3", "total_4",
                                    "total_5", "total_6", "total_7", "total_8"};
void stats_members(LuaClassBuilder& b) {
    // The name index is the array index: total_3 lies at 72 + 4 * 3 = 84, and total_8 ends at 108,
    // where reset begins. The bound must match the length of both arrays.
    for (int k = 0; k < 9; ++k)
        b.add_float_field_readonly(kTotalNames[k], static_cast<int32_t>(offsetof(NodeTrailStats, totals) + 4 * k));
}

const LuaMethod kTrailMethods[] = {{"reposition", lua_writes<trail_reposition>}};
const LuaProperty kTrailProperties[] = {{"reposition_pending", trail_reposition_pending, nullptr}};

const LuaClassSpec kTrailSpec = lua_value_class<NodeTrail>(
    {.name = "NodeTrail",
     .bound = &g_node_trail_class,
     .alignment = 16,
     .construct = construct_trail,
     .init_default = default_trail,
     .methods = kTrailMethods,
     .properties = kTrailProperties});
// Only the totals get script names; the ground points and the reset byte are not reachable as
// members.
const LuaClassSpec kStatsSpec = lua_constructible_value_class<NodeTrailStats>(
    {.name = "NodeTrailStats",
     .bound = &g_node_trail_stats_class,
     .alignment = 16,
     .members = stats_members});

LUA_REGISTER_CLASS(kTrailSpec);
LUA_REGISTER_CLASS(kStatsSpec);

}  // namespace

// ---- NodeTrailJobs ------------------------------------------------------------------------------

extern LuaBoundClass g_node_trail_params_class;
extern LuaBoundClass g_node_index_set_class;
extern LuaBoundClass g_model_link_class;

LuaBoundClass g_node_trail_jobs_class;

namespace {

NodeTrailJobs* jobs_self(lua_State* L) { return lua_self<NodeTrailJobs>(L, g_node_trail_jobs_class); }
const EntityList* check_list(lua_State* L, int arg) {
    return static_cast<const EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, arg, nullptr));
}

// Optional before dispatch, which builds for itself. The bool result is not handed to the script.
int jobs_build(lua_State* L) {
    NodeTrailJobs* jobs = jobs_self(L);
    jobs->build(lua_check_job_system(L, 2), *check_list(L, 3));
    return 0;
}
int jobs_dispatch(lua_State* L) {
    NodeTrailJobs* jobs = jobs_self(L);
    const EntityList* list = check_list(L, 2);
    // Read before dispatch is entered, so a step that is not a number raises its Lua error with
    // nothing submitted.
    const float step = static_cast<float>(luaL_checknumber(L, 3));
    jobs->dispatch(*list, step, lua_check_job_system(L, 4));
    // Reached for an empty list too, where dispatch has returned without submitting anything.
    refuse_job_dispatch(L, 1, jobs->producer);
    return 0;
}
// Blocks the calling script. The jobs write the stats and trail records, so reading those after a
// dispatch needs this first.
int jobs_wait(lua_State* L) {
    jobs_self(L)->wait();
    return 0;
}
// Touches the owner alone, not the trails, so a submission already running is unaffected.
int jobs_reposition_all(lua_State* L) {
    jobs_self(L)->request_reposition_all();
    return 0;
}
int jobs_release(lua_State* L) {
    jobs_self(L)->release();
    return 0;
}

// The C++ fields all share the type ComponentTable*, so the class given as template argument is
// what ties a table to its record type. It must agree with the record the kernel expects at that
// input.
void jobs_members(LuaClassBuilder& b) {
    b.add_value_field<g_node_trail_params_class>("params", offsetof(NodeTrailJobs, params));
    add_table_member<g_node_trail_stats_class>(b, "stats_table", offsetof(NodeTrailJobs, stats_table));
    add_table_member<g_node_index_set_class>(b, "node_table", offsetof(NodeTrailJobs, node_table));
    add_table_member<g_node_trail_class>(b, "trail_table", offsetof(NodeTrailJobs, trail_table));
    add_table_member<g_model_link_class>(b, "pose_table", offsetof(NodeTrailJobs, pose_table));
}
void construct_jobs(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) NodeTrailJobs(); }

const LuaMethod kJobsMethods[] = {{"build", jobs_build},
                                  {"dispatch", jobs_dispatch},
                                  {"wait", jobs_wait},
                                  {"reposition_all", jobs_reposition_all},
                                  {"release", jobs_release}};
// Three of these type the members and two type the arguments of build and dispatch.
LuaBoundClass* const kJobsPrerequisites[] = {&g_node_trail_params_class, &g_node_index_set_class, &g_model_link_class,
                                             &g_entity_list_class, &g_job_system_class};

// NodeTrailJobs cannot be copied, so it is bound with object storage instead of as a value class.
const LuaClassSpec kJobsSpec{.name = "NodeTrailJobs",
                             .bound = &g_node_trail_jobs_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<NodeTrailJobs>,
                             .construct = construct_jobs,
                             .destruct = lua_destruct<NodeTrailJobs>,
                             .methods = kJobsMethods,
                             .members = jobs_members,
                             .prerequisites = kJobsPrerequisites};
LUA_REGISTER_CLASS(kJobsSpec);

}  // namespace
