#include "anim/clips/quat_math.h"

#include <cstring>

namespace {
// pi / 2 split into a leading part exact in few bits and its remainder.
constexpr float kHalfPiHigh = 1.5703125f;
constexpr float kHalfPiLow = 4.8382679e-4f;
constexpr float kTwoOverPi = 0.63661977236758134f;
// Minimax fits on |r| <= pi / 4.
constexpr float kS1 = -1.6666654611e-1f, kS2 = 8.3321608736e-3f, kS3 = -1.9515295891e-4f;
constexpr float kC1 = -0.49999894781f, kC2 = 4.165629457849e-2f, kC3 = -1.359782311174e-3f;
// acos(x) ~ sqrt(1 - x) (a0 + a1 x + ... + a7 x^7) on [0, 1].
constexpr float kAcos[8] = {1.5707963050f, -0.2145988016f, 0.0889789874f, -0.0501743046f,
                            0.0308918810f, -0.0170881256f, 0.0066700901f, -0.0012624911f};
}  // namespace

void vec4_sincos(Simd4 x, Simd4* sine, Simd4* cosine) {
    const __m128 sign = _mm_and_ps(x.v, _mm_set1_ps(-0.0f));
    const __m128 half = _mm_or_ps(_mm_set1_ps(0.5f), sign);
    const __m128i k = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x.v, _mm_set1_ps(kTwoOverPi)), half));
    const __m128 kf = _mm_cvtepi32_ps(k);
    const Simd4 r = _mm_sub_ps(_mm_sub_ps(x.v, _mm_mul_ps(kf, _mm_set1_ps(kHalfPiHigh))), _mm_mul_ps(kf, _mm_set1_ps(kHalfPiLow)));
    const Simd4 z = r * r;
    const Simd4 s = r + r * z * (Simd4::splat(kS1) + z * (Simd4::splat(kS2) + z * Simd4::splat(kS3)));
    const Simd4 c = Simd4::splat(1.0f) + z * (Simd4::splat(kC1) + z * (Simd4::splat(kC2) + z * Simd4::splat(kC3)));
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    auto pick = [&](__m128i m) {
        const Simd4 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(m, one), one));
        const Simd4 neg = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(m, two), 30));  // bit 1 moved to the sign bit
        return Simd4(_mm_xor_ps(simd_select(odd, s, c).v, neg.v));
    };
    // Infinite lanes answer all bits set.
    const __m128 inf = _mm_cmpeq_ps(simd_abs(x).v, _mm_set1_ps(__builtin_inff()));
    // A zero lane gives the input itself, so -0 keeps its sign.
    const Simd4 zero = _mm_cmpeq_ps(x.v, _mm_setzero_ps());
    *sine = _mm_or_ps(simd_select(zero, pick(k), x).v, inf);
    *cosine = _mm_or_ps(pick(_mm_add_epi32(k, one)).v, inf);
}

Simd4 simd_acos_positive(Simd4 x) {
    Simd4 p = Simd4::splat(kAcos[7]);
    for (int i = 6; i >= 0; --i) p = simd_madd(p, x, Simd4::splat(kAcos[i]));
    const Simd4 a = Simd4::splat(1.0f) - x;
    const Simd4 h = simd_rsqrt<2>(a);
    // sqrt(1 - x) = (1 - x) / sqrt(1 - x); 0 when 1 - x or the estimate is 0 (or not finite).
    const Simd4 ok = simd_and(simd_gt(a, Simd4::zero()), simd_lt(h, Simd4::splat(__builtin_inff())));
    return simd_and(ok, a * h * p);
}

Simd4 simd_slerp(Simd4 q0, Simd4 q1, float t, float threshold) {
    const Simd4 d = simd_dot4(q0, q1);
    const Simd4 x = simd_abs(d);
    const Simd4 theta = simd_acos_positive(x);
    const Simd4 lanes = Simd4::set(1.0f, 1.0f - t, t, 1.0f - t) * theta;
    Simd4 s, c;
    vec4_sincos(lanes, &s, &c);
    const Simd4 sin_theta = s.splat_lane<0>();
    Simd4 inv = simd_rcp<1>(sin_theta);
    inv = inv + inv - inv * sin_theta * inv;  // one more step for the ratios
    Simd4 w0 = s.splat_lane<1>() * inv, w1 = s.splat_lane<2>() * inv;
    const Simd4 linear = simd_le(Simd4::splat(threshold), x);  // x >= T
    w0 = simd_select(linear, w0, Simd4::splat(1.0f - t));
    w1 = simd_select(linear, w1, Simd4::splat(t));
    const Simd4 flip = simd_and(simd_lt(d, Simd4::zero()), Simd4::splat(-0.0f));
    const Simd4 a = _mm_xor_ps(q0.v, flip.v);
    return w0 * a + w1 * q1;
}

float* quat_slerp(float* out, const float* weight, const float* q0, const float* q1, const float* threshold) {
    simd_slerp(Simd4::load(q0), Simd4::load(q1), weight[0], threshold[0]).store(out);
    return out;
}

Simd4 simd_quat_mul(Simd4 a, Simd4 b) {
    // a.w b + (ax ay az -ax)(bw bw bw bx) + (ay az ax -ay)(bz bx by by) - (az ax ay az)(by bz bx bz)
    const __m128 neg_w = _mm_setr_ps(0.0f, 0.0f, 0.0f, -0.0f);
    const __m128 aw = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 t1 = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 2, 1, 0)), neg_w),
                                 _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(0, 3, 3, 3)));
    const __m128 t2 = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 0, 2, 1)), neg_w),
                                 _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(1, 1, 0, 2)));
    const __m128 t3 = _mm_mul_ps(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 1, 0, 2)), _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(2, 0, 2, 1)));
    return _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, b.v), t1), t2), t3);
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
