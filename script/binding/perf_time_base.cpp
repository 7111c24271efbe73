#include "script/binding/perf_time_base.h"

#include <mutex>

#include "host/thread/thread.h"

PerfTimeBase g_perf_time_base{0, 0};

namespace {
std::once_flag g_perf_base_once;
}

const PerfTimeBase& perf_time_base() {
    std::call_once(g_perf_base_once, [] {
        g_perf_time_base.start = host::perf_counter();
        g_perf_time_base.frequency = host::perf_frequency();
    });
    return g_perf_time_base;
}

int64_t perf_elapsed_ticks(int64_t counter, const PerfTimeBase& base) {
    return counter >= base.start ? counter - base.start : counter + base.start;
}

int64_t perf_elapsed_ticks() {
    const PerfTimeBase& base = perf_time_base();
    return perf_elapsed_ticks(host::perf_counter(), base);
}
