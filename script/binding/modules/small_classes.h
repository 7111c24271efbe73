#pragma once
// Small bound classes of one narrow purpose each: a slot that runs one asynchronous service call
// at a time, a ticket that claims a worker of the job system and waits for its submission, an
// interned-name value, a two-dimensional normal distribution, a triplet of two-float values with
// its kind, two small enumerations and a service whose methods accept their arguments and do
// nothing.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/modules/input_sources.h"
#include "script/binding/value_classes.h"

class JobSystem;
struct JobRecord;
struct JobWaitHandle;

// One asynchronous call of a service: polled until complete, then finished; cancelled when
// replaced or dropped.
class PendingCall {
public:
    virtual ~PendingCall() = default;
    virtual bool is_complete(float dt) = 0;
    virtual void finish() = 0;
    virtual void cancel() = 0;
};

class PendingCallService {
public:
    virtual ~PendingCallService() = default;
    virtual PendingCall* start(const InputSourceId& source, const NameArg& text) = 0;
};

struct PendingCallSlot {
    PendingCallService* service;
    PendingCall* pending;

    void start(const InputSourceId& source, const NameArg& text);
    bool poll(float dt);
    bool idle() const { return pending == nullptr; }
    void drop();  // cancels and deletes a pending call
};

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

struct NormalDistribution2D {
    float mean_y, deviation_y, mean_x, deviation_x;

    // Four steps of the generator: y from the first two, x from the last two.
    Float2ValueA sample(int32_t& state) const;
    float density(const Float2ValueA& p) const;
};
static_assert(sizeof(NormalDistribution2D) == 16);

struct Triplet2 {
    int32_t kind;
    Float2ValueA a, b, c;
};
static_assert(sizeof(Triplet2) == 28);

// Pushes a name as a ScriptName value (nil for null); the value holds its own reference.
int push_script_name(lua_State* L, NameHandle* name);

extern LuaBoundClass g_pending_call_service_class;
extern LuaBoundClass g_pending_call_slot_class;
extern LuaBoundClass g_script_job_ticket_class;
extern LuaBoundClass g_script_name_class;
extern LuaBoundClass g_normal_distribution_2d_class;
extern LuaBoundClass g_triplet_kind_class;
extern LuaBoundClass g_triplet2_class;
extern LuaBoundClass g_option_enum3_class;
extern LuaBoundClass g_option_enum2_class;
extern LuaBoundClass g_inactive_service_class;
