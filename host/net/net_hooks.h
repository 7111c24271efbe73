#pragma once
// Seams of host/net set by the test control face (host/testing/net_adapters.h). Engine code never
// touches them.
#include <cstdint>

#include "host/net/adapters.h"

namespace host::net_hooks {

// When set, get_adapters_info answers through this function instead of the operating system.
using AdapterQuery = uint32_t (*)(AdapterInfo* buffer, uint32_t* size_bytes);
extern AdapterQuery g_adapter_query;

}  // namespace host::net_hooks
