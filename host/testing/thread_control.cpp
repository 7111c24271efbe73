#include "host/testing/thread_control.h"

#include "host/thread/thread_hooks.h"

namespace host::testing {

void use_virtual_clock(int64_t ticks) {
    thread_hooks::g_virtual_ticks.store(ticks);
    thread_hooks::g_virtual_clock.store(true);
}
void advance_virtual_clock(int64_t ticks) { thread_hooks::g_virtual_ticks.fetch_add(ticks); }
void set_virtual_clock(int64_t ticks) { thread_hooks::g_virtual_ticks.store(ticks); }
void use_real_clock() { thread_hooks::g_virtual_clock.store(false); }
int64_t threads_created() { return thread_hooks::g_threads_created.load(); }

}  // namespace host::testing
