#pragma once
// The program's vector, matrix and quaternion routines, header-only in the binding core so every
// layer above can use them without linking anything. Matrices are 4x4 floats row by row used with
// row vectors (row 3 is the translation); quaternions are (x, y, z, w).
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

// out = the inverse of m, any invertible 4x4 matrix (not only rigid or affine ones), four-wide:
// 2x2 sub-determinants of the row pairs give the adjugate by blocks, the determinant's reciprocal
// is the estimate refined by two Newton steps. A singular matrix gives all zeros. out may be m.
inline float* mat4_inverse(float* out, const float* m) {
    const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
#define V4_SHUF(a, b, x, y, z, w) _mm_shuffle_ps(a, b, (x) | ((y) << 2) | ((z) << 4) | ((w) << 6))
#define V4_SWZ(a, x, y, z, w) V4_SHUF(a, a, x, y, z, w)
    // 2x2 blocks as (m00 m01 m10 m11).
    const __m128 A = _mm_movelh_ps(r0, r1), B = _mm_movehl_ps(r1, r0);
    const __m128 C = _mm_movelh_ps(r2, r3), D = _mm_movehl_ps(r3, r2);
    const __m128 det_sub = _mm_sub_ps(_mm_mul_ps(V4_SHUF(r0, r2, 0, 2, 0, 2), V4_SHUF(r1, r3, 1, 3, 1, 3)),
                                      _mm_mul_ps(V4_SHUF(r0, r2, 1, 3, 1, 3), V4_SHUF(r1, r3, 0, 2, 0, 2)));
    const __m128 det_a = V4_SWZ(det_sub, 0, 0, 0, 0), det_b = V4_SWZ(det_sub, 1, 1, 1, 1);
    const __m128 det_c = V4_SWZ(det_sub, 2, 2, 2, 2), det_d = V4_SWZ(det_sub, 3, 3, 3, 3);
    // a b, adj(a) b and a adj(b) of 2x2 blocks.
    auto mul2 = [](__m128 a, __m128 b) {
        return _mm_add_ps(_mm_mul_ps(a, V4_SWZ(b, 0, 3, 0, 3)), _mm_mul_ps(V4_SWZ(a, 1, 0, 3, 2), V4_SWZ(b, 2, 1, 2, 1)));
    };
    auto adj_mul2 = [](__m128 a, __m128 b) {
        return _mm_sub_ps(_mm_mul_ps(V4_SWZ(a, 3, 3, 0, 0), b), _mm_mul_ps(V4_SWZ(a, 1, 1, 2, 2), V4_SWZ(b, 2, 3, 0, 1)));
    };
    auto mul_adj2 = [](__m128 a, __m128 b) {
        return _mm_sub_ps(_mm_mul_ps(a, V4_SWZ(b, 3, 0, 3, 0)), _mm_mul_ps(V4_SWZ(a, 1, 0, 3, 2), V4_SWZ(b, 2, 1, 2, 1)));
    };
    const __m128 d_c = adj_mul2(D, C), a_b = adj_mul2(A, B);
    __m128 x = _mm_sub_ps(_mm_mul_ps(det_d, A), mul2(B, d_c));
    __m128 w = _mm_sub_ps(_mm_mul_ps(det_a, D), mul2(C, a_b));
    __m128 y = _mm_sub_ps(_mm_mul_ps(det_b, C), mul_adj2(D, a_b));
    __m128 z = _mm_sub_ps(_mm_mul_ps(det_c, B), mul_adj2(A, d_c));
    __m128 tr = _mm_mul_ps(a_b, V4_SWZ(d_c, 0, 2, 1, 3));
    tr = _mm_add_ps(tr, V4_SWZ(tr, 1, 0, 3, 2));
    tr = _mm_add_ps(tr, V4_SWZ(tr, 2, 3, 0, 1));
    const __m128 det = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(det_a, det_d), _mm_mul_ps(det_b, det_c)), tr);
    if (_mm_cvtss_f32(det) == 0.0f) {
        std::memset(out, 0, 64);
        return out;
    }
    __m128 r = _mm_rcp_ps(det);
    for (int i = 0; i < 2; ++i) r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, det), r));
    const __m128 rd = _mm_mul_ps(_mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f), r);
    x = _mm_mul_ps(x, rd), y = _mm_mul_ps(y, rd), z = _mm_mul_ps(z, rd), w = _mm_mul_ps(w, rd);
    _mm_storeu_ps(out, V4_SHUF(x, y, 3, 1, 3, 1));
    _mm_storeu_ps(out + 4, V4_SHUF(x, y, 2, 0, 2, 0));
    _mm_storeu_ps(out + 8, V4_SHUF(z, w, 3, 1, 3, 1));
    _mm_storeu_ps(out + 12, V4_SHUF(z, w, 2, 0, 2, 0));
#undef V4_SWZ
#undef V4_SHUF
    return out;
}

// out = a x b for row-major matrices (a applied first with row vectors). out may alias a or b.
// Four lanes per row: row i of the product is sum_k a[i][k] x row k of b, added in k order.
inline float* mat4_product(float* out, const float* a, const float* b) {
    const __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4), b2 = _mm_loadu_ps(b + 8), b3 = _mm_loadu_ps(b + 12);
    __m128 r[4];
    for (int i = 0; i < 4; ++i) {
        __m128 v = _mm_mul_ps(_mm_set1_ps(a[i * 4]), b0);
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a[i * 4 + 1]), b1));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a[i * 4 + 2]), b2));
        r[i] = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a[i * 4 + 3]), b3));
    }
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(out + 4 * i, r[i]);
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

// Packs a vector into three uint16: each |c| x (1 / range) clamped to [0, 1] and scaled to 15
// bits (integer part), bit 15 set for c >= 0; all zero for a non-positive range.
inline void vec3_pack48(const float* v, uint16_t out[3], float range) {
    if (!(range > 0.0f)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const float inv = 1.0f / range;
    for (int k = 0; k < 3; ++k) {
        float m = (v[k] < 0.0f ? -v[k] : v[k]) * inv;
        if (!(m >= 0.0f)) m = 0.0f;  // NaN packs as 0
        if (m > 1.0f) m = 1.0f;
        out[k] = static_cast<uint16_t>(static_cast<uint16_t>(m * 32767.0f) | (v[k] >= 0.0f ? 0x8000u : 0u));
    }
}
// The inverse: magnitude x range / 32767, negative when bit 15 is clear; w is 0.
inline void vec3_unpack48_words(const uint16_t in[3], float range, float out[4]) {
    for (int k = 0; k < 3; ++k) {
        const float m = static_cast<float>(in[k] & 0x7FFFu) * range / 32767.0f;
        out[k] = (in[k] & 0x8000u) ? m : -m;
    }
    out[3] = 0.0f;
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
