/*
 * Overwrites the process-wide atomic nation id with the given value.
 */
#include "host/testing/geo_control.h"

#include <atomic>

namespace host::geo_hooks {
extern std::atomic<int32_t> g_nation_id;
}

void host::testing::set_user_nation_id(int32_t id) { host::geo_hooks::g_nation_id.store(id); }
