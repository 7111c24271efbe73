#pragma once
// A ticket that claims a worker of the job system for a script and waits for its submission.
#include <cstdint>

#include "script/binding/lua_class.h"

class JobSystem;
struct JobRecord;
struct JobWaitHandle;

struct ScriptJobTicket {
    int32_t worker_slot;  // 1-based; -1 when none is claimed
    int32_t zero;
    JobWaitHandle* wait_handle;
    JobSystem* system;  // of the claim, so a collected ticket can give its worker back
    JobRecord* jobs;    // the (empty) record array the submission runs

    // The first free worker (waiting for one that runs a submission); 0, nothing claimed, when
    // every worker is held by a claim that has not submitted.
    int32_t claim(JobSystem* s);
    void submit(JobSystem* s, const NameArg& job_name);
    void wait();
    // Waits for a running submission and gives back the handle, the array and an unused worker.
    void release();
};

// What a ticket needs of the job system, which stands above the binding core: the job system's
// module installs these at start-up. Without them a ticket's methods raise a script error that
// names the missing operation (reported once).
struct JobTicketOperations {
    // The job system at arg; a value of another class is a script type error naming its class.
    // `check_system` is for the calls that hand the workers work (refused while the script state
    // closes), `system_arg` for those that only wait for it.
    JobSystem* (*check_system)(lua_State* L, int arg);
    JobSystem* (*system_arg)(lua_State* L, int arg);
    // The first free worker as a slot from 1, its busy word taken; 0 when every worker is held by
    // a claim that has not submitted.
    int32_t (*claim_worker)(JobSystem* system);
    int32_t (*worker_count)(JobSystem* system);
    // Hands the claimed worker the record array (made on first use into *jobs; fatal when the heap
    // refuses) and starts it.
    JobWaitHandle* (*submit)(JobSystem* system, int32_t slot, JobRecord** jobs);
    // Returns once the submission has run, then gives its handle back.
    void (*wait)(JobSystem* system, JobWaitHandle* handle);
    // A claimed worker that ran nothing is free again.
    void (*free_worker)(JobSystem* system, int32_t slot);
    void (*free_jobs)(JobSystem* system, JobRecord* jobs);
};
extern JobTicketOperations g_job_ticket_operations;

extern LuaBoundClass g_script_job_ticket_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kScriptJobTicketSpec;
