// The job system as a script class: scripts hand it to the job producers; `JobSystem.engine()`
// gives the engine-wide one.
#include "game/state/jobs/job_system_script.h"

#include <atomic>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/modules/script_job_ticket.h"

LuaBoundClass g_job_system_class;

void lua_refuse_job_system_while_closing(lua_State* L, int arg) {
    luaL_argerror(L, arg, "the job system takes no work while the script state closes");
    __builtin_unreachable();
}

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

// The job system's side of the binding core's job tickets.
constexpr int32_t kTicketTag = 0;
JobWaitHandle* submit_ticket(JobSystem* s, int32_t slot, JobRecord** jobs) {
    if (!*jobs) *jobs = s->allocate_jobs(0, 1);
    // Records that cannot be had fail the submit; the ticket keeps its claimed worker (its release
    // gives it back), so a later submit may still run.
    if (!*jobs) throw std::bad_alloc();
    JobSystem::set_worker_jobs(s->group, *jobs, slot);
    return JobSystem::submit(s->group, slot, JobCompletion{&kTicketTag, 0});
}
[[maybe_unused]] const bool s_ticket_operations =
    (g_job_ticket_operations = JobTicketOperations{
         .check_system = lua_check_job_system,
         .system_arg = lua_job_system_arg,
         .claim_worker = [](JobSystem* s) { return JobSystem::claim_worker(s->group); },
         .worker_count = [](JobSystem* s) { return s->group->worker_count; },
         .submit = submit_ticket,
         .wait =
             [](JobSystem* s, JobWaitHandle* handle) {
                 s->wait(handle);
                 s->release_wait(handle);
             },
         .free_worker = [](JobSystem* s, int32_t slot) { JobSystem::unclaim_worker(s->group, slot); },
         .free_jobs = [](JobSystem* s, JobRecord* jobs) { s->free_jobs(jobs); }},
     true);

}  // namespace
