// Interpolation of rigid transforms: the ends give the ends, the middle of a quarter turn about z
// is the eighth turn, translation and all four scale words move linearly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "script/binding/transforms.h"

namespace {

QuatTransform turn_z(float angle, float x, float scale) {
    QuatTransform t = QuatTransform::identity();
    t.rotation[2] = std::sin(angle / 2);
    t.rotation[3] = std::cos(angle / 2);
    t.translation[0] = x;
    // Four different words, each an affine function of `scale`, so a lane mixed up shows.
    t.scale[0] = scale, t.scale[1] = 2 * scale, t.scale[2] = scale + 1, t.scale[3] = -scale;
    return t;
}

void expect_near(const QuatTransform& got, const QuatTransform& want) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(got.rotation[k], want.rotation[k], 1e-5f) << k;
        EXPECT_NEAR(got.translation[k], want.translation[k], 1e-5f) << k;
        EXPECT_NEAR(got.scale[k], want.scale[k], 1e-5f) << k;
    }
}

TEST(QuatTransformTest, InterpolateSlerpsTheRotationAndBlendsTheRest) {
    const float pi = 3.14159265f;
    const QuatTransform a = turn_z(0, 2, 1), b = turn_z(pi / 2, 6, 3);
    const struct {
        float t;
        QuatTransform want;
    } cases[] = {{0.0f, a}, {1.0f, b}, {0.5f, turn_z(pi / 4, 4, 2)}, {0.25f, turn_z(pi / 8, 3, 1.5f)}};
    for (const auto& c : cases) {
        QuatTransform out;
        EXPECT_EQ(QuatTransform::interpolate(&out, c.t, a, b), &out);
        SCOPED_TRACE(c.t);
        expect_near(out, c.want);
    }
    // In place, from the shorter side: b's rotation negated is the same turn.
    QuatTransform neg = b;
    for (float& q : neg.rotation) q = -q;
    QuatTransform out = a;
    QuatTransform::interpolate(&out, 0.5f, out, neg);
    const float d = out.rotation[2] * std::sin(pi / 8) + out.rotation[3] * std::cos(pi / 8);
    EXPECT_NEAR(std::fabs(d), 1.0f, 1e-5f);
    EXPECT_NEAR(out.translation[0], 4.0f, 1e-5f);
}

TEST(QuatTransformTest, FromMatrixSplitsPerAxisScaleFromTheRotation) {
    // A quarter turn about z (x -> y) with rows scaled by 2, 3, 4 and a translation.
    const float m[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    const QuatTransform t = QuatTransform::from_matrix(m);
    const float scale[4] = {2, 3, 4, 3};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(t.scale[k], scale[k], 1e-5f) << k;
    // Row-vector quarter turn about z: q = (0, 0, sin 45, cos 45).
    const float q[4] = {0, 0, 0.70710678f, 0.70710678f};
    const float sign = t.rotation[3] < 0 ? -1.0f : 1.0f;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(sign * t.rotation[k], q[k], 1e-5f) << k;
    const float tr[4] = {5, 6, 7, 1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.translation[k], tr[k]) << k;
}

TEST(QuatTransformTest, FromMatrixOfAZeroRowGivesScaleZeroAndAUnitRotation) {
    const float m[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const QuatTransform t = QuatTransform::from_matrix(m);
    EXPECT_EQ(t.scale[0], 0.0f);
    EXPECT_NEAR(t.scale[1], 1.0f, 1e-6f);
    const float len = std::sqrt(t.rotation[0] * t.rotation[0] + t.rotation[1] * t.rotation[1] +
                                t.rotation[2] * t.rotation[2] + t.rotation[3] * t.rotation[3]);
    EXPECT_NEAR(len, 1.0f, 1e-5f);
    for (float v : t.rotation) EXPECT_FALSE(std::isnan(v));
}

TEST(QuatTransformTest, ApplyAndComposeScaleEachAxisOnItsOwn) {
    // No rotation: a point's axes are scaled by (2, 3, 4) and moved by (1, 1, 1).
    QuatTransform a = QuatTransform::identity();
    a.scale[0] = 2, a.scale[1] = 3, a.scale[2] = 4;
    a.translation[0] = a.translation[1] = a.translation[2] = 1;
    const float p[3] = {1, 1, 1};
    float out[3];
    a.apply(out, p);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], 5.0f);
    // a x a: scales multiply per axis, b's translation is scaled by a's per axis.
    const QuatTransform c = QuatTransform::compose(a, a);
    const float s[3] = {4, 9, 16}, t[3] = {3, 4, 5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c.scale[k], s[k]) << k;
        EXPECT_EQ(c.translation[k], t[k]) << k;
    }
    // The identity and set_identity are the same words, the scale all ones.
    QuatTransform w;
    std::memset(&w, 0x7F, sizeof w);
    QuatTransform::set_identity(&w);
    const QuatTransform id = QuatTransform::identity();
    EXPECT_EQ(std::memcmp(&w, &id, sizeof w), 0);
    for (float v : id.scale) EXPECT_EQ(v, 1.0f);
}

}  // namespace
