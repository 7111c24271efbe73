#pragma once
// Small vector helpers over the script value types: safe lengths and normalisation, a quaternion
// rotation, paired dot products and lane narrowing.
#include <cstdint>

#include "script/binding/value_classes.h"

constexpr float kVec3LengthEpsilon = 1e-12f;   // squared lengths up to this give length 0
constexpr float kVec2NormalizeEpsilon = 1e-12f;

// The length of (x, y, z) in all four lanes; 0 for squared lengths up to the epsilon. The
// reciprocal square root is refined by two Newton steps.
Float4ValueA vec3_length_safe(const Float4ValueA& v);
// v / |v|, or the fallback when the squared length is below the epsilon.
Float2ValueA vec2_normalize_or(Float2ValueA v, Float2ValueA fallback);
// v rotated by the unit quaternion q = (x, y, z, w); w of the result is v.w.
Float4ValueA quat_rotate_vec3(const Float4ValueA& q, const Float4ValueA& v);
// Two three-component dot products side by side: (a0 . b0, a1 . b1).
Float2ValueA dot3_pair(const Float4ValueA& a0, const Float4ValueA& b0, const Float4ValueA& a1, const Float4ValueA& b1);

struct Int2 {
    int32_t x, y;
};
// Two 64-bit lanes narrowed to their low 32 bits.
Int2 int2_from_i64x2(int64_t a, int64_t b);
inline Float4ValueA float4(float x, float y, float z, float w) { return {x, y, z, w}; }
