#pragma once
// Values quantized to integer codes over a range: bucket_of gives the code of a value, value_of
// the value of a code.
#include <algorithm>
#include <cmath>
#include <cstdint>

struct ValueQuantizer {
    float min, max, step;

    int32_t steps() const { return step > 0.0f ? static_cast<int32_t>((max - min) / step) : 0; }
    static int32_t bucket_of(float value, const ValueQuantizer& q) {
        const float range = q.max - q.min;
        if (!(range > 0.0f)) return 0;
        const float v = std::clamp(value, q.min, q.max);
        return static_cast<int32_t>(std::floor(static_cast<float>(q.steps()) * (v - q.min) / range + 0.5f));
    }
    static float value_of(int64_t code, const ValueQuantizer& q) {
        const int32_t n = q.steps();
        if (n <= 0) return q.min;
        return std::clamp(q.min + static_cast<float>(code) / static_cast<float>(n) * (q.max - q.min), q.min, q.max);
    }
};
