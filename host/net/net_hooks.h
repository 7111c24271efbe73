#pragma once
// Seams of host/net set by the test control face (host/testing/net_adapters.h). Engine code never
// touches them.
#include <cstdint>

#include "host/net/adapters.h"

namespace host::net_hooks {

// When set, get_adapters_info answers through this function instead of the operating system.
using AdapterQuery = uint32_t (*)(AdapterInfo* buffer, uint32_t* size_bytes);
extern AdapterQuery g_adapter_query;

// When set, socket_startup answers through this function (its code and granted version) instead of
// the system; the start-up count still follows the answers that succeed.
using StartupAnswer = uint32_t (*)(uint16_t requested_version, uint16_t* granted_version);
extern StartupAnswer g_startup_answer;
// Start-ups not yet matched by a clean-up.
int32_t live_startups();

}  // namespace host::net_hooks
