#pragma once
// A slot that runs one asynchronous service call at a time, and the service it calls.
#include "script/binding/lua_class.h"
#include "script/binding/modules/input_sources.h"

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

extern LuaBoundClass g_pending_call_service_class;
extern LuaBoundClass g_pending_call_slot_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kPendingCallServiceSpec;
extern const LuaClassSpec kPendingCallSlotSpec;
