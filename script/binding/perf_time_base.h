#pragma once
// The program's performance-counter time base: the counter's value when the program started
// timing and the counter's frequency, recorded once and shared by every elapsed-time computation.
#include <cstdint>

struct PerfTimeBase {
    int64_t start;
    int64_t frequency;  // ticks per second; 0 until recorded
};
extern PerfTimeBase g_perf_time_base;

// Records the base on first use (thread-safe) and returns it.
const PerfTimeBase& perf_time_base();
// Ticks of `counter` since the base: counter - start once the counter has reached the start,
// else counter + start (a counter that wrapped past its range).
int64_t perf_elapsed_ticks(int64_t counter, const PerfTimeBase& base);
// Ticks since the recorded base, read from the performance counter now.
int64_t perf_elapsed_ticks();
