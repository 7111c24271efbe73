// Approach records for motion controllers.
#include <gtest/gtest.h>

#include <cmath>

#include "script/binding/approach.h"

namespace {
constexpr float kPi = 3.14159265358979f;
}

TEST(Approach, QuaternionToAxisAngle) {
    const float h = std::sqrt(0.5f);
    Float4ValueA q{0, 0, h, h};  // a quarter turn about z
    AxisAngle aa = quat_to_axis_angle(q);
    EXPECT_NEAR(aa.angle, kPi / 2, 1e-5f);
    EXPECT_NEAR(aa.axis.z, 1, 1e-5f);
    EXPECT_NEAR(aa.axis.x, 0, 1e-6f);
    Float4ValueA identity{0, 0, 0, 1};
    aa = quat_to_axis_angle(identity);
    EXPECT_EQ(aa.angle, 0);
    EXPECT_EQ(aa.axis.y, kApproachDefaultAxis.y);
    Float4ValueA scaled{0, 0, 2, 2};  // |w| > 1: normalised in place
    aa = quat_to_axis_angle(scaled);
    EXPECT_NEAR(scaled.w, h, 1e-6f);
    EXPECT_NEAR(aa.angle, kPi / 2, 1e-5f);
}

TEST(Approach, LinearRecord) {
    ApproachRecord r = linear_approach({0, 0, 0, 0}, {3, 0, 4, 0}, {0, 0, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(r.amount, 5);
    EXPECT_FLOAT_EQ(r.direction.x, 0.6f);
    EXPECT_FLOAT_EQ(r.direction.z, 0.8f);
    EXPECT_FLOAT_EQ(r.rate, 10);
    EXPECT_EQ(r.weight, 1);
    // The reference has already moved 2.5 units along the direction.
    r = linear_approach({1.5f, 0, 2, 0}, {3, 0, 4, 0}, {0, 0, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(r.rate, 5);
    r = linear_approach({0, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, 0.5f);
    EXPECT_EQ(r.amount, 0);
    EXPECT_EQ(r.rate, 0);
    EXPECT_EQ(r.weight, 0);
    EXPECT_EQ(r.direction.z, kApproachDefaultDirection.z);
    r = linear_approach({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, 0);
    EXPECT_EQ(r.rate, 0);  // no time step: no rate
}

TEST(Approach, AngularRecord) {
    const float h = std::sqrt(0.5f);
    // The target is a quarter turn about y from the reference; the current orientation is the
    // identity, so the whole angle remains.
    ApproachRecord r = angular_approach({0, 0, 0, 1}, {0, h, 0, h}, {0, 0, 0, 1}, 0.25f);
    EXPECT_NEAR(r.amount, kPi / 2, 1e-5f);
    EXPECT_NEAR(r.direction.y, 1, 1e-5f);
    EXPECT_NEAR(r.rate, kPi / 2 / 0.25f, 1e-4f);
    EXPECT_EQ(r.weight, 1);
    // Already turned an eighth of a turn about y: the rate covers the quarter turn that is left.
    const float s = std::sin(kPi / 8), c = std::cos(kPi / 8);
    r = angular_approach({0, s, 0, c}, {0, h, 0, h}, {0, 0, 0, 1}, 0.25f);
    EXPECT_NEAR(r.rate, (kPi / 2 - kPi / 4) / 0.25f, 1e-4f);
}
