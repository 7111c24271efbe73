#pragma once
// The state of a file request that a script object owns: the request, its 64-bit result and the
// owner's state word (1 pending, 2 failed, 3 succeeded, 4 dropped).
#include <cstdint>

#include "platform/files/async_operation.h"

struct ScriptFileRequest {
    static constexpr uint64_t kDroppedResult = 0x100002;  // as a file that cannot be opened

    AsyncOperation* request;  // owned
    uint64_t result;
    int32_t state;

    // One step: true when the request is no longer pending (its outcome is in result and state;
    // the request is released); false while it runs.
    bool step();
    // Releases the request unconditionally: the failure result and state 4.
    void drop();
};
