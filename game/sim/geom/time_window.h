#pragma once
// A window of match-world tick times from `begin` (inclusive) to `end` (exclusive) with two flags
// and two attached values, bound to scripts as the value class TimeWindow.
#include <cstddef>
#include <cstdint>

constexpr int64_t kTimeWindowUnset = INT64_MIN / 2;  // -2^62: the default of both ends

// A half-open range of ticks [begin, end); records that hold a time window begin with one.
struct TimeRange {
    int64_t begin;
    int64_t end;

    static bool contains(const TimeRange& range, int64_t t) { return range.begin <= t && t < range.end; }
};
static_assert(sizeof(TimeRange) == 16);

struct TimeWindow {
    int64_t begin;
    int64_t end;
    bool flag_a;
    bool flag_b;
    unsigned char reserved[6];
    float value[4];
    float vector[2];

    static void init(TimeWindow* w);
    bool contains(int64_t t) const { return begin <= t && t < end; }
    // Seconds from t to the end while t lies in the window, else 0.
    float remaining_in(int64_t t) const;
    // Seconds from t to the end while t is before the end, else 0.
    float remaining(int64_t t) const;
    float duration() const;
};
static_assert(sizeof(TimeWindow) == 48 && alignof(TimeWindow) == 8);
static_assert(offsetof(TimeWindow, begin) == 0 && offsetof(TimeWindow, end) == 8);
static_assert(offsetof(TimeWindow, flag_a) == 16 && offsetof(TimeWindow, value) == 24 &&
              offsetof(TimeWindow, vector) == 40);
