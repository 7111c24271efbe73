#include "host/testing/page_faults.h"

#include "host/os/os_hooks.h"

namespace host::testing {

void fail_page_commits(int32_t count) { os_hooks::set_commit_failures(count); }

}  // namespace host::testing
