#pragma once
// Internals of the service library stand-in shared with its control face.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/service/service_library.h"

namespace host::service {

struct ServiceRecord {
    std::mutex lock;
    std::vector<std::string> calls;
    AllocateFn allocate = nullptr;
    FreeFn free = nullptr;
    bool initialized = false;
    bool started = false;
    uint16_t number = 0;
    uint32_t state = 0;
    std::string name;
    std::map<int32_t, EventHandler> handlers;
    int32_t fail_initialize = 0;
    int32_t fail_start = 0;
};

ServiceRecord& record();

}  // namespace host::service
