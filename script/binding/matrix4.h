#pragma once
// The program's 4x4 single-precision matrix and its product. Matrices act on column vectors: a
// point p maps to M p, the translation is the last column, and a times b applies b first. (The
// row-vector matrices are in vector_math.h and matrix_rows.h.)
#include <cstdint>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

struct alignas(16) Mat4 {
    float m[4][4];  // m[row][column]

    static Mat4 identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
    static Mat4 translation(float x, float y, float z) {
        Mat4 r = identity();
        r.m[0][3] = x;
        r.m[1][3] = y;
        r.m[2][3] = z;
        return r;
    }
};
static_assert(sizeof(Mat4) == 64);

// out = a times b; out may be a or b.
// Each row of the product is a combination of b's rows, formed four lanes at a time.
inline void mat4_mul(const Mat4& a, Mat4& out, const Mat4& b) {
#if defined(__SSE2__)
    const __m128 b0 = _mm_load_ps(b.m[0]), b1 = _mm_load_ps(b.m[1]), b2 = _mm_load_ps(b.m[2]), b3 = _mm_load_ps(b.m[3]);
    __m128 rows[4];
    for (int i = 0; i < 4; ++i) {
        __m128 r = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0);
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
        rows[i] = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
    }
    for (int i = 0; i < 4; ++i) _mm_store_ps(out.m[i], rows[i]);
#else
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
#endif
}
