#pragma once
// Control face of host/os for tests: injected file faults. Every fault applies to paths that
// contain `match` (all paths when it is empty); reset_file_faults() disarms them all.
#include <cstdint>

namespace host::testing {

struct FileFaults {
    const char* match = "";
    int32_t fail_open_write = -1;  // the n-th following open for writing fails (0 = the next one)
    int32_t fail_open_read = -1;
    uint32_t open_error = 5;       // error number of a failed open
    int64_t write_limit = -1;      // a file accepts this many bytes; later writes come up short
    bool write_limit_errors = false;  // writes past the limit fail (disk full) instead of coming up short
    int64_t stall_after = -1;      // writes block for good after this many bytes (kill the process)
    bool fail_move = false;
    int64_t read_limit = -1;       // a file yields this many bytes, as if it ended there
};

void set_file_faults(const FileFaults& faults);
void reset_file_faults();

}  // namespace host::testing
