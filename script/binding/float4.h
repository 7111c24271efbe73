#pragma once
// The program's four-lane single-precision vector: x, y, z and a fourth lane carried along. It is
// the value of geometry, view records and culling, and the SSE2 register of the sampling, blending
// and skinning kernels (buffers those load with aligned loads are 16-byte aligned: track slots,
// palettes, output windows). The float-array routines are in vector_math.h.
#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "script/binding/vector_math.h"

struct alignas(16) Float4 {
    float x, y, z, w;

    Float4() = default;
    constexpr Float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Float4(__m128 lanes) { _mm_store_ps(&x, lanes); }
    __m128 m128() const { return _mm_load_ps(&x); }

    static Float4 zero() { return _mm_setzero_ps(); }
    static Float4 splat(float s) { return _mm_set1_ps(s); }
    static Float4 set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
    static Float4 load(const float* p) { return _mm_loadu_ps(p); }
    static Float4 load_aligned(const float* p) { return _mm_load_ps(p); }
    void store(float* p) const { _mm_storeu_ps(p, m128()); }
    void store_aligned(float* p) const { _mm_store_ps(p, m128()); }
    void stream(float* p) const { _mm_stream_ps(p, m128()); }
    float lane(int i) const {
        alignas(16) float f[4];
        _mm_store_ps(f, m128());
        return f[i & 3];
    }
    template <int I>
    Float4 splat_lane() const {
        const __m128 v = m128();
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I));
    }
};
static_assert(sizeof(Float4) == 16 && alignof(Float4) == 16);

inline Float4 operator+(Float4 a, Float4 b) { return _mm_add_ps(a.m128(), b.m128()); }
inline Float4 operator-(Float4 a, Float4 b) { return _mm_sub_ps(a.m128(), b.m128()); }
inline Float4 operator*(Float4 a, Float4 b) { return _mm_mul_ps(a.m128(), b.m128()); }
inline Float4 operator*(Float4 a, float s) { return _mm_mul_ps(a.m128(), _mm_set1_ps(s)); }
inline Float4 operator-(Float4 a) { return _mm_xor_ps(a.m128(), _mm_set1_ps(-0.0f)); }

// Lane by lane with the C library's rules: a NaN lane gives the other lane.
inline Float4 min4(Float4 a, Float4 b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
}
inline Float4 max4(Float4 a, Float4 b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), std::fmax(a.w, b.w)};
}
inline float dot3(Float4 a, Float4 b) { return vec3_dot(&a.x, &b.x); }
inline Float4 cross3(Float4 a, Float4 b) {
    Float4 r{0.0f, 0.0f, 0.0f, 0.0f};
    vec3_cross(&r.x, &a.x, &b.x);
    return r;
}
inline float length3(Float4 a) { return std::sqrt(dot3(a, a)); }

// The register forms of the kernels. simd_min and simd_max follow minps and maxps: the second
// operand when either lane is NaN.
inline Float4 simd_min(Float4 a, Float4 b) { return _mm_min_ps(a.m128(), b.m128()); }
inline Float4 simd_max(Float4 a, Float4 b) { return _mm_max_ps(a.m128(), b.m128()); }
inline Float4 simd_abs(Float4 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.m128()); }
// Lanes of b where the mask is set, else lanes of a.
inline Float4 simd_select(Float4 mask, Float4 a, Float4 b) {
    return _mm_or_ps(_mm_and_ps(mask.m128(), b.m128()), _mm_andnot_ps(mask.m128(), a.m128()));
}
inline Float4 simd_lt(Float4 a, Float4 b) { return _mm_cmplt_ps(a.m128(), b.m128()); }
inline Float4 simd_le(Float4 a, Float4 b) { return _mm_cmple_ps(a.m128(), b.m128()); }
inline Float4 simd_gt(Float4 a, Float4 b) { return _mm_cmpgt_ps(a.m128(), b.m128()); }
inline Float4 simd_and(Float4 a, Float4 b) { return _mm_and_ps(a.m128(), b.m128()); }
inline Float4 simd_or(Float4 a, Float4 b) { return _mm_or_ps(a.m128(), b.m128()); }
// a * b + c.
inline Float4 simd_madd(Float4 a, Float4 b, Float4 c) { return _mm_add_ps(_mm_mul_ps(a.m128(), b.m128()), c.m128()); }
// The four-lane dot product in every lane.
inline Float4 simd_dot4(Float4 a, Float4 b) {
    __m128 m = _mm_mul_ps(a.m128(), b.m128());
    __m128 s = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2)));
}
inline Float4 simd_dot3(Float4 a, Float4 b) {
    const Float4 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return simd_dot4(simd_and(a, mask), b);
}
// The reciprocal estimate refined by `Steps` Newton steps (x' = x + x - d x x).
template <int Steps>
inline Float4 simd_rcp(Float4 d) {
    const __m128 dv = d.m128();
    __m128 x = _mm_rcp_ps(dv);
    for (int i = 0; i < Steps; ++i) x = _mm_sub_ps(_mm_add_ps(x, x), _mm_mul_ps(_mm_mul_ps(x, dv), x));
    return x;
}
// The reciprocal square root estimate refined by `Steps` Newton steps (h' = h (3 - a h h) / 2).
template <int Steps>
inline Float4 simd_rsqrt(Float4 a) {
    const __m128 av = a.m128();
    __m128 h = _mm_rsqrt_ps(av);
    const __m128 half = _mm_set1_ps(0.5f), three = _mm_set1_ps(3.0f);
    for (int i = 0; i < Steps; ++i)
        h = _mm_mul_ps(_mm_mul_ps(half, h), _mm_sub_ps(three, _mm_mul_ps(av, _mm_mul_ps(h, h))));
    return h;
}
// w lane replaced by `w`.
inline Float4 simd_with_w(Float4 a, float w) {
    const Float4 mask = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    return simd_select(mask, a, Float4::splat(w));
}
// The 3-vector cross product (w lane 0).
inline Float4 simd_cross3(Float4 a, Float4 b) {
    const __m128 av = a.m128(), bv = b.m128();
    const __m128 a_yzx = _mm_shuffle_ps(av, av, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 b_yzx = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(av, b_yzx), _mm_mul_ps(a_yzx, bv));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
inline bool simd_is_aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }
