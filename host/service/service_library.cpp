/*
 * Logs each call into one process-wide record and answers with the failure codes scripted there.
 * Entry points log under the record's lock before any check, so refused calls show up too.
 */
#include "host/service/service_library.h"

#include "host/service/service_hooks.h"

namespace host::service {

ServiceRecord& record() {
    static ServiceRecord r;
    return r;
}

int32_t initialize(AllocateFn allocate, FreeFn free) {
    ServiceRecord& r = record();
    std::lock_guard g(r.lock);
    r.calls.push_back("initialize");
    r.allocate = allocate;
    r.free = free;
    if (r.fail_initialize) return r.fail_initialize;
    r.initialized = true;
    return 0;
}

int32_t start(uint16_t number, const StartParams& params) {
    ServiceRecord& r = record();
    std::lock_guard g(r.lock);
    r.calls.push_back("start");
    r.number = number;
    r.state = params.state;
    r.name = params.name ? params.name : "";
    // The arguments are stored before this check, so a start refused with -1 still shows what it
    // was given.
    if (!r.initialized) return -1;
    if (r.fail_start) return r.fail_start;
    r.started = true;
    return 0;
}

void set_event_handler(int32_t event, EventHandler handler) {
    ServiceRecord& r = record();
    std::lock_guard g(r.lock);
    r.calls.push_back("handler");
    if (handler) r.handlers[event] = handler;
    else r.handlers.erase(event);
}

void shutdown() {
    ServiceRecord& r = record();
    std::lock_guard g(r.lock);
    r.calls.push_back("shutdown");
    // The call log, number and name stay in the record and can be read after shutdown.
    r.initialized = r.started = false;
    r.handlers.clear();
}

}  // namespace host::service
