#pragma once
// Matrix and quaternion helpers of the animation code, header-only so the scene and the render
// backend can use them without linking animation. Matrices are 4x4 floats row by row used with row
// vectors (row 3 is the translation); quaternions are (x, y, z, w).
#include <cmath>
#include <cstdint>
#include <cstring>

// out = the inverse of m by cofactors; a singular matrix gives all zeros. out may be m.
inline float* mat4_inverse(float* out, const float* m) {
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) {
        std::memset(out, 0, 64);
        return out;
    }
    // The reciprocal refined with two Newton steps.
    float r = 1.0f / det;
    r = r * (2.0f - det * r);
    r = r * (2.0f - det * r);
    for (int i = 0; i < 16; ++i) out[i] = inv[i] * r;
    return out;
}

// out = a x b for row-major matrices (a applied first with row vectors). out may alias a or b.
inline float* mat4_product(float* out, const float* a, const float* b) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, 64);
    return out;
}

// Rotation rows from the unit quaternion (fourth components 0), row 3 = the translation, w = 1.
inline float* mat4_from_quat_translation(float* out, const float* q, const float* t) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
                         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
                         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
                         t[0],                    t[1],                    t[2],                    1};
    std::memcpy(out, r, 64);
    return out;
}

// The Hamilton product a b.
inline void quat_mul(float* out, const float* a, const float* b) {
    const float r[4] = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                        a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                        a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
    std::memcpy(out, r, 16);
}

// Spherical interpolation from q0 to q1 by t along the shortest arc; linear weights when the
// angle is tiny. The result is normalised.
inline void quat_slerp(float* out, const float* q0, const float* q1, float t) {
    float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    float sign = 1.0f;
    if (d < 0.0f) {
        d = -d;
        sign = -1.0f;
    }
    float w0 = 1.0f - t, w1 = t;
    if (d < 0.9995f) {
        const float angle = std::acos(d);
        const float s = std::sin(angle);
        w0 = std::sin((1.0f - t) * angle) / s;
        w1 = std::sin(t * angle) / s;
    }
    float r[4];
    for (int k = 0; k < 4; ++k) r[k] = w0 * q0[k] + sign * w1 * q1[k];
    const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (int k = 0; k < 4; ++k) out[k] = len > 0.0f ? r[k] / len : 0.0f;
}

// Packs a vector into three uint16: each |c| / range clamped to [0, 1] and scaled to 15 bits, bit
// 15 set for c >= 0; all zero for a non-positive range.
inline void vec3_pack48(const float* v, uint16_t out[3], float range) {
    for (int k = 0; k < 3; ++k) {
        if (!(range > 0.0f)) {
            out[k] = 0;
            continue;
        }
        float m = (v[k] < 0.0f ? -v[k] : v[k]) / range;
        if (!(m >= 0.0f)) m = 0.0f;
        if (m > 1.0f) m = 1.0f;
        out[k] = static_cast<uint16_t>(static_cast<uint16_t>(m * 32767.0f) | (v[k] >= 0.0f ? 0x8000u : 0u));
    }
}

// Three-component vector helpers shared by the rig, aiming and body code (the fourth lane is
// ignored).
inline float vec3_dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// out may alias a or b.
inline void vec3_cross(const float* a, const float* b, float* out) {
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, 12);
}
inline float clamp_range(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
// The reciprocal square root refined by `steps` Newton steps (r <- r (3 - x r^2) / 2); 0 for a
// non-positive x.
inline float rsqrt_newton(float x, int steps) {
    if (!(x > 0.0f)) return 0.0f;
    float r = 1.0f / std::sqrt(x);
    for (int i = 0; i < steps; ++i) r = r * (3.0f - x * r * r) * 0.5f;
    return r;
}
