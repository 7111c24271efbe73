#pragma once
// Control face of the service library stand-in: the calls it received and scripted failures.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/service/service_library.h"

namespace host::testing {

struct ServiceLibraryState {
    std::vector<std::string> calls;  // "initialize", "start", "handler", "shutdown" in order
    bool initialized;
    bool started;
    bool allocators_given;
    uint16_t number;
    uint32_t state;
    std::string name;
    std::map<int32_t, service::EventHandler> handlers;
};

void service_library_reset();
// The next initialise or start returns this code (0: succeed).
void service_library_fail_initialize(int32_t code);
void service_library_fail_start(int32_t code);
ServiceLibraryState service_library_state();

}  // namespace host::testing
