#pragma once
// The program's 4x4 single-precision matrix and its product. Matrices act on column vectors: a
// point p maps to M p, the translation is the last column, and a times b applies b first. (The
// row-vector matrices are in vector_math.h and matrix_rows.h.)
#include <cstdint>

#include "script/binding/vector_math.h"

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

// out = a times b; out may be a or b. Over the same sixteen floats a column-vector product is the
// row-vector one: row i of the product is sum_k a[i][k] times row k of b.
inline void mat4_mul(const Mat4& a, Mat4& out, const Mat4& b) { mat4_product(&out.m[0][0], &a.m[0][0], &b.m[0][0]); }
