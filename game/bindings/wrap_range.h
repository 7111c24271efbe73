#pragma once
// Wrapping a value into a range [low, high]: x - floor((x - low) / (high - low)) x (high - low), or
// high when the range is empty.
#include <cmath>

#include "script/modules/float_range.h"

inline float wrap_to_range(float x, FloatRange range) {
    const float span = range.high - range.low;
    if (span == 0.0f) return range.high;
    return x - std::floor((x - range.low) / span) * span;
}
