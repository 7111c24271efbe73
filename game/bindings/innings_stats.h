#pragma once
// Per-innings statistics block of the match statistics: a sub-part of per-over counts and the
// innings counters. Only its reset is here; the generated bindings own the rest.
#include <cstdint>
#include <cstring>

struct InningsStats {
    int32_t over_count;
    int32_t over_runs[50];
    int32_t runs, wickets, balls, extras;

    void reset() {
        over_count = 0;
        std::memset(over_runs, 0, sizeof over_runs);
        runs = wickets = balls = extras = 0;
    }
};
