#pragma once
// Control face of host/os page memory for tests: the next `count` commits fail, as when the
// system has no memory left; 0 disarms.
#include <cstdint>

namespace host::testing {

void fail_page_commits(int32_t count);

}  // namespace host::testing
