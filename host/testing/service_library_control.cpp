#include "host/testing/service_library_control.h"

#include "host/service/service_hooks.h"

namespace host::testing {

void service_library_reset() {
    service::ServiceRecord& r = service::record();
    std::lock_guard g(r.lock);
    r.calls.clear();
    r.allocate = nullptr;
    r.free = nullptr;
    r.initialized = r.started = false;
    r.number = 0;
    r.state = 0;
    r.name.clear();
    r.handlers.clear();
    r.fail_initialize = r.fail_start = 0;
}

void service_library_fail_initialize(int32_t code) {
    std::lock_guard g(service::record().lock);
    service::record().fail_initialize = code;
}

void service_library_fail_start(int32_t code) {
    std::lock_guard g(service::record().lock);
    service::record().fail_start = code;
}

ServiceLibraryState service_library_state() {
    service::ServiceRecord& r = service::record();
    std::lock_guard g(r.lock);
    return {r.calls, r.initialized, r.started, r.allocate && r.free, r.number, r.state, r.name, r.handlers};
}

}  // namespace host::testing
