#include "script/binding/modules/script_job_ticket.h"

#include <new>

#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "script/binding/fatal_error.h"


int32_t ScriptJobTicket::claim(JobSystem* s) {
    worker_slot = JobSystem::claim_worker(s->group);  // fatal when all are busy
    system = s;
    return worker_slot;
}

namespace {
constexpr int32_t kTicketTag = 0;
}

void ScriptJobTicket::submit(JobSystem* s, const NameArg& job_name) {
    (void)job_name;
    if (worker_slot < 1 || s != system) return;  // nothing claimed on this system
    if (!jobs) jobs = s->allocate_jobs(0, 1);
    if (!jobs) fatal_error("job records: out of memory");
    JobSystem::set_worker_jobs(s->group, jobs, worker_slot);
    wait_handle = JobSystem::submit(s->group, worker_slot, JobCompletion{&kTicketTag, 0});
    worker_slot = -1;
}

void ScriptJobTicket::wait() {
    if (!wait_handle) return;
    system->wait(wait_handle);
    system->release_wait(wait_handle);
    wait_handle = nullptr;
}

void ScriptJobTicket::release() {
    wait();
    if (worker_slot >= 1 && system) {
        // A claimed worker that never ran anything is free again.
        system->group->busy[worker_slot - 1].value.store(0, std::memory_order_release);
        worker_slot = -1;
    }
    if (jobs && system) system->free_jobs(jobs);
    jobs = nullptr;
}

namespace {

ScriptJobTicket* ticket_self(lua_State* L) { return lua_self<ScriptJobTicket>(L, g_script_job_ticket_class); }
JobSystem* check_system(lua_State* L, int arg) {
    return static_cast<JobSystem*>(LuaBinding::to_native(L, &g_job_system_class.descriptor, arg, nullptr));
}
void construct_ticket(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) ScriptJobTicket{-1, 0, nullptr, nullptr, nullptr};
}
void destruct_ticket(LuaClassDescriptor*, void* object) { static_cast<ScriptJobTicket*>(object)->release(); }
int ticket_claim(lua_State* L) {
    ScriptJobTicket* t = ticket_self(L);
    JobSystem* s = check_system(L, 2);
    if (t->worker_slot >= 1 || t->wait_handle) luaL_argerror(L, 1, "the ticket already holds a worker");
    lua_pushinteger(L, t->claim(s));
    return 1;
}
int ticket_submit(lua_State* L) {
    ScriptJobTicket* t = ticket_self(L);
    JobSystem* s = check_system(L, 2);
    NameArg name = LuaBinding::check_name_arg(L, 3);
    if (t->worker_slot < 1 || s != t->system) luaL_argerror(L, 2, "no worker of this job system is claimed");
    if (t->wait_handle) t->wait();
    t->submit(s, name);
    return 0;
}
int ticket_wait(lua_State* L) {
    ScriptJobTicket* t = ticket_self(L);
    check_system(L, 2);
    t->wait();
    return 0;
}
int ticket_slot(lua_State* L) {
    lua_pushinteger(L, ticket_self(L)->worker_slot);
    return 1;
}

const LuaMethod kTicketMethods[] = {{"claim", ticket_claim}, {"submit", ticket_submit}, {"wait", ticket_wait}};
const LuaProperty kTicketProperties[] = {{"worker_slot", ticket_slot, nullptr}};
LuaBoundClass* const kTicketPrerequisites[] = {&g_job_system_class};

}  // namespace

constinit const LuaClassSpec kScriptJobTicketSpec{.name = "ScriptJobTicket", .bound = &g_script_job_ticket_class,
                                                  .size_of = lua_size_of<ScriptJobTicket>,
                                                  .construct = construct_ticket, .destruct = destruct_ticket,
                                                  .methods = kTicketMethods, .properties = kTicketProperties,
                                                  .prerequisites = kTicketPrerequisites};
