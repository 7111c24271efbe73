// The decoder's inverse transforms: the integer 8 x 8 transform in its reduced, dense and paired
// forms (16-bit vector passes where SSE2 is there, exact 32-bit lanes otherwise) and the
// transform-domain enlargement of 4:2:0 chroma blocks.
#include "vector/jpeg/jpeg_transform.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vector/jpeg/jpeg_decoder.h"

using jpeg_transform::clamp_sample;

namespace {

// Per zig-zag count k (index k - 1): the number of leading columns the first k positions
// reach, and per column the number of leading rows they reach in it.
struct ReachTables {
    uint8_t cols[64];
    uint8_t column_height[64][8];
    ReachTables() {
        uint8_t height[8] = {};
        int32_t c = 0;
        for (int32_t k = 0; k < 64; ++k) {
            int32_t row = kJpegZigZag[k] / 8, col = kJpegZigZag[k] % 8;
            height[col] = std::max<uint8_t>(height[col], static_cast<uint8_t>(row + 1));
            c = std::max(c, col + 1);
            cols[k] = static_cast<uint8_t>(c);
            std::memcpy(column_height[k], height, 8);
        }
    }
};
const ReachTables kReach;

// One pass of the integer inverse transform over eight inputs, in units that keep 13 fraction
// bits in the products.
// Wrapping arithmetic: corrupt streams can hold coefficients whose products leave int32; the
// samples are then garbage but the arithmetic stays defined.
inline void idct_1d(int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5, int32_t s6,
                    int32_t s7, int32_t* o) {
    using u = uint32_t;
    u i0 = u(s0), i1 = u(s1), i2 = u(s2), i3 = u(s3), i4 = u(s4), i5 = u(s5), i6 = u(s6), i7 = u(s7);
    u z1 = (i2 + i6) * 4433u;
    u tmp2 = z1 + i6 * u(-15137);
    u tmp3 = z1 + i2 * 6270u;
    u tmp0 = (i0 + i4) * 8192u;
    u tmp1 = (i0 - i4) * 8192u;
    u tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    u t0 = i7, t1 = i5, t2 = i3, t3 = i1;
    u za = t0 + t3, zb = t1 + t2, zc = t0 + t2, zd = t1 + t3;
    u z5 = (zc + zd) * 9633u;
    t0 *= 2446u;
    t1 *= 16819u;
    t2 *= 25172u;
    t3 *= 12299u;
    za *= u(-7373);
    zb *= u(-20995);
    zc = zc * u(-16069) + z5;
    zd = zd * u(-3196) + z5;
    t0 += za + zc;
    t1 += zb + zd;
    t2 += zb + zc;
    t3 += za + zd;
    o[0] = int32_t(tmp10 + t3);
    o[7] = int32_t(tmp10 - t3);
    o[1] = int32_t(tmp11 + t2);
    o[6] = int32_t(tmp11 - t2);
    o[2] = int32_t(tmp12 + t1);
    o[5] = int32_t(tmp12 - t1);
    o[3] = int32_t(tmp13 + t0);
    o[4] = int32_t(tmp13 - t0);
}

// The same transform over eight independent lanes at once (the compiler turns the lane loop into
// vector code): in[k][lane] are the eight inputs of each lane, out[n][lane] its scaled outputs.
inline void idct_lanes(const int32_t (*in)[8], int32_t (*out)[8], uint32_t bias, int shift) {
    for (int l = 0; l < 8; ++l) {
        int32_t o[8];
        idct_1d(in[0][l], in[1][l], in[2][l], in[3][l], in[4][l], in[5][l], in[6][l], in[7][l], o);
        for (int n = 0; n < 8; ++n) out[n][l] = int32_t(uint32_t(o[n]) + bias) >> shift;
    }
}

// Full transform through the lane kernel: columns first, then rows through a transpose.
void idct_dense_lanes(const int16_t* c, uint8_t* out, int32_t stride) {
    alignas(32) int32_t in[8][8], ws[8][8], wt[8][8], res[8][8];
    for (int i = 0; i < 64; ++i) in[i / 8][i % 8] = c[i];
    idct_lanes(in, ws, 1024u, 11);  // ws[v][u]
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) wt[u][v] = ws[v][u];
    idct_lanes(wt, res, 0x2020000u, 18);  // res[x][y]
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[y * stride + x] = clamp_sample(res[x][y]);
}

#if !defined(__SSE2__)
void idct_reduced(const int16_t* c, const uint8_t* column_height, int32_t cols, uint8_t* out, int32_t stride);
#endif

#if defined(__SSE2__)
// The same transform on 16-bit lanes with paired multiply-adds: eight transforms a pass, the
// products of each output folded into coefficient pairs (the even part's rotation and the odd
// part's four-term sums expand to fixed pairs), so every sum equals the scalar one modulo 2^32.
// The first pass's outputs must fit 16 bits to feed the second; blocks whose intermediates do
// not (only possible for coefficients no encoder of 8-bit samples makes) take the lane kernel.
inline __m128i coefficient_pair(int16_t even, int16_t odd) {
    return _mm_set_epi16(odd, even, odd, even, odd, even, odd, even);
}

// With Low4, inputs 4 to 7 are known to be zero and their products are skipped.
template <int Shift, bool Low4 = false>
inline void idct_pass_sse2(const __m128i* in, __m128i (&lo)[8], __m128i (&hi)[8], __m128i bias) {
    auto madd2 = [](__m128i a, __m128i b, __m128i ab, __m128i& rlo, __m128i& rhi) {
        rlo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), ab);
        rhi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), ab);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i in4 = Low4 ? zero : in[4], in6 = Low4 ? zero : in[6];
    __m128i tmp0[2], tmp1[2], tmp2[2], tmp3[2];
    madd2(in[0], in4, coefficient_pair(8192, 8192), tmp0[0], tmp0[1]);
    if (Low4) {
        tmp1[0] = tmp0[0];
        tmp1[1] = tmp0[1];
    } else {
        madd2(in[0], in4, coefficient_pair(8192, -8192), tmp1[0], tmp1[1]);
    }
    madd2(in[2], in6, coefficient_pair(4433, -10704), tmp2[0], tmp2[1]);
    madd2(in[2], in6, coefficient_pair(10703, 4433), tmp3[0], tmp3[1]);
    // Odd part: t[j] = a * in1 + b * in3 + c * in5 + d * in7.
    static const int16_t kOdd[4][4] = {
        {2260, -6436, 9633, -11363}, {6437, -11362, 2261, 9633}, {9633, -2259, -11362, -6436}, {11363, 9633, 6437, 2260}};
    const __m128i l13 = _mm_unpacklo_epi16(in[1], in[3]), h13 = _mm_unpackhi_epi16(in[1], in[3]);
    const __m128i l57 = Low4 ? zero : _mm_unpacklo_epi16(in[5], in[7]), h57 = Low4 ? zero : _mm_unpackhi_epi16(in[5], in[7]);
    __m128i t[4][2];
    for (int j = 0; j < 4; ++j) {
        const __m128i ab = coefficient_pair(kOdd[j][0], kOdd[j][1]), cd = coefficient_pair(kOdd[j][2], kOdd[j][3]);
        if (Low4) {
            t[j][0] = _mm_madd_epi16(l13, ab);
            t[j][1] = _mm_madd_epi16(h13, ab);
        } else {
            t[j][0] = _mm_add_epi32(_mm_madd_epi16(l13, ab), _mm_madd_epi16(l57, cd));
            t[j][1] = _mm_add_epi32(_mm_madd_epi16(h13, ab), _mm_madd_epi16(h57, cd));
        }
    }
    for (int h = 0; h < 2; ++h) {
        const __m128i e0 = _mm_add_epi32(_mm_add_epi32(tmp0[h], tmp3[h]), bias);  // tmp10
        const __m128i e3 = _mm_add_epi32(_mm_sub_epi32(tmp0[h], tmp3[h]), bias);  // tmp13
        const __m128i e1 = _mm_add_epi32(_mm_add_epi32(tmp1[h], tmp2[h]), bias);  // tmp11
        const __m128i e2 = _mm_add_epi32(_mm_sub_epi32(tmp1[h], tmp2[h]), bias);  // tmp12
        __m128i(&o)[8] = h == 0 ? lo : hi;
        o[0] = _mm_srai_epi32(_mm_add_epi32(e0, t[3][h]), Shift);
        o[7] = _mm_srai_epi32(_mm_sub_epi32(e0, t[3][h]), Shift);
        o[1] = _mm_srai_epi32(_mm_add_epi32(e1, t[2][h]), Shift);
        o[6] = _mm_srai_epi32(_mm_sub_epi32(e1, t[2][h]), Shift);
        o[2] = _mm_srai_epi32(_mm_add_epi32(e2, t[1][h]), Shift);
        o[5] = _mm_srai_epi32(_mm_sub_epi32(e2, t[1][h]), Shift);
        o[3] = _mm_srai_epi32(_mm_add_epi32(e3, t[0][h]), Shift);
        o[4] = _mm_srai_epi32(_mm_sub_epi32(e3, t[0][h]), Shift);
    }
}

inline void transpose8x8_epi16(__m128i* r) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The first pass over r[0..7] (r[4..7] unread with Low4), its outputs packed back into r. False
// when an output leaves 16 bits, (v + 32768) >> 16 being 0 exactly for the values a lane holds.
template <bool Low4>
bool first_pass_sse2(__m128i (&r)[8]) {
    __m128i lo[8], hi[8];
    idct_pass_sse2<11, Low4>(r, lo, hi, _mm_set1_epi32(1024));
    const __m128i half = _mm_set1_epi32(32768);
    __m128i outside = _mm_setzero_si128();
    for (int n = 0; n < 8; ++n) {
        outside = _mm_or_si128(outside, _mm_srai_epi32(_mm_add_epi32(lo[n], half), 16));
        outside = _mm_or_si128(outside, _mm_srai_epi32(_mm_add_epi32(hi[n], half), 16));
        r[n] = _mm_packs_epi32(lo[n], hi[n]);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(outside, _mm_setzero_si128())) == 0xFFFF;
}

// The second pass over transposed first-pass outputs; `rows` receives the clamped sample rows
// as 16-bit lanes.
template <bool Low4>
void second_pass_sse2(const __m128i* in, __m128i (&rows)[8]) {
    __m128i lo[8], hi[8];
    idct_pass_sse2<18, Low4>(in, lo, hi, _mm_set1_epi32(0x2020000));
    for (int n = 0; n < 8; ++n) rows[n] = _mm_packs_epi32(lo[n], hi[n]);
    transpose8x8_epi16(rows);
}

// A block whose non-zero coefficients all lie in the top-left 4 x 4 corner: rows 4 to 7 feed
// nothing to the first pass, and columns 4 to 7 stay zero through it, so neither pass needs
// their products.
void idct_corner4(const int16_t* c, uint8_t* out, int32_t stride) {
    __m128i r[8];
    for (int k = 0; k < 4; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * k));
    if (!first_pass_sse2<true>(r)) {
        idct_dense_lanes(c, out, stride);
        return;
    }
    transpose8x8_epi16(r);
    second_pass_sse2<true>(r, r);
    for (int y = 0; y < 8; y += 2) {
        const __m128i two = _mm_packus_epi16(r[y], r[y + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), two);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 1) * stride), _mm_srli_si128(two, 8));
    }
}

void idct_dense(const int16_t* c, uint8_t* out, int32_t stride) {
    __m128i r[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * k));
    if (!first_pass_sse2<false>(r)) {
        idct_dense_lanes(c, out, stride);
        return;
    }
    transpose8x8_epi16(r);
    second_pass_sse2<false>(r, r);
    for (int y = 0; y < 8; y += 2) {
        const __m128i two = _mm_packus_epi16(r[y], r[y + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), two);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 1) * stride), _mm_srli_si128(two, 8));
    }
}
#endif

// The two corners of a pair as separate coefficient blocks.
void split_corner_pair(const int16_t (*rows)[8], int16_t (&a)[64], int16_t (&b)[64]) {
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 4; ++u) {
            a[v * 8 + u] = rows[v][u];
            b[v * 8 + u] = rows[v][4 + u];
        }
}

#if defined(__SSE2__)
// Two 4 x 4 corners at once: rows[v] holds row v of corner A in lanes 0-3 and of corner B in
// lanes 4-7, so one first pass serves both; its transpose hands A's second-pass inputs in
// registers 0-3 and B's in 4-7. Each 8 x 8 result is written with a stride of 8.
// The pair's rows as registers (`rows` 0 to 3).
void idct_corner4_pair_sse2(const __m128i* rows, uint8_t* out_a, uint8_t* out_b) {
    __m128i r[8];
    for (int k = 0; k < 4; ++k) r[k] = rows[k];
    if (!first_pass_sse2<true>(r)) {
        int16_t stored[4][8];
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(stored[k]), rows[k]);
        int16_t a[64] = {}, b[64] = {};
        split_corner_pair(stored, a, b);
        idct_dense_lanes(a, out_a, 8);
        idct_dense_lanes(b, out_b, 8);
        return;
    }
    transpose8x8_epi16(r);
    for (int half_index = 0; half_index < 2; ++half_index) {
        __m128i q[8];
        second_pass_sse2<true>(r + 4 * half_index, q);
        uint8_t* out = half_index ? out_b : out_a;
        for (int y = 0; y < 8; y += 2)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8), _mm_packus_epi16(q[y], q[y + 1]));
    }
}

void idct_corner4_pair(const int16_t (*rows)[8], uint8_t* out_a, uint8_t* out_b) {
    __m128i r[4];
    for (int k = 0; k < 4; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k]));
    idct_corner4_pair_sse2(r, out_a, out_b);
}
#else
void idct_dense(const int16_t* c, uint8_t* out, int32_t stride) { idct_dense_lanes(c, out, stride); }
void idct_corner4(const int16_t* c, uint8_t* out, int32_t stride) {
    static const uint8_t heights[8] = {4, 4, 4, 4, 0, 0, 0, 0};
    idct_reduced(c, heights, 4, out, stride);
}
void idct_corner4_pair(const int16_t (*rows)[8], uint8_t* out_a, uint8_t* out_b) {
    int16_t a[64] = {}, b[64] = {};
    split_corner_pair(rows, a, b);
    idct_corner4(a, out_a, 8);
    idct_corner4(b, out_b, 8);
}
#endif

#if !defined(__SSE2__)
// The first pass runs down each column of vertical frequencies (with 2 extra fraction bits),
// the second along each row and adds the level shift. Columns beyond `cols` are zero, and
// column u holds non-zero values only in its first column_height[u] rows.
void idct_reduced(const int16_t* c, const uint8_t* column_height, int32_t cols, uint8_t* out, int32_t stride) {
    int32_t ws[64];
    for (int32_t u = 0; u < cols; ++u) {
        int32_t height = column_height[u];
        if (height == 0) {
            for (int32_t v = 0; v < 8; ++v) ws[v * 8 + u] = 0;
        } else if (height == 1) {
            int32_t dc = c[u] * 4;
            for (int32_t v = 0; v < 8; ++v) ws[v * 8 + u] = dc;
        } else {
            int32_t o[8];
            idct_1d(c[u], c[8 + u], c[16 + u], c[24 + u], c[32 + u], c[40 + u], c[48 + u], c[56 + u], o);
            for (int32_t v = 0; v < 8; ++v) ws[v * 8 + u] = int32_t(uint32_t(o[v]) + 1024u) >> 11;
        }
    }
    if (cols == 1) {
        for (int32_t y = 0; y < 8; ++y) std::memset(out + y * stride, clamp_sample((ws[y * 8] + 4112) >> 5), 8);
        return;
    }
    for (int32_t y = 0; y < 8; ++y) {
        int32_t* w = ws + y * 8;
        for (int32_t u = cols; u < 8; ++u) w[u] = 0;
        int32_t o[8];
        idct_1d(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], o);
        for (int32_t x = 0; x < 8; ++x) out[y * stride + x] = clamp_sample(int32_t(uint32_t(o[x]) + 0x2020000u) >> 18);
    }
}
#endif

// The 4 x 4 mixing matrix of the DCT-domain enlargement, in 1/1024.
constexpr int32_t kMix[4][4] = {{928, -325, 218, -184}, {426, 810, -360, 284}, {-75, 526, 787, -383}, {23, -99, 502, 887}};

#if defined(__SSE2__)
// The mixed terms of eight 8-vectors at once: lane l of x[j] is entry j of vector l. mix[k] gets
// (kMix[k] . (x1, x3, x5, x7) + 512) >> 10 of every vector as two 32-bit halves (lanes 0-3 and 4-7).
inline void mix_terms_sse2(const __m128i (&x)[8], __m128i (&lo)[4], __m128i (&hi)[4]) {
    const __m128i l13 = _mm_unpacklo_epi16(x[1], x[3]), h13 = _mm_unpackhi_epi16(x[1], x[3]);
    const __m128i l57 = _mm_unpacklo_epi16(x[5], x[7]), h57 = _mm_unpackhi_epi16(x[5], x[7]);
    const __m128i round = _mm_set1_epi32(512);
    for (int k = 0; k < 4; ++k) {
        const __m128i ab = coefficient_pair(static_cast<int16_t>(kMix[k][0]), static_cast<int16_t>(kMix[k][1]));
        const __m128i cd = coefficient_pair(static_cast<int16_t>(kMix[k][2]), static_cast<int16_t>(kMix[k][3]));
        lo[k] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(l13, ab), _mm_madd_epi16(l57, cd)), round), 10);
        hi[k] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(h13, ab), _mm_madd_epi16(h57, cd)), round), 10);
    }
}

// The low 16 bits of each 32-bit lane of a and b, in order (a's four, then b's).
inline __m128i pack_low16(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

// The enlargement of upsample_chroma_block_scalar on 16-bit lanes, with exactly its results:
// the horizontal terms of the eight rows come from one transpose and paired multiply-adds; a
// second transpose lines up each vertical vector; the quadrant coefficients only add and subtract
// the vertical terms and keep their low 16 bits, so those are formed modulo 2^16 alike. The
// vertical terms multiply the horizontal ones, which must therefore fit 16 bits: false (nothing
// written) when one does not, which needs coefficients far outside what 8-bit samples give.
bool upsample_chroma_sse2(const int16_t* coefs, int32_t rows, uint8_t* out) {
    __m128i x[8];
    for (int r = 0; r < 8; ++r)
        x[r] = r < rows ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefs + 8 * r)) : _mm_setzero_si128();
    transpose8x8_epi16(x);  // x[j]: entry j of every row
    __m128i lo[4], hi[4];
    mix_terms_sse2(x, lo, hi);
    const __m128i half = _mm_set1_epi32(32768);
    __m128i outside = _mm_setzero_si128();
    __m128i mix[4];
    for (int k = 0; k < 4; ++k) {
        outside = _mm_or_si128(outside, _mm_srai_epi32(_mm_add_epi32(lo[k], half), 16));
        outside = _mm_or_si128(outside, _mm_srai_epi32(_mm_add_epi32(hi[k], half), 16));
        mix[k] = _mm_packs_epi32(lo[k], hi[k]);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(outside, _mm_setzero_si128())) != 0xFFFF) return false;
    // h[u]: the primary horizontal term u of every row; h[4 + u]: the secondary one. Even terms
    // pick entry 2u as primary and mix the odd entries as secondary; odd terms the other way.
    __m128i h[8];
    for (int u = 0; u < 4; ++u) {
        h[u] = (u & 1) ? mix[u] : x[2 * u];
        h[4 + u] = (u & 1) ? x[2 * u] : mix[u];
    }
    transpose8x8_epi16(h);  // h[r]: row r's primary terms in lanes 0-3, secondary in 4-7
    mix_terms_sse2(h, lo, hi);
    // Per vertical term v, lanes (horizontal secondary, u): p the vertical primary, s the secondary.
    __m128i p[4], s[4];
    for (int v = 0; v < 4; ++v) {
        const __m128i m = pack_low16(lo[v], hi[v]);
        p[v] = (v & 1) ? m : h[2 * v];
        s[v] = (v & 1) ? h[2 * v] : m;
    }
    for (int bottom = 0; bottom < 2; ++bottom) {
        __m128i quadrant_rows[4];
        for (int v = 0; v < 4; ++v) {
            // Lanes 0-3 the horizontal primary combined vertically, 4-7 the secondary; left
            // quadrants take their sum, right ones their difference.
            const __m128i t = bottom ? _mm_sub_epi16(p[v], s[v]) : _mm_add_epi16(p[v], s[v]);
            const __m128i swapped = _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2));
            quadrant_rows[v] = _mm_unpacklo_epi64(_mm_add_epi16(t, swapped), _mm_sub_epi16(t, swapped));
        }
        idct_corner4_pair_sse2(quadrant_rows, out + (2 * bottom) * 64, out + (2 * bottom + 1) * 64);
    }
    return true;
}
#endif

}  // namespace

void JpegDecoder::idct_block(const int16_t* coefs, int32_t k, uint8_t* out, int32_t stride) {
    if (k <= 1) {
        uint8_t s = clamp_sample(((coefs[0] + 4) >> 3) + 128);
        for (int32_t y = 0; y < 8; ++y) std::memset(out + y * stride, s, 8);
        return;
    }
    k = std::min(k, 64);
#if defined(__SSE2__)
    // The first ten zig-zag positions lie in the top-left 4 x 4 corner.
    if (k > 2 && k <= 10) {
        idct_corner4(coefs, out, stride);
        return;
    }
#endif
    if (k > 2) {
        idct_dense(coefs, out, stride);
        return;
    }
    // DC and the first horizontal term: the first pass leaves 4 x each term down its column,
    // so all eight rows come out equal and one row transform serves them.
    int32_t o[8];
    idct_1d(coefs[0] * 4, coefs[1] * 4, 0, 0, 0, 0, 0, 0, o);
    uint8_t row[8];
    for (int32_t x = 0; x < 8; ++x) row[x] = clamp_sample(int32_t(uint32_t(o[x]) + 0x2020000u) >> 18);
    for (int32_t y = 0; y < 8; ++y) std::memcpy(out + y * stride, row, 8);
}

void JpegDecoder::idct_full(const int16_t* coefs, uint8_t* out, int32_t stride) {
    int32_t ws[64];
    for (int32_t u = 0; u < 8; ++u) {
        int32_t o[8];
        const int16_t* c = coefs + u;
        idct_1d(c[0], c[8], c[16], c[24], c[32], c[40], c[48], c[56], o);
        for (int32_t v = 0; v < 8; ++v) ws[v * 8 + u] = int32_t(uint32_t(o[v]) + 1024u) >> 11;
    }
    for (int32_t y = 0; y < 8; ++y) {
        int32_t o[8];
        const int32_t* w = ws + y * 8;
        idct_1d(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], o);
        for (int32_t x = 0; x < 8; ++x) out[y * stride + x] = clamp_sample(int32_t(uint32_t(o[x]) + 0x2020000u) >> 18);
    }
}

void JpegDecoder::upsample_chroma_block(const int16_t* coefs, uint8_t* out, int32_t coef_count) {
#if defined(__SSE2__)
    const uint8_t* reach = kReach.column_height[std::clamp(coef_count, 1, 64) - 1];
    if (upsample_chroma_sse2(coefs, *std::max_element(reach, reach + 8), out)) return;
#endif
    upsample_chroma_block_scalar(coefs, out, coef_count);
}

void JpegDecoder::upsample_chroma_block_scalar(const int16_t* coefs, uint8_t* out, int32_t coef_count) {
    // One 8-vector's terms: for even k the primary term picks x[2k] and the secondary mixes the
    // odd entries; for odd k the other way round. Written out per k so nothing branches.
    auto terms = [](const auto* x, int32_t stride, int32_t (&primary)[4], int32_t (&secondary)[4]) {
        const int32_t o0 = x[stride], o1 = x[3 * stride], o2 = x[5 * stride], o3 = x[7 * stride];
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t mix = (kMix[k][0] * o0 + kMix[k][1] * o1 + kMix[k][2] * o2 + kMix[k][3] * o3 + 512) >> 10;
            const int32_t pick = x[2 * k * stride];
            primary[k] = (k & 1) ? mix : pick;
            secondary[k] = (k & 1) ? pick : mix;
        }
    };
    // Horizontal terms of every row: h[secondary][row][u].
    int32_t h[2][8][4];
    const uint8_t* reach = kReach.column_height[std::clamp(coef_count, 1, 64) - 1];
    const int32_t rows = *std::max_element(reach, reach + 8);
    for (int32_t r = 0; r < rows; ++r) terms(coefs + r * 8, 1, h[0][r], h[1][r]);
    for (int32_t r = rows; r < 8; ++r)
        for (int32_t u = 0; u < 4; ++u) h[0][r][u] = h[1][r][u] = 0;
    // Products p[vertical secondary][horizontal secondary][v][u].
    int32_t p[2][2][4][4];
    for (int32_t hs = 0; hs < 2; ++hs)
        for (int32_t u = 0; u < 4; ++u) {
            int32_t pv[4], sv[4];
            terms(&h[hs][0][u], 4, pv, sv);
            for (int32_t v = 0; v < 4; ++v) {
                p[0][hs][v][u] = pv[v];
                p[1][hs][v][u] = sv[v];
            }
        }
    // Quadrant coefficients: top (vertical primary + secondary) or bottom (primary - secondary),
    // left (horizontal primary + secondary) or right (primary - secondary). The left and right
    // quadrant of each half share one call of the paired corner transform (every variant of the
    // transform gives the same samples).
    for (int32_t bottom = 0; bottom < 2; ++bottom) {
        int16_t rows[4][8];
        for (int32_t v = 0; v < 4; ++v)
            for (int32_t u = 0; u < 4; ++u) {
                const int32_t pp = p[0][0][v][u], ps = p[0][1][v][u], sp = p[1][0][v][u], ss = p[1][1][v][u];
                const int32_t vp = bottom ? pp - sp : pp + sp;  // primary horizontal, vertical combined
                const int32_t vsec = bottom ? ps - ss : ps + ss;
                rows[v][u] = static_cast<int16_t>(vp + vsec);
                rows[v][4 + u] = static_cast<int16_t>(vp - vsec);
            }
        idct_corner4_pair(rows, out + (2 * bottom) * 64, out + (2 * bottom + 1) * 64);
    }
}
