#pragma once
// Control face of host/os for tests: a fixed wall clock.
#include <cstdint>

namespace host::testing {

// file_time_now (and every local or UTC "now") answers this file time until reset_clock().
void set_clock(int64_t file_time);
void reset_clock();

}  // namespace host::testing
