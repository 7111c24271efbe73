/*
 * Both calls set one hook; a file time of 0 means no fixed clock.
 */
#include "host/testing/clock_control.h"

#include "host/os/os_hooks.h"

namespace host::testing {

void set_clock(int64_t file_time) { os_hooks::set_fixed_file_time(file_time); }
void reset_clock() { os_hooks::set_fixed_file_time(0); }

}  // namespace host::testing
