#pragma once
// The four-lane single-precision register vector of the kernels, over SSE2. Every sampling,
// blending and skinning kernel works on this one type; buffers it loads with aligned loads are
// 16-byte aligned (track slots, palettes, output windows).
#include <emmintrin.h>

#include <cstdint>

struct alignas(16) Simd4 {
    __m128 v;

    Simd4() = default;
    Simd4(__m128 x) : v(x) {}
    static Simd4 zero() { return _mm_setzero_ps(); }
    static Simd4 splat(float s) { return _mm_set1_ps(s); }
    static Simd4 set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
    static Simd4 load(const float* p) { return _mm_loadu_ps(p); }
    static Simd4 load_aligned(const float* p) { return _mm_load_ps(p); }
    void store(float* p) const { _mm_storeu_ps(p, v); }
    void store_aligned(float* p) const { _mm_store_ps(p, v); }
    void stream(float* p) const { _mm_stream_ps(p, v); }
    float x() const { return _mm_cvtss_f32(v); }
    float lane(int i) const {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return f[i & 3];
    }
    template <int I>
    Simd4 splat_lane() const {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I));
    }
};
static_assert(sizeof(Simd4) == 16 && alignof(Simd4) == 16);

inline Simd4 operator+(Simd4 a, Simd4 b) { return _mm_add_ps(a.v, b.v); }
inline Simd4 operator-(Simd4 a, Simd4 b) { return _mm_sub_ps(a.v, b.v); }
inline Simd4 operator*(Simd4 a, Simd4 b) { return _mm_mul_ps(a.v, b.v); }
inline Simd4 operator*(Simd4 a, float s) { return _mm_mul_ps(a.v, _mm_set1_ps(s)); }
inline Simd4 operator-(Simd4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
inline Simd4 simd_min(Simd4 a, Simd4 b) { return _mm_min_ps(a.v, b.v); }
inline Simd4 simd_max(Simd4 a, Simd4 b) { return _mm_max_ps(a.v, b.v); }
inline Simd4 simd_abs(Simd4 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v); }
// Lanes of b where the mask is set, else lanes of a.
inline Simd4 simd_select(Simd4 mask, Simd4 a, Simd4 b) {
    return _mm_or_ps(_mm_and_ps(mask.v, b.v), _mm_andnot_ps(mask.v, a.v));
}
inline Simd4 simd_lt(Simd4 a, Simd4 b) { return _mm_cmplt_ps(a.v, b.v); }
inline Simd4 simd_le(Simd4 a, Simd4 b) { return _mm_cmple_ps(a.v, b.v); }
inline Simd4 simd_gt(Simd4 a, Simd4 b) { return _mm_cmpgt_ps(a.v, b.v); }
inline Simd4 simd_and(Simd4 a, Simd4 b) { return _mm_and_ps(a.v, b.v); }
inline Simd4 simd_or(Simd4 a, Simd4 b) { return _mm_or_ps(a.v, b.v); }
// a * b + c.
inline Simd4 simd_madd(Simd4 a, Simd4 b, Simd4 c) { return _mm_add_ps(_mm_mul_ps(a.v, b.v), c.v); }
// The four-lane dot product in every lane.
inline Simd4 simd_dot4(Simd4 a, Simd4 b) {
    __m128 m = _mm_mul_ps(a.v, b.v);
    __m128 s = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2)));
}
inline Simd4 simd_dot3(Simd4 a, Simd4 b) {
    const Simd4 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return simd_dot4(simd_and(a, mask), b);
}
// The reciprocal estimate refined by `Steps` Newton steps (x' = x + x - d x x).
template <int Steps>
inline Simd4 simd_rcp(Simd4 d) {
    __m128 x = _mm_rcp_ps(d.v);
    for (int i = 0; i < Steps; ++i) x = _mm_sub_ps(_mm_add_ps(x, x), _mm_mul_ps(_mm_mul_ps(x, d.v), x));
    return x;
}
// The reciprocal square root estimate refined by `Steps` Newton steps (h' = h (3 - a h h) / 2).
template <int Steps>
inline Simd4 simd_rsqrt(Simd4 a) {
    __m128 h = _mm_rsqrt_ps(a.v);
    const __m128 half = _mm_set1_ps(0.5f), three = _mm_set1_ps(3.0f);
    for (int i = 0; i < Steps; ++i)
        h = _mm_mul_ps(_mm_mul_ps(half, h), _mm_sub_ps(three, _mm_mul_ps(a.v, _mm_mul_ps(h, h))));
    return h;
}
// w lane replaced by `w`.
inline Simd4 simd_with_w(Simd4 a, float w) {
    const Simd4 mask = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    return simd_select(mask, a, Simd4::splat(w));
}
// The 3-vector cross product (w lane 0).
inline Simd4 simd_cross3(Simd4 a, Simd4 b) {
    const __m128 a_yzx = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 b_yzx = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a.v, b_yzx), _mm_mul_ps(a_yzx, b.v));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
inline bool simd_is_aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }
