// Interpolation of rigid transforms: the ends give the ends, the middle of a quarter turn about z
// is the eighth turn, translation and all four scale words move linearly.
#include <gtest/gtest.h>

#include <cmath>

#include "game/state/transforms.h"

namespace {

QuatTransform turn_z(float angle, float x, float scale) {
    QuatTransform t = QuatTransform::identity();
    t.rotation[2] = std::sin(angle / 2);
    t.rotation[3] = std::cos(angle / 2);
    t.translation[0] = x;
    t.scale = scale;
    t.pad[0] = scale;
    return t;
}

void expect_near(const QuatTransform& got, const QuatTransform& want) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(got.rotation[k], want.rotation[k], 1e-5f) << k;
        EXPECT_NEAR(got.translation[k], want.translation[k], 1e-5f) << k;
    }
    EXPECT_NEAR(got.scale, want.scale, 1e-5f);
    EXPECT_NEAR(got.pad[0], want.pad[0], 1e-5f);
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

}  // namespace
