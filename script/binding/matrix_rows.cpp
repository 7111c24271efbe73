/*
 * Converts between unit quaternions, row-vector matrices and Euler angles, and multiplies matrices
 * with the right-hand factor given first. The functions share no state and call none of each
 * other. The Euler routine builds its matrix for column vectors, so its entries are the transpose
 * of those the other two quaternion routines read and write.
 */
#include "script/binding/matrix_rows.h"

#include <cmath>

#include "script/binding/vector_math.h"

void quat_to_euler_ordered(const float q[4], int32_t order, float out[3]) {
    // Axis sequences by code; an even (cyclic) sequence has parity +1.
    static constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    static constexpr float kParity[6] = {1, -1, -1, 1, 1, -1};
    const int c = order >= 0 && order <= 5 ? order : kEulerHeadingAttitudeBank;
    const int i = kAxes[c][0], j = kAxes[c][1], k = kAxes[c][2];
    const float p = kParity[c];
    // The rotation as a matrix acting on column vectors: R = R_i R_j R_k.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // For code 0 this is r[0][2], the sine of the middle angle; odd sequences hold it negated,
    // which p undoes.
    const float s = p * r[i][k];
    // Rounding can carry s slightly past 1, where asin would return NaN.
    out[j] = std::asin(s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s));
    if (std::fabs(s) >= kEulerGimbalThreshold) {
        out[k] = 0.0f;
        out[i] = std::atan2(p * r[k][j], r[j][j]);
    } else {
        // Both arguments carry the middle angle's cosine as a common positive factor, which atan2
        // cancels; near the lock it vanishes, hence the branch above.
        out[i] = std::atan2(-p * r[j][k], r[k][k]);
        out[k] = std::atan2(-p * r[i][j], r[i][i]);
    }
}

void mat4_mul(const Mat4Rows& a, Mat4Rows& out, const Mat4Rows& b) {
    mat4_product(&out.row[0][0], &b.row[0][0], &a.row[0][0]);
}

void mat34_mul(const Mat34Rows& a, Mat34Rows& out, const Mat34Rows& b) {
    // Built in a local because out may be a or b, whose rows are still being read.
    Mat34Rows r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            r.row[i][j] = b.row[i][0] * a.row[0][j] + b.row[i][1] * a.row[1][j] + b.row[i][2] * a.row[2][j];
    out = r;
}

void quat_from_matrix(float out[4], const Mat4Rows& mat) {
    const float(*m)[4] = mat.row;
    const float t = m[0][0] + m[1][1] + m[2][2];
    float q[4], d;
    // Each case takes d as four times the square of one component, chosen large enough to divide
    // by safely.
    if (t > 0.0f) {
        d = 1.0f + t;
        q[0] = m[1][2] - m[2][1];
        q[1] = m[2][0] - m[0][2];
        q[2] = m[0][1] - m[1][0];
        q[3] = d;
    } else if (m[0][0] < m[2][2] && m[1][1] < m[2][2]) {
        d = 1.0f - m[0][0] - m[1][1] + m[2][2];
        q[0] = m[2][0] + m[0][2];
        q[1] = m[1][2] + m[2][1];
        q[2] = d;
        q[3] = m[0][1] - m[1][0];
    } else if (m[0][0] < m[1][1]) {
        d = 1.0f - m[0][0] + m[1][1] - m[2][2];
        q[0] = m[0][1] + m[1][0];
        q[1] = d;
        q[2] = m[1][2] + m[2][1];
        q[3] = m[2][0] - m[0][2];
    } else {
        d = 1.0f + m[0][0] - m[1][1] - m[2][2];
        q[0] = d;
        q[1] = m[0][1] + m[1][0];
        q[2] = m[2][0] + m[0][2];
        q[3] = m[1][2] - m[2][1];
    }
    // Every q[k] is four times the component times the chosen one, so s divides that out: identity
    // has d = 4, s = 0.25 and w = 1.
    const float s = 0.5f / std::sqrt(d);
    for (int k = 0; k < 4; ++k) out[k] = q[k] * s;
}

void mat3_rows_from_unit_quat(const float q[4], float scale, float rows[3][3]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // A quarter turn about z, with z = w = 0.7071, gives row 0 = (0, 1, 0): x maps to y.
    const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                           {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                           {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[i][j] = r[i][j] * scale;
}
