// The job system as a script class: scripts hand it to the job producers; `JobSystem.engine()`
// gives the engine-wide one.
#include "game/state/jobs/job_system_script.h"

LuaBoundClass g_job_system_class;

namespace {

int engine_system(lua_State* L) { return LuaBinding::push_object(L, &g_job_system_class.descriptor, engine_job_system()); }
int worker_count(lua_State* L) {
    lua_pushinteger(L, lua_self<JobSystem>(L, g_job_system_class)->group->worker_count);
    return 1;
}

const LuaMethod kSystemMethods[] = {{"engine", engine_system}};
const LuaProperty kSystemProperties[] = {{"worker_count", worker_count, nullptr}};

const LuaClassSpec kSystemSpec{.name = "JobSystem",
                               .bound = &g_job_system_class,
                               .storage = kLuaStorageObject,
                               .methods = kSystemMethods,
                               .properties = kSystemProperties};
LUA_REGISTER_CLASS(kSystemSpec);

}  // namespace
