// The script view of a scheduled job record.
#include "game/state/jobs/job_record.h"
#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"

// Lets a script poll a scheduled job through one method, done, which hands the record to
// JobSystem::job_done and returns its answer as a boolean.
LuaBoundClass g_task_record_class;

namespace {
int task_done(lua_State* L) {
    lua_pushboolean(L, JobSystem::job_done(lua_self<JobRecord>(L, g_task_record_class)));
    return 1;
}
constexpr LuaMethod kTaskMethods[] = {{"done", task_done}};
// Neither construct nor destruct is given here.
const LuaClassSpec kTaskSpec{.name = "TaskRecord", .bound = &g_task_record_class, .storage = kLuaStorageObject,
                             .alignment = 8, .methods = kTaskMethods};
LUA_REGISTER_CLASS(kTaskSpec);
}  // namespace
