#include "script/binding/matrix4.h"
#include "script/binding/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A turn by `angle` about y (z towards x) and then a move to (x, y, z), for column vectors.
Mat4 rotation_y(float angle, float x, float y, float z) {
    Mat4 m = Mat4::identity();
    const float c = std::cos(angle), s = std::sin(angle);
    m.m[0][0] = c;
    m.m[2][0] = -s;
    m.m[0][2] = s;
    m.m[2][2] = c;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

// The row-vector matrix with the rotation rows and a translation row 3.
void rows_matrix(const float rows[3][3], float m[16]) {
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) m[4 * i + k] = rows[i][k];
        m[4 * i + 3] = 0.0f;
    }
    const float position[4] = {5, -2, 7, 1};
    for (int k = 0; k < 4; ++k) m[12 + k] = position[k];
}

TEST(VectorMath, QuaternionFromMatrixTakesTheRightCase) {
    const float h = std::sqrt(0.5f);
    const struct {
        const char* what;
        float rows[3][3];
        float q[4];
    } cases[] = {
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
        {"half turn about y", {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0, 0}},
        {"half turn about x", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},
        {"half turn about z", {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 1, 0}},
        // Trace -1 with m00 = m22: the tie goes to the z case, whose component is positive.
        {"half turn about (1, 0, 1)", {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, {h, 0, h, 0}},
        {"half turn about (1, 0, -1)", {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {-h, 0, h, 0}},
        // m00 = m11 above m22: the y case.
        {"half turn about (1, 1, 0)", {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {h, h, 0, 0}},
        // Trace exactly 0 is not the w case: a third of a turn about (1, 1, 1) maps x to y, y to z.
        {"third turn about (1, 1, 1)", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {0.5f, 0.5f, 0.5f, 0.5f}},
        // A quarter turn about z (x to y) in the w case.
        {"quarter turn about z", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 0, h, h}},
    };
    for (const auto& c : cases) {
        float m[16], q[4];
        rows_matrix(c.rows, m);
        quat_from_matrix(q, m);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], c.q[k], 1e-6f) << c.what << " " << k;
    }
    // A turn about y: rows from the object's rotation give the quaternion back.
    const float s = std::sin(0.35f), co = std::cos(0.35f);
    const float in[4] = {0, s, 0, co};
    float rows[3][3];
    mat3_rows_from_unit_quat(rows, in, 1.0f);
    float m[16], q[4];
    rows_matrix(rows, m);
    quat_from_matrix(q, m);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], in[k], 1e-6f) << k;
}

// The rotation by `angle` about axis `a`.
void axis_quat(int axis, float angle, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[axis] = std::sin(angle / 2);
    out[3] = std::cos(angle / 2);
}
// The quaternion of angles (x, y, z) applied in the axis sequence, first axis on the left.
void compose(float out[4], const int (&axes)[3], const float angles[3]) {
    float a[4], b[4], c[4], ab[4];
    axis_quat(axes[0], angles[axes[0]], a);
    axis_quat(axes[1], angles[axes[1]], b);
    axis_quat(axes[2], angles[axes[2]], c);
    quat_mul(ab, a, b);
    quat_mul(out, ab, c);
}

TEST(VectorMath, EulerAnglesOfEveryOrderRebuildTheRotation) {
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
        compose(q, o.axes, angles);
        quat_to_euler(e, q, o.code);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(e[a], angles[a], 1e-4f) << "order " << o.code << " axis " << a;

        // At the lock the last axis takes 0 and the angles still rebuild the same rotation.
        angles[o.axes[1]] = 1.5707964f;
        compose(q, o.axes, angles);
        quat_to_euler(e, q, o.code);
        EXPECT_EQ(e[o.axes[2]], 0.0f) << "order " << o.code;
        float back[4];
        compose(back, o.axes, e);
        const float dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << "order " << o.code;
    }
    // Codes outside 0 to 5 read as the geometry's order.
    float q[4], a[3], b[3];
    const float angles[3] = {0.2f, 0.5f, -0.3f};
    compose(q, {1, 2, 0}, angles);
    quat_to_euler(a, q, 9);
    quat_to_euler(b, q, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], angles[i], 1e-4f) << i;
}

TEST(VectorMath, EulerRowsRotateXThenYThenZ) {
    // 90 degrees about x maps the row vector y to z; then 90 about z maps z to z: row 1 = (0, 0, 1).
    const float a[4] = {1.5707963f, 0, 1.5707963f, 0};
    float m[16];
    mat4_from_euler(m, a);
    const float row1[3] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[4 + k], row1[k], 1e-6f) << k;
    // Row 0 (the x axis): x is untouched by the x turn, then z turns it to y.
    const float row0[3] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], row0[k], 1e-6f) << k;
    EXPECT_EQ(m[15], 1.0f);
}

// Euler angles against a double-precision product of the three axis turns: about x, then y, then z
// for quat_from_euler and its matrix; about z, then x, then y through the shared composition.
TEST(VectorMath, EulerAnglesComposeTheAxisTurnsInOrder) {
    const auto turn = [](int axis, double angle, double q[4]) {
        q[0] = q[1] = q[2] = 0.0;
        q[axis] = std::sin(angle / 2);
        q[3] = std::cos(angle / 2);
    };
    const auto mul = [](const double a[4], const double b[4], double r[4]) {
        r[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
        r[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
        r[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
        r[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    };
    const float cases[][4] = {{0.3f, -0.7f, 1.1f, 9.0f}, {2.5f, 0.2f, -3.0f, 0.0f}, {0.0f, 1.5707964f, 0.0f, 0.0f}};
    const int32_t zxy[3] = {2, 0, 1};
    for (const auto& a : cases) {
        double first[4], second[4], third[4], t[4], xyz[4], want_zxy[4];
        turn(0, a[0], first), turn(1, a[1], second), turn(2, a[2], third);
        mul(second, first, t), mul(third, t, xyz);  // z (y x)
        mul(first, third, t), mul(second, t, want_zxy);  // y (x z)
        float q[4], m[16];
        quat_from_euler(q, a);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], xyz[k], 1e-6) << a[0] << " lane " << k;
        const float h[3] = {a[0] * 0.5f, a[1] * 0.5f, a[2] * 0.5f};
        const float s[3] = {std::sin(h[0]), std::sin(h[1]), std::sin(h[2])};
        const float c[3] = {std::cos(h[0]), std::cos(h[1]), std::cos(h[2])};
        quat_from_euler_half_sincos(q, s, c, zxy);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], want_zxy[k], 1e-6) << a[0] << " lane " << k;
        // The matrix rows are the images of the axes under the same rotation as quat_from_euler.
        mat4_from_euler(m, a);
        const double sx = std::sin(a[0]), cx = std::cos(a[0]), sy = std::sin(a[1]), cy = std::cos(a[1]);
        const double sz = std::sin(a[2]), cz = std::cos(a[2]);
        const double rows[16] = {cy * cz, cy * sz, -sy, 0, sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0,
                                 cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0, 0, 0, 0, 1};
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], rows[k], 2e-6) << a[0] << " entry " << k;
    }
}

// Quaternions are (x, y, z, w): i j = k and j i = -k, and a general product worked by hand.
TEST(VectorMath, QuaternionProductsFollowTheHamiltonRule) {
    const float i[4] = {1, 0, 0, 0}, j[4] = {0, 1, 0, 0};
    float out[4];
    quat_mul(out, i, j);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 0.0f);
    quat_mul(out, j, i);
    EXPECT_EQ(out[2], -1.0f);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    quat_mul(out, a, b);
    const float expected[4] = {24, 48, 48, -6};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], expected[k]) << k;
    quat_mul(out, out, b);  // the output may be an input
    const float twice[4] = {210, 420, 246, -792};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], twice[k]) << k;
}

TEST(Matrix4, ProductsAliasAndApplyTheRightFactorFirst) {
    const Mat4 parent = rotation_y(0.5f, 10, 0, 0);
    const Mat4 local = rotation_y(0.25f, 0, 0, 2);
    Mat4 out;
    mat4_mul(out, parent, local);  // parent x local
    // Point (0, 0, 0) of the child lands at its local position carried through the parent.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    float p[4];
    out.position(p);
    EXPECT_NEAR(p[0], 10 + 2 * s, 1e-5f);
    EXPECT_NEAR(p[1], 0.0f, 1e-6f);
    EXPECT_NEAR(p[2], 2 * c, 1e-5f);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_NEAR(out.m[0][0], std::cos(0.75f), 1e-5f);
    EXPECT_NEAR(out.m[0][2], std::sin(0.75f), 1e-5f);
    Mat4 a = parent, b = local;
    mat4_mul(a, a, local);
    mat4_mul(b, parent, b);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(a.m[r][k], out.m[r][k]);
            EXPECT_EQ(b.m[r][k], out.m[r][k]);
        }
}

// A general matrix (a projection-like last column, no rigid part) and its inverse give the
// identity, in place too; a determinant within the band leaves the output untouched, an exactly
// singular matrix gives zeros.
TEST(VectorMath, InverseOfAnyMatrixAndItsSingularBand) {
    const float m[16] = {2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 4, 0, 5, 6, 7, 3};
    float inv[16], product[16];
    ASSERT_TRUE(mat4_inverse_within(inv, m, 1e-12f));
    mat4_product(product, m, inv);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    float in_place[16];
    std::memcpy(in_place, m, 64);
    mat4_inverse(in_place, in_place);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(in_place[i], inv[i]) << i;

    // Scales of 1e-5 on three axes: determinant 1e-15, inside a band of 1e-12, outside one of 0.
    const float tiny[16] = {1e-5f, 0, 0, 0, 0, 1e-5f, 0, 0, 0, 0, 1e-5f, 0, 0, 0, 0, 1};
    float out[16];
    for (float& v : out) v = 42.0f;
    EXPECT_FALSE(mat4_inverse_within(out, tiny, 1e-12f));
    for (float v : out) EXPECT_EQ(v, 42.0f);
    ASSERT_TRUE(mat4_inverse_within(out, tiny, 0.0f));
    EXPECT_NEAR(out[0], 1e5f, 1.0f);
    EXPECT_EQ(out[15], 1.0f);

    const float singular[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3};
    mat4_inverse(out, singular);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(Matrix4, RowVectorLayoutsConvertAsTheSameTransform) {
    // Sixteen distinct floats: the layout's row i becomes column i.
    float rows[16];
    for (int k = 0; k < 16; ++k) rows[k] = static_cast<float>(k + 1);
    const Mat4 m = to_mat4(rows);
    const float columns[4][4] = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m.m[r][k], columns[r][k]) << r << " " << k;
    float back[16];
    from_mat4(m, back);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(back[k], rows[k]) << k;

    // A quarter turn about y with the position (1, 2, 3) in row 3 of the layout: the point (0, 0, 1)
    // turns to (1, 0, 0) and moves to (2, 2, 3) whichever form applies it.
    const float h = std::sqrt(0.5f);
    const float q[4] = {0, h, 0, h}, t[3] = {1, 2, 3};
    mat4_from_quat_translation(rows, q, t);
    const Mat4 turned = to_mat4(rows);
    const float point[4] = {0, 0, 1, 1}, expected[4] = {2, 2, 3, 1};
    for (int r = 0; r < 4; ++r) {
        float row_form = 0.0f, column_form = 0.0f;
        for (int k = 0; k < 4; ++k) {
            row_form += point[k] * rows[4 * k + r];
            column_form += turned.m[r][k] * point[k];
        }
        EXPECT_NEAR(row_form, expected[r], 1e-6f) << r;
        EXPECT_NEAR(column_form, expected[r], 1e-6f) << r;
    }
}

TEST(VectorMath, ComponentSetters) {
    float v[4] = {1, 2, 3, 4};
    const float s5[4] = {9, 0, 0, 0};
    vec4_set_component(v, 5, s5);
    EXPECT_EQ(v[1], 9.0f);
    const float s[4] = {5, 6, 7, 8};
    vec4_set_xyz(v, s);
    const float set_v[4] = {5, 6, 7, 4};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], set_v[k]) << k;

    // Over the row-vector layout: column i & 3 of the rows, then row 3 without its w.
    float rows[16] = {};
    const float column[4] = {7, 8, 9, 10}, position[4] = {1, 2, 3, 99};
    mat4_set_column(rows, 7, column);
    mat4_set_translation(rows, position);
    const float expected[16] = {0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 1, 2, 3, 10};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(rows[k], expected[k]) << k;
}

}  // namespace
