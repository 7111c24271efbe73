#pragma once
// Fault seams of host/os, set by host/testing/os_faults.h. Engine code never touches them.
#include <cstdint>

namespace host::os_hooks {

struct FileFaultPlan {
    char match[256];                 // path substring a fault applies to; empty matches every path
    int32_t fail_open_write;         // fail this many-th open for writing (0 = next one, -1 never)
    int32_t fail_open_read;
    uint32_t open_error;             // the error number of an injected open failure
    int64_t write_limit;             // bytes a file opened for writing accepts; -1 unlimited
    uint8_t write_limit_errors;      // 1: writes beyond the limit fail with kErrorDiskFull; 0: they are short
    int64_t stall_after;             // writes block for good once this many bytes are written; -1 never
    uint8_t fail_move;               // moves fail with kErrorAccessDenied
    int64_t read_limit;              // bytes a file opened for reading yields; -1 unlimited
};

// The current plan (copied under a lock) and whether any fault is armed.
bool current_plan(FileFaultPlan* out);
void set_plan(const FileFaultPlan& plan);
// Counts the opens for the countdown fields.
bool consume_open_fault(const char* path, bool write);

// Page commits still to fail (page memory); 0 when none.
void set_commit_failures(int32_t count);

// A fixed wall clock (file time) that file_time_now returns instead of the real one; 0 restores
// the real clock.
void set_fixed_file_time(int64_t file_time);

}  // namespace host::os_hooks
