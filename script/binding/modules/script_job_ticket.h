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

    // The first free worker; fatal when every worker is busy.
    int32_t claim(JobSystem* s);
    void submit(JobSystem* s, const NameArg& job_name);
    void wait();
    // Waits for a running submission and gives back the handle, the array and an unused worker.
    void release();
};

extern LuaBoundClass g_script_job_ticket_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kScriptJobTicketSpec;
