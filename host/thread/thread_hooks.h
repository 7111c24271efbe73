#pragma once
// Seams that the test control face (host/testing/thread_control.h) sets. Engine code never
// touches them.
#include <atomic>
#include <cstdint>

namespace host::thread_hooks {
extern std::atomic<bool> g_virtual_clock;
extern std::atomic<int64_t> g_virtual_ticks;
extern std::atomic<int64_t> g_threads_created;
}  // namespace host::thread_hooks
