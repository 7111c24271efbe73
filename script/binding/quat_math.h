#pragma once
// Four-wide helpers of the animation kernels, the effects and the game: a polynomial
// sine and cosine of four lanes, quaternion interpolation and products, rotation rows. Quaternions
// are (x, y, z, w) with w the scalar part; matrices are four rows used with row vectors.
#include <cstdint>
#include <cstring>

#include "script/binding/float4.h"

// The interpolation threshold of the animation code: at or above this |cos| between two
// quaternions they are blended with linear weights.
constexpr float kAnimSlerpThreshold = 0.9995f;

// Sine and cosine of each lane; -0 keeps its sign in the sine, infinities give NaN (all bits set).
inline void vec4_sincos(Float4* sine, Float4* cosine, Float4 x);
// From q0 (weight 0) to q1 (weight 1) along the shorter arc; linear weights when |dot| >= the
// threshold. Not renormalised.
inline Float4 simd_slerp(Float4 q0, Float4 q1, float t, float threshold = kAnimSlerpThreshold);
// a b, the Hamilton product with a on the left.
inline Float4 simd_quat_mul(Float4 a, Float4 b);
float* quat_mul_into(float* out, const float* a, const float* b);
float* quat_conjugate(float* out, const float* q);
// Three rotation rows of q with their w lanes as computed (4w^2, 1 - 4w^2, 0).
void mat3_rows_from_quat(float* out_rows, const float* q);
// v rotated by the unit quaternion q (q v q*); w lane 0.
Float4 simd_quat_rotate(Float4 q, Float4 v);
// Two slerps at one weight, a0 to a1 and b0 to b1, sharing one arc cosine and one sine
// evaluation; each follows simd_slerp's rules (shorter arc, linear weights at the threshold).
inline void simd_slerp2(Float4* a, Float4* b, Float4 a0, Float4 a1, Float4 b0, Float4 b1, float t,
                        float threshold = kAnimSlerpThreshold);
// The arc cosine by sqrt(1 - x) times a degree-7 polynomial, for x in [0, 1].
inline Float4 simd_acos_positive(Float4 x);
// That polynomial alone: acos(x) / sqrt(1 - x) for x in [0, 1].
inline Float4 simd_acos_poly(Float4 x);

// ---- Inline definitions (the sampling and blending loops inline them) ----
// The sine and cosine and the paired slerp are forced inline: a Float4 crosses a call in two
// registers, a cost the sampling loop pays per track otherwise.

namespace quat_math_detail {
// pi / 2 split into a leading part exact in few bits and its remainder.
inline constexpr float kHalfPiHigh = 1.5703125f;
inline constexpr float kHalfPiLow = 4.8382679e-4f;
inline constexpr float kTwoOverPi = 0.63661977236758134f;
// Minimax fits on |r| <= pi / 4.
inline constexpr float kS1 = -1.6666654611e-1f, kS2 = 8.3321608736e-3f, kS3 = -1.9515295891e-4f;
inline constexpr float kC1 = -0.49999894781f, kC2 = 4.165629457849e-2f, kC3 = -1.359782311174e-3f;
// acos(x) ~ sqrt(1 - x) (a0 + a1 x + ... + a7 x^7) on [0, 1].
inline constexpr float kAcos[8] = {1.5707963050f, -0.2145988016f, 0.0889789874f, -0.0501743046f,
                            0.0308918810f, -0.0170881256f, 0.0066700901f, -0.0012624911f};
}  // namespace quat_math_detail


[[gnu::always_inline]] inline void vec4_sincos(Float4* sine, Float4* cosine, Float4 x) {
    using namespace quat_math_detail;
    const __m128 sign = _mm_and_ps(x.m128(), _mm_set1_ps(-0.0f));
    const __m128 half = _mm_or_ps(_mm_set1_ps(0.5f), sign);
    const __m128i k = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x.m128(), _mm_set1_ps(kTwoOverPi)), half));
    const __m128 kf = _mm_cvtepi32_ps(k);
    const Float4 r = _mm_sub_ps(_mm_sub_ps(x.m128(), _mm_mul_ps(kf, _mm_set1_ps(kHalfPiHigh))), _mm_mul_ps(kf, _mm_set1_ps(kHalfPiLow)));
    const Float4 z = r * r;
    const Float4 s = r + r * z * (Float4::splat(kS1) + z * (Float4::splat(kS2) + z * Float4::splat(kS3)));
    const Float4 c = Float4::splat(1.0f) + z * (Float4::splat(kC1) + z * (Float4::splat(kC2) + z * Float4::splat(kC3)));
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    auto pick = [&](__m128i m) {
        const Float4 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(m, one), one));
        const Float4 neg = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(m, two), 30));  // bit 1 moved to the sign bit
        return Float4(_mm_xor_ps(simd_select(odd, s, c).m128(), neg.m128()));
    };
    // Infinite lanes answer all bits set.
    const __m128 inf = _mm_cmpeq_ps(simd_abs(x).m128(), _mm_set1_ps(__builtin_inff()));
    // A zero lane gives the input itself, so -0 keeps its sign.
    const Float4 zero = _mm_cmpeq_ps(x.m128(), _mm_setzero_ps());
    *sine = _mm_or_ps(simd_select(zero, pick(k), x).m128(), inf);
    *cosine = _mm_or_ps(pick(_mm_add_epi32(k, one)).m128(), inf);
}

inline Float4 simd_acos_poly(Float4 x) {
    using namespace quat_math_detail;
    Float4 p = Float4::splat(kAcos[7]);
    for (int i = 6; i >= 0; --i) p = simd_madd(p, x, Float4::splat(kAcos[i]));
    return p;
}

inline Float4 simd_acos_positive(Float4 x) {
    const Float4 p = simd_acos_poly(x);
    const Float4 a = Float4::splat(1.0f) - x;
    const Float4 h = simd_rsqrt<2>(a);
    // sqrt(1 - x) = (1 - x) / sqrt(1 - x); 0 when 1 - x or the estimate is 0 (or not finite).
    const Float4 ok = simd_and(simd_gt(a, Float4::zero()), simd_lt(h, Float4::splat(__builtin_inff())));
    return simd_and(ok, a * h * p);
}

inline Float4 simd_slerp(Float4 q0, Float4 q1, float t, float threshold) {
    const Float4 d = simd_dot4(q0, q1);
    const Float4 x = simd_abs(d);
    const Float4 flip = simd_and(simd_lt(d, Float4::zero()), Float4::splat(-0.0f));
    const Float4 a = _mm_xor_ps(q0.m128(), flip.m128());
    // Nearly parallel: the linear weights, and no trigonometry to compute.
    if (x.x >= threshold) return Float4::splat(1.0f - t) * a + Float4::splat(t) * q1;
    const Float4 theta = simd_acos_positive(x);
    const Float4 lanes = Float4::set(1.0f, 1.0f - t, t, 1.0f - t) * theta;
    Float4 s, c;
    vec4_sincos(&s, &c, lanes);
    const Float4 sin_theta = s.splat_lane<0>();
    Float4 inv = simd_rcp<1>(sin_theta);
    inv = inv + inv - inv * sin_theta * inv;  // one more step for the ratios
    return s.splat_lane<1>() * inv * a + s.splat_lane<2>() * inv * q1;
}

[[gnu::always_inline]] inline void simd_slerp2(Float4* a, Float4* b, Float4 a0, Float4 a1, Float4 b0, Float4 b1, float t, float threshold) {
    const Float4 da = simd_dot4(a0, a1), db = simd_dot4(b0, b1);
    const Float4 sign = Float4::splat(-0.0f);
    a0 = _mm_xor_ps(a0.m128(), simd_and(simd_lt(da, Float4::zero()), sign).m128());
    b0 = _mm_xor_ps(b0.m128(), simd_and(simd_lt(db, Float4::zero()), sign).m128());
    // Lanes (a, b, a, b) of |cos theta|; the sines of (1 - t) theta and t theta in the same order.
    const Float4 x = simd_abs(_mm_unpacklo_ps(da.m128(), db.m128()));
    const Float4 linear = Float4::set(1.0f - t, 1.0f - t, t, t);
    Float4 s, c;
    vec4_sincos(&s, &c, simd_acos_positive(x) * linear);
    // 1 / sin theta = 1 / sqrt((1 - x) (1 + x)); 1 - x is exact, so no cancellation near x = 1.
    const Float4 one = Float4::splat(1.0f);
    const Float4 inv = simd_rsqrt<2>((one - x) * (one + x));
    // Lanes at or above the threshold take the linear weights (their trigonometric ones may be
    // infinite or NaN and are dropped by the select).
    const Float4 w = simd_select(simd_lt(x, Float4::splat(threshold)), linear, s * inv);
    *a = w.splat_lane<0>() * a0 + w.splat_lane<2>() * a1;
    *b = w.splat_lane<1>() * b0 + w.splat_lane<3>() * b1;
}

inline Float4 simd_quat_mul(Float4 a, Float4 b) {
    // a.w b + (ax ay az -ax)(bw bw bw bx) + (ay az ax -ay)(bz bx by by) - (az ax ay az)(by bz bx bz)
    const __m128 neg_w = _mm_setr_ps(0.0f, 0.0f, 0.0f, -0.0f);
    const __m128 aw = _mm_shuffle_ps(a.m128(), a.m128(), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 t1 = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(a.m128(), a.m128(), _MM_SHUFFLE(0, 2, 1, 0)), neg_w),
                                 _mm_shuffle_ps(b.m128(), b.m128(), _MM_SHUFFLE(0, 3, 3, 3)));
    const __m128 t2 = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(a.m128(), a.m128(), _MM_SHUFFLE(1, 0, 2, 1)), neg_w),
                                 _mm_shuffle_ps(b.m128(), b.m128(), _MM_SHUFFLE(1, 1, 0, 2)));
    const __m128 t3 = _mm_mul_ps(_mm_shuffle_ps(a.m128(), a.m128(), _MM_SHUFFLE(2, 1, 0, 2)), _mm_shuffle_ps(b.m128(), b.m128(), _MM_SHUFFLE(2, 0, 2, 1)));
    return _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, b.m128()), t1), t2), t3);
}

// Small float4 and row helpers shared with other subsystems (all copies are 16 bytes).
inline float* vec4_copy(float* dst, const float* src) {
    Float4::load(src).store(dst);
    return dst;
}
inline float* vec3_set(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = 0.0f;
    return out;
}
// out = a times lane 0 of s on all lanes.
inline float* vec4_scale_into(float* out, const float* a, const float* s) {
    (Float4::load(a) * Float4::splat(s[0])).store(out);
    return out;
}
// out = lane L of v in all four lanes.
template <int L>
inline float* vec4_splat_lane(float* out, const float* v) {
    static_assert(L >= 0 && L < 4);
    Float4::splat(v[L]).store(out);
    return out;
}
inline float* vec4_splat_x(float* out, const float* v) { return vec4_splat_lane<0>(out, v); }
inline float* vec4_splat_y(float* out, const float* v) { return vec4_splat_lane<1>(out, v); }
inline float* vec4_splat_z(float* out, const float* v) { return vec4_splat_lane<2>(out, v); }
inline float* vec4_splat_w(float* out, const float* v) { return vec4_splat_lane<3>(out, v); }
// Rows 1 and 2 and the translation row (3) of a 4 x 4 matrix.
inline float* mat4_get_row1(float* out, const float* m) { return vec4_copy(out, m + 4); }
inline float* mat4_get_row2(float* out, const float* m) { return vec4_copy(out, m + 8); }
inline float* mat4_get_translation(float* out, const float* m) { return vec4_copy(out, m + 12); }
// The value with its sign bit cleared (NaN stays NaN).
inline float abs_float(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits &= 0x7FFFFFFFu;
    std::memcpy(&x, &bits, 4);
    return x;
}
