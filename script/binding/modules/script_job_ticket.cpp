/*
 * Lets a script reserve a job system worker, start its submission and wait for it, reaching the
 * job system only through the table g_job_ticket_operations. A ticket goes from idle (slot -1, no
 * handle) to claimed (slot 1 or above), then submitted (slot -1 again, handle set), and a wait
 * makes it idle. The claim comes first because it records the system that the later steps use. The
 * script functions raise the errors, while submit and wait on the struct just return when there is
 * nothing to do.
 */
#include "script/binding/modules/script_job_ticket.h"

#include <new>

#include "script/binding/engine_services.h"

// Constant initialisation sets the pointers to null before any dynamic initialiser runs, so
// operations installed during start-up are not overwritten.
constinit JobTicketOperations g_job_ticket_operations{};

namespace {
bool operations_installed() {
    if (g_job_ticket_operations.claim_worker) return true;
    engine_report_missing_operation("job ticket operations", "ScriptJobTicket");
    return false;
}
}  // namespace

// A ticket holds a worker, a handle or an array only after a claim through the operations, so
// only the claim checks that they are there.
int32_t ScriptJobTicket::claim(JobSystem* s) {
    if (!operations_installed()) return -1;
    // Overwrites the slot, so the ticket must not hold a worker already; ticket_claim checks that.
    worker_slot = g_job_ticket_operations.claim_worker(s);
    if (worker_slot == 0) {
        worker_slot = -1;
        return 0;
    }
    system = s;
    return worker_slot;
}

void ScriptJobTicket::submit(JobSystem* s, const NameArg& job_name) {
    (void)job_name;
    if (worker_slot < 1 || s != system) return;  // nothing claimed on this system
    wait_handle = g_job_ticket_operations.submit(s, worker_slot, &jobs);
    // The submission has the worker now; a slot kept here would make release free a worker that is
    // in use.
    worker_slot = -1;
}

void ScriptJobTicket::wait() {
    if (!wait_handle) return;
    g_job_ticket_operations.wait(system, wait_handle);
    wait_handle = nullptr;
}

void ScriptJobTicket::release() {
    // The wait has to precede free_jobs, since a running submission may still use the array.
    wait();
    if (worker_slot >= 1 && system) {
        g_job_ticket_operations.free_worker(system, worker_slot);
        worker_slot = -1;
    }
    if (jobs && system) g_job_ticket_operations.free_jobs(system, jobs);
    jobs = nullptr;
}

namespace {

ScriptJobTicket* ticket_self(lua_State* L) { return lua_self<ScriptJobTicket>(L, g_script_job_ticket_class); }
JobSystem* check_system(lua_State* L, int arg, bool hands_work = true) {
    if (!operations_installed()) luaL_error(L, "ScriptJobTicket: the job system's operations are not installed");
    return (hands_work ? g_job_ticket_operations.check_system : g_job_ticket_operations.system_arg)(L, arg);
}
void construct_ticket(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) ScriptJobTicket{-1, 0, nullptr, nullptr, nullptr};
}
void destruct_ticket(LuaClassDescriptor*, void* object) { static_cast<ScriptJobTicket*>(object)->release(); }
int ticket_claim(lua_State* L) {
    ScriptJobTicket* t = ticket_self(L);
    JobSystem* s = check_system(L, 2);
    // After a submit the slot is -1 but the handle is set, so both are tested: a script has to
    // wait before it claims again.
    if (t->worker_slot >= 1 || t->wait_handle) luaL_argerror(L, 1, "the ticket already holds a worker");
    const int32_t slot = t->claim(s);
    if (slot == 0)
        return luaL_error(L, "ScriptJobTicket: every worker of the job system (%d) is held by a claim that has not "
                          "submitted; submit or drop a held ticket first",
                          static_cast<int>(g_job_ticket_operations.worker_count(s)));
    lua_pushinteger(L, slot);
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
    // Only checks the argument; the wait itself uses the system recorded by the claim.
    check_system(L, 2, false);
    t->wait();
    return 0;
}
int ticket_slot(lua_State* L) {
    lua_pushinteger(L, ticket_self(L)->worker_slot);
    return 1;
}

const LuaMethod kTicketMethods[] = {{"claim", ticket_claim}, {"submit", ticket_submit}, {"wait", ticket_wait}};
const LuaProperty kTicketProperties[] = {{"worker_slot", ticket_slot, nullptr}};

}  // namespace

constinit const LuaClassSpec kScriptJobTicketSpec{.name = "ScriptJobTicket", .bound = &g_script_job_ticket_class,
                                                  .size_of = lua_size_of<ScriptJobTicket>,
                                                  .construct = construct_ticket, .destruct = destruct_ticket,
                                                  .methods = kTicketMethods, .properties = kTicketProperties};
