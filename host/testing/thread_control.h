#pragma once
// Control face of host/thread for tests: a virtual performance counter and thread counts.
#include <cstdint>

namespace host::testing {

// Replaces the performance counter by a virtual clock starting at `ticks` (100 ns units).
void use_virtual_clock(int64_t ticks = 0);
void advance_virtual_clock(int64_t ticks);
void set_virtual_clock(int64_t ticks);
// Back to CLOCK_MONOTONIC.
void use_real_clock();
// Threads created by thread_create since the process began.
int64_t threads_created();

}  // namespace host::testing
