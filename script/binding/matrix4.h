#pragma once
// The program's 4x4 single-precision matrix and its product. Matrices act on column vectors: a
// point p maps to M p, the translation is the last column, and a times b applies b first.
//
// Some stored layouts keep the row-vector form (sixteen floats row by row, p' = p M, row 3 the
// position): the world matrix a model instance receives, the pose joints, the rig frames. Code
// holds a Mat4 and converts only where it reads or writes such a layout, with to_mat4 and
// from_mat4; the routines over that layout are in vector_math.h.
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
    // The last column, the position with its w.
    void position(float out[4]) const {
        for (int k = 0; k < 4; ++k) out[k] = m[k][3];
    }
    // The position's x, y and z; w is left as it is.
    void set_position(const float p[3]) {
        for (int k = 0; k < 3; ++k) m[k][3] = p[k];
    }
};
static_assert(sizeof(Mat4) == 64);

// out = a times b; out may be a or b. Over the same sixteen floats a column-vector product is the
// row-vector one: row i of the product is sum_k a[i][k] times row k of b.
inline void mat4_mul(Mat4& out, const Mat4& a, const Mat4& b) { mat4_product(&out.m[0][0], &a.m[0][0], &b.m[0][0]); }

// The matrix of a row-vector layout: the same transform, so the transpose of its sixteen floats.
inline Mat4 to_mat4(const float rows[16]) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) r.m[k][i] = rows[4 * i + k];
    return r;
}
// The row-vector layout of m (its transpose), written to rows.
inline void from_mat4(const Mat4& m, float rows[16]) {
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) rows[4 * i + k] = m.m[k][i];
}
