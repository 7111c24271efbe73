#pragma once
// FloatRange: a bound 8-byte value {low, high}. ramp maps x to clamp((x - low) / (high - low), 0, 1),
// and to 0 when high <= low.
#include <cstddef>

#include "script/binding/lua_class.h"

struct FloatRange {
    float low;
    float high;

    float ramp(float x) const {
        if (!(high > low)) return 0.0f;
        const float t = (x - low) / (high - low);
        return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
};
static_assert(sizeof(FloatRange) == 8);

extern LuaBoundClass g_float_range_class;
