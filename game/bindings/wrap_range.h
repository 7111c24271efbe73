#pragma once
// Wrapping a value into a range [lo, hi]: x - floor((x - lo) / (hi - lo)) x (hi - lo), or hi when
// the range is empty.
#include <cmath>

struct FloatRange {
    float lo, hi;
};

inline float wrap_to_range(float x, FloatRange range) {
    const float span = range.hi - range.lo;
    if (span == 0.0f) return range.hi;
    return x - std::floor((x - range.lo) / span) * span;
}
