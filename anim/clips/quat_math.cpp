/*
 * The array functions finish their result before they write it, so an output may be one of the
 * inputs; the work itself is done four lanes at a time or in a local array.
 */
#include "anim/clips/quat_math.h"

#include <cstring>

float* quat_slerp(float* out, const float* weight, const float* q0, const float* q1, const float* threshold) {
    simd_slerp(Simd4::load(q0), Simd4::load(q1), weight[0], threshold[0]).store(out);
    return out;
}

float* quat_mul_into(const float* a, float* out, const float* b) {
    simd_quat_mul(Simd4::load(a), Simd4::load(b)).store(out);
    return out;
}

float* quat_conjugate(float* out, const float* q) {
    const float r[4] = {-q[0], -q[1], -q[2], q[3]};
    std::memcpy(out, r, 16);
    return out;
}

void mat3_rows_from_quat(float* o, const float* q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Row i is axis i rotated by q, as row vectors need. The identity (0, 0, 0, 1) gives unit rows
    // with w lanes 4, -3 and 0.
    const float r[12] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 4 * w * w,
                         2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 1 - 4 * w * w,
                         2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0.0f};
    std::memcpy(o, r, sizeof r);
}

Simd4 simd_quat_rotate(Simd4 q, Simd4 v) {
    // v + 2 w (u x v) + 2 u x (u x v)
    const Simd4 u = simd_with_w(q, 0.0f);
    const Simd4 c = simd_cross3(u, v);
    const Simd4 r = simd_with_w(v, 0.0f) + (q.splat_lane<3>() * c + simd_cross3(u, c)) * 2.0f;
    return simd_with_w(r, 0.0f);
}
