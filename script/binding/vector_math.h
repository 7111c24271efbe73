#pragma once
// The program's vector, matrix and quaternion routines, header-only in the binding core so every
// layer above can use them without linking anything. The matrices here are sixteen floats row by
// row used with row vectors (p' = p M, row 3 the translation): the layout that poses, model world
// matrices and rig frames store. The matrix type that code holds in memory is Mat4 (matrix4.h,
// column vectors), which converts from and to this layout with to_mat4 and from_mat4.
// Quaternions are (x, y, z, w), w the scalar part.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

// out = the inverse of m, any invertible 4x4 matrix (not only rigid or affine ones), four-wide:
// 2x2 sub-determinants of the row pairs give the adjugate by blocks, the determinant's reciprocal
// is the estimate refined by two Newton steps. False, with out left as it was, when the
// determinant's magnitude is at most `singular_band`. out may be m.
inline bool mat4_inverse_within(float* out, const float* m, float singular_band) {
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
    if (std::fabs(_mm_cvtss_f32(det)) <= singular_band) return false;
    __m128 r = _mm_rcp_ps(det);
    for (int i = 0; i < 2; ++i) r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, det), r));
    const __m128 rd = _mm_mul_ps(_mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f), r);
    x = _mm_mul_ps(x, rd), y = _mm_mul_ps(y, rd), z = _mm_mul_ps(z, rd), w = _mm_mul_ps(w, rd);
    _mm_storeu_ps(out, V4_SHUF(x, y, 3, 1, 3, 1));
    _mm_storeu_ps(out + 4, V4_SHUF(x, y, 2, 0, 2, 0));
    _mm_storeu_ps(out + 8, V4_SHUF(z, w, 3, 1, 3, 1));
    _mm_storeu_ps(out + 12, V4_SHUF(z, w, 2, 0, 2, 0));
    return true;
}
#undef V4_SWZ
#undef V4_SHUF

// out = the inverse of m as mat4_inverse_within computes it; a singular matrix gives all zeros.
inline float* mat4_inverse(float* out, const float* m) {
    if (!mat4_inverse_within(out, m, 0.0f)) std::memset(out, 0, 64);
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

// Rotation rows 0 to 2 of the unit quaternion (x, y, z, w) in the row-vector form (row i the
// image of axis i), each row times `scale`.
inline void mat3_rows_from_unit_quat(float rows[3][3], const float q[4], float scale) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                           {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                           {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[i][j] = r[i][j] * scale;
}

// Rotation rows from the unit quaternion (fourth components 0), row 3 = the translation, w = 1.
inline float* mat4_from_quat_translation(float* out, const float* q, const float* t) {
    float rows[3][3];
    mat3_rows_from_unit_quat(rows, q, 1.0f);
    const float r[16] = {rows[0][0], rows[0][1], rows[0][2], 0, rows[1][0], rows[1][1], rows[1][2], 0,
                         rows[2][0], rows[2][1], rows[2][2], 0, t[0],       t[1],       t[2],       1};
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

// The quaternion of three Euler angles from the sines and cosines of their half angles (index
// 0 the angle about x, 1 about y, 2 about z): the rotation about axis `axes[0]`, then `axes[1]`,
// then `axes[2]`, as the product q2 (q1 q0) of the single-axis quaternions. Callers that keep
// their own sine and cosine (the four-lane kernels) share the composition with quat_from_euler.
inline void quat_from_euler_half_sincos(float out[4], const float sines[3], const float cosines[3],
                                        const int32_t axes[3]) {
    float q[3][4];
    for (int i = 0; i < 3; ++i) {
        const int32_t a = axes[i];
        q[i][0] = q[i][1] = q[i][2] = 0.0f;
        q[i][a] = sines[a];
        q[i][3] = cosines[a];
    }
    float t[4];
    quat_mul(t, q[1], q[0]);
    quat_mul(out, q[2], t);
}
// The axis sequence of quat_from_euler: about x, then y, then z.
inline constexpr int32_t kEulerAxesXyz[3] = {0, 1, 2};
// (x, y, z) radians, rotation about x, then y, then z; the fourth component is ignored. With half
// angles hx, hy, hz: (sx cy cz - cx sy sz, cx sy cz + sx cy sz, cx cy sz - sx sy cz,
// cx cy cz + sx sy sz), the sines and cosines from the standard functions.
inline void quat_from_euler(float out[4], const float angles[4]) {
    const float h[3] = {angles[0] * 0.5f, angles[1] * 0.5f, angles[2] * 0.5f};
    const float s[3] = {std::sin(h[0]), std::sin(h[1]), std::sin(h[2])};
    const float c[3] = {std::cos(h[0]), std::cos(h[1]), std::cos(h[2])};
    quat_from_euler_half_sincos(out, s, c, kEulerAxesXyz);
}

// The unit quaternion of the rotation in rows 0 to 2 of the row-vector matrix m (row i the image
// of axis i; each row's fourth component and row 3 are not read), the rows orthonormal, by the
// trace method: the w case while the trace is positive, otherwise the case of the largest
// diagonal entry. Ties go to the later case: x only when m00 is above both others, y when m11 is
// above m22, else z.
inline void quat_from_matrix(float out[4], const float m[16]) {
    const auto r = [m](int i, int k) { return m[4 * i + k]; };
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        out[3] = 0.25f * s;
        out[0] = (r(1, 2) - r(2, 1)) / s;
        out[1] = (r(2, 0) - r(0, 2)) / s;
        out[2] = (r(0, 1) - r(1, 0)) / s;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const float s = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;
        out[3] = (r(1, 2) - r(2, 1)) / s;
        out[0] = 0.25f * s;
        out[1] = (r(1, 0) + r(0, 1)) / s;
        out[2] = (r(2, 0) + r(0, 2)) / s;
    } else if (r(1, 1) > r(2, 2)) {
        const float s = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;
        out[3] = (r(2, 0) - r(0, 2)) / s;
        out[0] = (r(1, 0) + r(0, 1)) / s;
        out[1] = 0.25f * s;
        out[2] = (r(2, 1) + r(1, 2)) / s;
    } else {
        const float s = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;
        out[3] = (r(0, 1) - r(1, 0)) / s;
        out[0] = (r(2, 0) + r(0, 2)) / s;
        out[1] = (r(2, 1) + r(1, 2)) / s;
        out[2] = 0.25f * s;
    }
}

// The row-vector matrix of quat_from_euler's rotation (rows 0 to 2 the images of the axes, their
// fourth components 0), row 3 = (0, 0, 0, 1).
inline float* mat4_from_euler(float out[16], const float angles[4]) {
    float q[4];
    quat_from_euler(q, angles);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    return mat4_from_quat_translation(out, q, origin);
}

// Euler angles (x, y, z) of a unit quaternion for an order code: codes 0 to 5 name the axis
// sequences xyz, xzy, yxz, yzx, zxy and zyx, the quaternion being the product (first axis on the
// left) of the three axis rotations, so code 3 is heading about y, then attitude about z, then
// bank about x: the order the geometry uses. Codes outside 0 to 5 read as 3. Near the gimbal lock
// (the middle angle's sine at T_g or beyond) the last axis's angle is 0 and the first takes the
// whole turn about the aligned axes.
constexpr float kEulerGimbalThreshold = 0.99999f;
constexpr int32_t kEulerHeadingAttitudeBank = 3;
inline void quat_to_euler_ordered(float out[3], const float q[4], int32_t order) {
    // Axis sequences by code; an even (cyclic) sequence has parity +1.
    static constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    static constexpr float kParity[6] = {1, -1, -1, 1, 1, -1};
    const int c = order >= 0 && order <= 5 ? order : kEulerHeadingAttitudeBank;
    const int i = kAxes[c][0], j = kAxes[c][1], k = kAxes[c][2];
    const float p = kParity[c];
    // The rotation as a matrix acting on column vectors, R = R_i R_j R_k: r(a, b) is entry (b, a)
    // of the row-vector form.
    float rows[3][3];
    mat3_rows_from_unit_quat(rows, q, 1.0f);
    const auto r = [&rows](int a, int b) { return rows[b][a]; };
    const float s = p * r(i, k);
    out[j] = std::asin(s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s));
    if (std::fabs(s) >= kEulerGimbalThreshold) {
        out[k] = 0.0f;
        out[i] = std::atan2(p * r(k, j), r(j, j));
    } else {
        out[i] = std::atan2(-p * r(j, k), r(k, k));
        out[k] = std::atan2(-p * r(i, j), r(i, i));
    }
}
inline void quat_to_euler(float out[3], const float q[4], int32_t order) {
    if (order != kEulerHeadingAttitudeBank && order >= 0 && order <= 5) {
        quat_to_euler_ordered(out, q, order);
        return;
    }
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float s = 2.0f * (z * w + x * y);
    const float attitude = std::asin(s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s));
    if (std::fabs(s) >= kEulerGimbalThreshold) {
        const float sign = s < 0.0f ? -1.0f : 1.0f;
        out[0] = 0.0f;
        out[1] = sign * std::atan2(2.0f * (x * w + y * z), w * w + z * z - x * x - y * y);
    } else {
        out[0] = std::atan2(2.0f * (x * w - y * z), w * w + y * y - x * x - z * z);
        out[1] = std::atan2(2.0f * (y * w - x * z), x * x + w * w - y * y - z * z);
    }
    out[2] = attitude;
}

// Component setters. v[i & 3] = s[0].
inline void vec4_set_component(float v[4], int32_t i, const float s[4]) { v[i & 3] = s[0]; }
// v = (s.x, s.y, s.z, v.w).
inline void vec4_set_xyz(float v[4], const float s[4]) {
    v[0] = s[0];
    v[1] = s[1];
    v[2] = s[2];
}
// Over a row-vector matrix of sixteen floats: rows[4 r + (i & 3)] = v[r] for r = 0 to 3.
inline void mat4_set_column(float rows[16], int32_t i, const float v[4]) {
    for (int r = 0; r < 4; ++r) rows[4 * r + (i & 3)] = v[r];
}
// Row 3 (the position) of a row-vector matrix = (s.x, s.y, s.z, row 3's w).
inline void mat4_set_translation(float rows[16], const float s[4]) { vec4_set_xyz(rows + 12, s); }

// Spherical interpolation from q0 to q1 by t along the shortest arc, on q0's side of the sphere;
// linear weights when the angle is tiny. The result is normalised. The four-lane slerp of the
// kernels (quat_math.h) computes it.
void quat_slerp(float* out, const float* q0, const float* q1, float t);

// Packs a vector into three uint16: each |c| x (1 / range) clamped to [0, 1] and scaled to 15
// bits (integer part), bit 15 set for c >= 0; all zero for a non-positive range.
inline void vec3_pack48(uint16_t out[3], const float* v, float range) {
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
inline void vec3_unpack48_words(float out[4], const uint16_t in[3], float range) {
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
inline void vec3_cross(float* out, const float* a, const float* b) {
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
// The reciprocal 1 / d refined by `steps` Newton steps (r <- r (2 - d r)) from the division.
inline float reciprocal_refined(float d, int steps) {
    float r = 1.0f / d;
    for (int i = 0; i < steps; ++i) r = r * (2.0f - d * r);
    return r;
}
