#include "script/binding/quat_math.h"

#include <cmath>
#include <cstring>

#include "script/binding/vector_math.h"

float* quat_mul_into(float* out, const float* a, const float* b) {
    simd_quat_mul(Float4::load(a), Float4::load(b)).store(out);
    return out;
}

float* quat_conjugate(float* out, const float* q) {
    const float r[4] = {-q[0], -q[1], -q[2], q[3]};
    std::memcpy(out, r, 16);
    return out;
}

void quat_slerp(float* out, const float* q0, const float* q1, float t) {
    const Float4 a = Float4::load(q0), b = Float4::load(q1);
    // The four-lane form turns q0 to q1's side; this one keeps q0's side: the same rotation with
    // the opposite sign.
    Float4 r = simd_slerp(a, b, t, kAnimSlerpThreshold);
    if (simd_dot4(a, b).x < 0.0f) r = -r;
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    const float lanes[4] = {r.x, r.y, r.z, r.w};
    for (int k = 0; k < 4; ++k) out[k] = len > 0.0f ? lanes[k] / len : 0.0f;
}

void mat3_rows_from_quat(float* o, const float* q) {
    float rows[3][3];
    mat3_rows_from_unit_quat(rows, q, 1.0f);
    // The fourth lanes as the four-wide form computes them beside the rotation.
    const float w2 = 4 * q[3] * q[3];
    const float lanes[3] = {w2, 1 - w2, 0.0f};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(o + 4 * i, rows[i], 12);
        o[4 * i + 3] = lanes[i];
    }
}

Float4 simd_quat_rotate(Float4 q, Float4 v) {
    // v + 2 w (u x v) + 2 u x (u x v)
    const Float4 u = simd_with_w(q, 0.0f);
    const Float4 c = simd_cross3(u, v);
    const Float4 r = simd_with_w(v, 0.0f) + (q.splat_lane<3>() * c + simd_cross3(u, c)) * 2.0f;
    return simd_with_w(r, 0.0f);
}
