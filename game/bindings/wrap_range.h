#pragma once
// Keeping a value inside a range: wrapping it periodically into [low, high) (high when the range
// is empty or its span is not a number), and clamping or wrapping it into [0, high].
#include <cmath>
#include <cstdint>

#include "script/modules/float_range.h"

inline float wrap_to_range(float x, FloatRange range) {
    const float span = range.high - range.low;
    if (span == 0.0f || std::isnan(span)) return range.high;
    const float t = (x - range.low) / span;
    // floor(t); beyond the 32-bit integer range t is already whole and is kept.
    float f = t;
    if (t > -2147483648.0f && t < 2147483648.0f) {
        f = static_cast<float>(static_cast<int32_t>(t));
        if (t < 0.0f && f != t) f -= 1.0f;
    }
    return (x - range.low) - f * span + range.low;
}

// Wrapped into [0, high) when `wrap` is set, else clamped to [0, high].
inline float clamp_or_wrap(float x, float high, bool wrap) {
    if (wrap) return wrap_to_range(x, FloatRange{0.0f, high});
    return std::fmax(std::fmin(x, high), 0.0f);
}
