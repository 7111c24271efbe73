#pragma once
// Matrices stored by rows as structs, with the row-vector convention of vector_math.h (p' = p M):
// a 4 x 4 matrix holds the position in row 3, a 3 x 4 matrix is three rows. Quaternions are
// (x, y, z, w), w the scalar part. Kept apart from vector_math.h because the products here take
// the right-hand factor first (mat4_mul(a, out, b) is b x a), the reverse of mat4_product there.
#include <cmath>
#include <cstdint>

struct alignas(16) Mat4Rows {
    float row[4][4];
    static Mat4Rows identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
};
struct alignas(16) Mat34Rows {
    float row[3][4];
};
static_assert(sizeof(Mat4Rows) == 64 && sizeof(Mat34Rows) == 48);

// out = b x a: the first argument is the right-hand factor, so with row vectors b applies first;
// mat4_mul(parent_world, out, local) gives local x parent_world. out may alias a or b.
void mat4_mul(const Mat4Rows& a, Mat4Rows& out, const Mat4Rows& b);
// The same over three rows; the fourth component of b's rows is ignored (no translation term).
void mat34_mul(const Mat34Rows& a, Mat34Rows& out, const Mat34Rows& b);
// Unit quaternion of the rotation in rows 0 to 2 of m (each row's fourth component ignored).
// Ties go to the later case: trace 0 is not the trace case, m00 = m22 or m11 = m22 not the z case.
void quat_from_matrix(float out[4], const Mat4Rows& m);
// Rotation rows 0 to 2 of the unit quaternion (x, y, z, w), each row times `scale`; row w lanes
// are left to the caller.
void mat3_rows_from_unit_quat(const float q[4], float scale, float rows[3][3]);
// Euler angles (x, y, z) of a unit quaternion for an order code: codes 0 to 5 name the axis
// sequences xyz, xzy, yxz, yzx, zxy and zyx, the quaternion being the product (first axis on the
// left) of the three axis rotations, so code 3 is heading about y, then attitude about z, then
// bank about x: the order the geometry uses. Codes outside 0 to 5 read as 3. Near the gimbal lock
// (the middle angle's sine at T_g or beyond) the last axis's angle is 0 and the first takes the
// whole turn about the aligned axes.
constexpr float kEulerGimbalThreshold = 0.99999f;
constexpr int32_t kEulerHeadingAttitudeBank = 3;
void quat_to_euler_ordered(const float q[4], int32_t order, float out[3]);
inline void quat_to_euler(const float q[4], int32_t order, float out[3]) {
    if (order != kEulerHeadingAttitudeBank && order >= 0 && order <= 5) {
        quat_to_euler_ordered(q, order, out);
        return;
    }
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float s = 2.0f * (z * w + x * y);
    const float attitude = std::asin(s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s));
    if (std::fabs(s) >= kEulerGimbalThreshold) {
        const float sign = s < 0.0f ? -1.0f : 1.0f;
        out[0] = 0.0f;
        out[1] = sign * std::atan2(2.0f * (x * w + y * z), w * w + z * z - x * x - y * y);
    } else {
        out[0] = std::atan2(2.0f * (x * w - y * z), w * w + y * y - x * x - z * z);
        out[1] = std::atan2(2.0f * (y * w - x * z), x * x + w * w - y * y - z * z);
    }
    out[2] = attitude;
}

// v[i & 3] = s[0].
inline void vec4_set_component(float v[4], int32_t i, const float s[4]) { v[i & 3] = s[0]; }
// m.row[r][i & 3] = v[r] for r = 0 to 3.
inline void mat4_set_column(Mat4Rows& m, int32_t i, const float v[4]) {
    for (int r = 0; r < 4; ++r) m.row[r][i & 3] = v[r];
}
inline void vec4_set_xyz(float v[4], const float s[4]) {
    v[0] = s[0];
    v[1] = s[1];
    v[2] = s[2];
}
inline void mat4_set_translation(Mat4Rows& m, const float s[4]) { vec4_set_xyz(m.row[3], s); }
