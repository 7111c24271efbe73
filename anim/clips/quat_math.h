#pragma once
// Four-wide helpers shared by clip sampling, blending and the key-joint features: a polynomial
// sine and cosine of four lanes, quaternion interpolation and products, rotation rows. Quaternions
// are (x, y, z, w) with w the scalar part; matrices are four rows used with row vectors.
#include <cstdint>
#include <cstring>

#include "anim/clips/simd4.h"

// The interpolation threshold of the animation code: at or above this |cos| between two
// quaternions they are blended with linear weights.
constexpr float kAnimSlerpThreshold = 0.9995f;

// Sine and cosine of each lane; -0 keeps its sign in the sine, infinities give NaN (all bits set).
void vec4_sincos(Simd4 x, Simd4* sine, Simd4* cosine);
// From q0 (weight 0) to q1 (weight 1) along the shorter arc; linear weights when |dot| >= the
// threshold. Not renormalised.
Simd4 simd_slerp(Simd4 q0, Simd4 q1, float t, float threshold = kAnimSlerpThreshold);
// The same on float arrays; only lane 0 of the weight and of the threshold is read.
float* quat_slerp(float* out, const float* weight, const float* q0, const float* q1, const float* threshold);
// a b, the Hamilton product with a on the left.
Simd4 simd_quat_mul(Simd4 a, Simd4 b);
float* quat_mul_into(const float* a, float* out, const float* b);
float* quat_conjugate(float* out, const float* q);
// Three rotation rows of q with their w lanes as computed (4w^2, 1 - 4w^2, 0).
void mat3_rows_from_quat(float* out_rows, const float* q);
// v rotated by the unit quaternion q (q v q*); w lane 0.
Simd4 simd_quat_rotate(Simd4 q, Simd4 v);
// The arc cosine by sqrt(1 - x) times a degree-7 polynomial, for x in [0, 1].
Simd4 simd_acos_positive(Simd4 x);

// Small float4 and row helpers shared with other subsystems (all copies are 16 bytes).
inline float* vec4_copy(float* dst, const float* src) {
    Simd4::load(src).store(dst);
    return dst;
}
inline float* vec4_copy_to(const float* src, float* dst) { return vec4_copy(dst, src); }
inline float* vec3_set(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = 0.0f;
    return out;
}
// out = a times lane 0 of s on all lanes.
inline float* vec4_scale_into(const float* a, float* out, const float* s) {
    (Simd4::load(a) * Simd4::splat(s[0])).store(out);
    return out;
}
// out = lane L of v in all four lanes.
template <int L>
inline float* vec4_splat_lane(const float* v, float* out) {
    static_assert(L >= 0 && L < 4);
    Simd4::splat(v[L]).store(out);
    return out;
}
inline float* vec4_splat_x(const float* v, float* out) { return vec4_splat_lane<0>(v, out); }
inline float* vec4_splat_y(const float* v, float* out) { return vec4_splat_lane<1>(v, out); }
inline float* vec4_splat_z(const float* v, float* out) { return vec4_splat_lane<2>(v, out); }
inline float* vec4_splat_w(const float* v, float* out) { return vec4_splat_lane<3>(v, out); }
// Rows 1 and 2 and the translation row (3) of a 4 x 4 matrix.
inline float* mat4_get_row1(const float* m, float* out) { return vec4_copy(out, m + 4); }
inline float* mat4_get_row2(const float* m, float* out) { return vec4_copy(out, m + 8); }
inline float* mat4_get_translation(const float* m, float* out) { return vec4_copy(out, m + 12); }
// The value with its sign bit cleared (NaN stays NaN).
inline float abs_float(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits &= 0x7FFFFFFFu;
    std::memcpy(&x, &bits, 4);
    return x;
}
