#include "host/testing/os_faults.h"

#include <cstdio>

#include "host/os/os_hooks.h"

namespace host::testing {

void set_file_faults(const FileFaults& f) {
    os_hooks::FileFaultPlan plan{};
    std::snprintf(plan.match, sizeof plan.match, "%s", f.match ? f.match : "");
    plan.fail_open_write = f.fail_open_write;
    plan.fail_open_read = f.fail_open_read;
    plan.open_error = f.open_error;
    plan.write_limit = f.write_limit;
    plan.write_limit_errors = f.write_limit_errors ? 1 : 0;
    plan.stall_after = f.stall_after;
    plan.fail_move = f.fail_move ? 1 : 0;
    plan.read_limit = f.read_limit;
    os_hooks::set_plan(plan);
}

void reset_file_faults() { set_file_faults(FileFaults{}); }

}  // namespace host::testing
