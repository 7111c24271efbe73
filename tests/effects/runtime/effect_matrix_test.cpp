// The matrix routines of the effect runtime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "effects/runtime/effect_matrix.h"

TEST(EffectMatrixTest, SinCosAndRotations) {
    for (float a : {0.0f, 0.5f, -1.0f, 3.0f, -3.1f, 10.0f, 7.0f * 3.14159265f, -100.0f}) {
        float s, c;
        effect_sincos(a, &s, &c);
        EXPECT_NEAR(s, std::sin(a), 2e-5f) << a;
        EXPECT_NEAR(c, std::cos(a), 2e-5f) << a;
    }
    float s, c;
    effect_sincos(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);

    // A quarter turn about z takes the row vector (1, 0, 0) to (0, 1, 0).
    EffectMat43 r;
    effect_mat43_axis_angle(&r, {0, 0, 1}, 1.5707963f);
    EXPECT_NEAR(r.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(r.m[0][1], 1.0f, 1e-5f);
    EXPECT_NEAR(r.m[1][0], -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(r.m[3][0] + r.m[3][1] + r.m[3][2], 0.0f);

    // Composition in place: a x a with a translation.
    EffectMat43 a = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}}};
    effect_mat43_mul(&a, a, a);
    const EffectMat43 expected = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 3, 6}}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(a.m[i][j], expected.m[i][j]) << i << j;

    const EffectMat43 scaled = {{{2, 0, 0}, {0, 0, 3}, {0, -4, 0}, {5, 6, 7}}};
    EffectVec3 scale, translation;
    EffectMat43 rotation;
    effect_mat43_decompose(scaled, &scale, &rotation, &translation);
    EXPECT_FLOAT_EQ(scale.x, 2.0f);
    EXPECT_FLOAT_EQ(scale.y, 3.0f);
    EXPECT_FLOAT_EQ(scale.z, 4.0f);
    EXPECT_FLOAT_EQ(rotation.m[1][2], 1.0f);
    EXPECT_FLOAT_EQ(rotation.m[2][1], -1.0f);
    EXPECT_FLOAT_EQ(rotation.m[3][0], 0.0f);
    EXPECT_FLOAT_EQ(translation.z, 7.0f);
    effect_mat43_rotation_only(&rotation, scaled);
    EXPECT_FLOAT_EQ(rotation.m[0][0], 1.0f);
}

TEST(EffectMatrixTest, FourLaneSinCosGivesTheBitsOfOneByOne) {
    const float inf = std::numeric_limits<float>::infinity();
    // Lanes inside the int32 turns, at the reduction's edges, and sets with a lane beyond them
    // (which go one by one) or not a number.
    const float sets[][4] = {
        {0.5f, -1.0f, 3.14159274f, -3.14159274f},
        {100.0f, -2500.75f, 7.0f * 3.14159265f, 1e-30f},
        {0.0f, -0.0f, 6.28318548f, -6.28318548f},
        {1e10f, 0.25f, -0.0f, 2.0f},
        {std::nanf(""), 1.0f, 0.0f, -inf},
    };
    const auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    for (const auto& set : sets) {
        EffectFloat4 a = {set[0], set[1], set[2], set[3]}, s, c;
        effect_sincos4(a, &s, &c);
        for (int i = 0; i < 4; ++i) {
            float es = 0.0f, ec = 1.0f;  // an angle equal to 0 takes no polynomial
            if (set[i] != 0.0f) effect_sincos(set[i], &es, &ec);
            EXPECT_EQ(bits(s[i]), bits(es)) << set[i];
            EXPECT_EQ(bits(c[i]), bits(ec)) << set[i];
        }
    }
}

TEST(EffectMatrixTest, LookAtProductAndInverse) {
    EffectMat44 view;
    effect_mat44_look_at(&view, {0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    // The eye maps to the origin, the target 5 units down -z.
    auto transform = [](const EffectMat44& m, EffectVec3 p) {
        float out[3];
        for (int j = 0; j < 3; ++j) out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
        return EffectVec3{out[0], out[1], out[2]};
    };
    EffectVec3 eye = transform(view, {0, 0, 5});
    EffectVec3 target = transform(view, {0, 0, 0});
    EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, -5.0f, 1e-5f);
    EXPECT_NEAR(transform(view, {1, 0, 5}).x, 1.0f, 1e-5f);

    const EffectMat44 m = {{{2, 0, 0, 0}, {0, 0, 1, 0}, {0, -3, 0, 0}, {4, 5, 6, 1}}};
    EffectMat44 inv, product;
    effect_mat44_inverse(&inv, m);
    effect_mat44_mul(&product, m, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
    effect_mat44_mul(&inv, inv, m);  // in place
    EXPECT_NEAR(inv.m[3][1], 0.0f, 1e-5f);
    EXPECT_NEAR(inv.m[2][2], 1.0f, 1e-5f);

    const EffectMat44 singular = {{{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {9, 1, 2, 3}}};
    effect_mat44_inverse(&inv, singular);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(inv.m[i][j], singular.m[i][j]);
}

TEST(EffectMatrixTest, ProductAppliesTheLeftFactorFirst) {
    // a shears x by y; b translates by (3, 4, 5). With row vectors a x b shears, then moves.
    const EffectMat44 a = {{{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const EffectMat44 b = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
    const float ab[4][4] = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}};
    const float ba[4][4] = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 10, 5, 1}};
    EffectMat44 out;
    effect_mat44_mul(&out, a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(out.m[i][j], ab[i][j]) << i << j;
    out = a;
    effect_mat44_mul(&out, b, out);  // the output over the right factor
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(out.m[i][j], ba[i][j]) << i << j;
}

// The identity's sixteen floats as the constant buffer receives them, and a product by it.
TEST(EffectMatrixTest, IdentityBytesAndProduct) {
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const EffectMat44 id = EffectMat44::identity();
    EXPECT_EQ(std::memcmp(id.m, expected, sizeof expected), 0);
    const EffectMat44 b = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    EffectMat44 out;
    effect_mat44_mul(&out, id, b);
    EXPECT_EQ(std::memcmp(out.m, b.m, sizeof b.m), 0);
    effect_mat44_mul(&out, b, id);
    EXPECT_EQ(std::memcmp(out.m, b.m, sizeof b.m), 0);
}
