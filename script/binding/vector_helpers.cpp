/*
 * Computes small vector results by value for the script types, with lengths too small to divide by
 * handled before any root or division.
 */
#include "script/binding/vector_helpers.h"

#include <cmath>

#include "script/binding/vector_math.h"

Float4ValueA vec3_length_safe(const Float4ValueA& v) {
    const float s = v.x * v.x + v.y * v.y + v.z * v.z;
    // The negated test also catches NaN, which gives 0.
    if (!(s > kVec3LengthEpsilon)) return {0, 0, 0, 0};
    // s times 1 / sqrt(s) is sqrt(s): for (3, 4, 0), 25 x 0.2 = 5.
    const float l = s * rsqrt_newton(s, 2);
    return {l, l, l, l};
}

Float2ValueA vec2_normalize_or(Float2ValueA v, Float2ValueA fallback) {
    const float s = v.x * v.x + v.y * v.y;
    // Written so that a NaN length takes the fallback as well.
    if (!(s >= kVec2NormalizeEpsilon)) return fallback;
    const float l = std::sqrt(s);
    return {v.x / l, v.y / l};
}

Float4ValueA quat_rotate_vec3(const Float4ValueA& q, const Float4ValueA& v) {
    // v' = v + 2w (u x v) + 2 u x (u x v), u = (q.x, q.y, q.z).
    const float tx = 2.0f * (q.y * v.z - q.z * v.y);
    const float ty = 2.0f * (q.z * v.x - q.x * v.z);
    const float tz = 2.0f * (q.x * v.y - q.y * v.x);
    return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
            v.z + q.w * tz + (q.x * ty - q.y * tx), v.w};
}

Float2ValueA dot3_pair(const Float4ValueA& a0, const Float4ValueA& b0, const Float4ValueA& a1, const Float4ValueA& b1) {
    return {a0.x * b0.x + a0.y * b0.y + a0.z * b0.z, a1.x * b1.x + a1.y * b1.y + a1.z * b1.z};
}

Int2 int2_from_i64x2(int64_t a, int64_t b) {
    // Going through uint32_t drops the high half: 0x100000005 gives 5 and 0xFFFFFFFF gives -1.
    return {static_cast<int32_t>(static_cast<uint32_t>(a)), static_cast<int32_t>(static_cast<uint32_t>(b))};
}
