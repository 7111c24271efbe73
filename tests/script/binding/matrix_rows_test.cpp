#include "script/binding/matrix_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Mat4Rows rotation_y(float angle, float x, float y, float z) {
    Mat4Rows m = Mat4Rows::identity();
    const float c = std::cos(angle), s = std::sin(angle);
    // Row vectors: p' = p M.
    m.row[0][0] = c;
    m.row[0][2] = -s;
    m.row[2][0] = s;
    m.row[2][2] = c;
    m.row[3][0] = x;
    m.row[3][1] = y;
    m.row[3][2] = z;
    return m;
}

TEST(MatrixRows, QuaternionFromMatrixTakesTheRightCase) {
    const struct {
        Mat4Rows m;
        float q[4];
    } cases[] = {
        {Mat4Rows::identity(), {0, 0, 0, 1}},
        {{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, {0, 1, 0, 0}},  // 180 about y
        {{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, {1, 0, 0, 0}},  // 180 about x
        {{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0, 0, 1, 0}},  // 180 about z
    };
    for (const auto& c : cases) {
        float q[4];
        quat_from_matrix(q, c.m);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(q[k], c.q[k]) << k;
    }
    // A quarter turn about y: rows from the object's rotation give the quaternion back.
    const float h = std::sqrt(0.5f);
    const float in[4] = {0, h, 0, h};
    float rows[3][3];
    mat3_rows_from_unit_quat(in, 1.0f, rows);
    Mat4Rows m = Mat4Rows::identity();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m.row[r][k] = rows[r][k];
    float q[4];
    quat_from_matrix(q, m);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], in[k], 1e-6f) << k;
}

// Hamilton product a b (a on the left) and the rotation by `angle` about axis `a`.
void quat_mul(const float a[4], const float b[4], float out[4]) {
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}
void axis_quat(int axis, float angle, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[axis] = std::sin(angle / 2);
    out[3] = std::cos(angle / 2);
}
// The quaternion of angles (x, y, z) applied in the axis sequence, first axis on the left.
void compose(const int (&axes)[3], const float angles[3], float out[4]) {
    float a[4], b[4], c[4], ab[4];
    axis_quat(axes[0], angles[axes[0]], a);
    axis_quat(axes[1], angles[axes[1]], b);
    axis_quat(axes[2], angles[axes[2]], c);
    quat_mul(a, b, ab);
    quat_mul(ab, c, out);
}

TEST(MatrixRows, EulerAnglesOfEveryOrderRebuildTheRotation) {
    const struct {
        int code;
        int axes[3];
    } orders[] = {{0, {0, 1, 2}}, {1, {0, 2, 1}}, {2, {1, 0, 2}}, {3, {1, 2, 0}}, {4, {2, 0, 1}}, {5, {2, 1, 0}}};
    for (const auto& o : orders) {
        // Away from the lock the angles come back as they went in.
        float angles[3];
        angles[o.axes[0]] = 0.7f;
        angles[o.axes[1]] = -0.4f;
        angles[o.axes[2]] = 2.1f;
        float q[4], e[3];
        compose(o.axes, angles, q);
        quat_to_euler(q, o.code, e);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(e[a], angles[a], 1e-4f) << "order " << o.code << " axis " << a;

        // At the lock the last axis takes 0 and the angles still rebuild the same rotation.
        angles[o.axes[1]] = 1.5707964f;
        compose(o.axes, angles, q);
        quat_to_euler(q, o.code, e);
        EXPECT_EQ(e[o.axes[2]], 0.0f) << "order " << o.code;
        float back[4];
        compose(o.axes, e, back);
        const float dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << "order " << o.code;
    }
    // Codes outside 0 to 5 read as the geometry's order.
    float q[4], a[3], b[3];
    const float angles[3] = {0.2f, 0.5f, -0.3f};
    compose({1, 2, 0}, angles, q);
    quat_to_euler(q, 9, a);
    quat_to_euler(q, 3, b);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(MatrixRows, ProductsAliasAndApplyTheThirdArgumentFirst) {
    const Mat4Rows parent = rotation_y(0.5f, 10, 0, 0);
    const Mat4Rows local = rotation_y(0.25f, 0, 0, 2);
    Mat4Rows out;
    mat4_mul(parent, out, local);  // local x parent
    // Point (0, 0, 0) of the child lands at its local position carried through the parent.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    EXPECT_NEAR(out.row[3][0], 10 + 2 * s, 1e-5f);
    EXPECT_NEAR(out.row[3][2], 2 * c, 1e-5f);
    EXPECT_NEAR(out.row[0][0], std::cos(0.75f), 1e-5f);
    Mat4Rows a = parent;
    mat4_mul(a, a, local);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a.row[r][k], out.row[r][k]);

    float v[4] = {1, 2, 3, 4};
    const float s5[4] = {9, 0, 0, 0};
    vec4_set_component(v, 5, s5);
    EXPECT_EQ(v[1], 9.0f);
}

}  // namespace
