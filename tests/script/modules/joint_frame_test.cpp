#include "script/modules/joint_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>
#include <cstring>

#include "render/pose.h"

namespace {

constexpr float kPi = 3.14159265358979f;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Pose* pose_at(const std::vector<std::array<float, 3>>& points) {
    Pose* p = Pose::create(static_cast<int32_t>(points.size()), 0);
    for (size_t i = 0; i < points.size(); ++i) std::memcpy(p->world_matrix(static_cast<int32_t>(i)) + 12, points[i].data(), 12);
    return p;
}

TEST(JointPair, FrameFromJointPositions) {
    // up_top 0, up_base 1, side_a 2, side_b 3, centres 4 and 5.
    Pose* pose = pose_at({{0, 2, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 4}, {2, 0, 4}});
    const JointPairRecord pair{0, 0, 0, 1, 2, 3, 4, 5};
    float f[16] = {};
    ASSERT_TRUE(JointPair::solve(f, pose, pair));
    // U = +Y (leaned fully: still +Y); Z = unit(S x U) = (1,0,0) x (0,1,0) = +Z; X = U x Z = +X.
    EXPECT_NEAR(f[0], 1.0f, 1e-5f);
    EXPECT_NEAR(f[5], 1.0f, 1e-5f);
    EXPECT_NEAR(f[10], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(f[12], 1.0f);
    EXPECT_FLOAT_EQ(f[14], 4.0f);
    EXPECT_EQ(f[15], 1.0f);
    // Coincident side joints: false, the frame untouched.
    Pose* flat = pose_at({{0, 2, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    float g[16] = {7};
    EXPECT_FALSE(JointPair::solve(g, flat, pair));
    EXPECT_EQ(g[0], 7.0f);
    const JointPairRecord bad{0, 0, 0, 1, 2, 9, 4, 5};
    EXPECT_FALSE(JointPair::solve(g, pose, bad));
    Pose::free(pose);
    Pose::free(flat);
}

TEST(JointFrame, DistanceKeepAndImmediateApproach) {
    const float target[4] = {0, 0, 10, 1};
    // Rates large enough to reach the target direction in one step.
    const ApproachLimits fast_keep0{180, 360, 360, 0.0f}, fast_keep1{180, 360, 360, 1.0f};
    TrackedState s{{3, 0, 0, 1}, 0, 0};
    JointFrame::approach_point(kIdentity, target, fast_keep0, &s, 1);
    EXPECT_NEAR(std::sqrt(s.point[0] * s.point[0] + s.point[1] * s.point[1] + s.point[2] * s.point[2]), 3.0f, 1e-3f);
    EXPECT_NEAR(s.point[2], 3.0f, 2e-3f);  // turned onto the target direction, own distance kept
    TrackedState t{{3, 0, 0, 1}, 0, 0};
    JointFrame::approach_point(kIdentity, target, fast_keep1, &t, 1);
    EXPECT_NEAR(t.point[2], 10.0f, 5e-3f);  // the target's distance at once
    // Rate-limited: 10 degrees per step, so two steps turn 20 degrees from +X toward +Z.
    const ApproachLimits slow{180, 10, 360, 0.0f};
    TrackedState u{{1, 0, 0, 1}, 0, 0};
    JointFrame::approach_point(kIdentity, target, slow, &u, 2);
    EXPECT_NEAR(std::atan2(u.point[2], u.point[0]), 20.0f * kPi / 180.0f, 1e-3f);
}

TEST(JointFrame, AcosApproximationAndRotations) {
    for (float x : {-1.0f, -0.5f, 0.0f, 0.3f, 0.99f, 1.0f}) EXPECT_NEAR(acos_approx1(x), std::acos(x), 2e-6f) << x;
    float r[16];
    mat4_rotation_y(r, kPi / 2);
    EXPECT_NEAR(r[2], -1.0f, 1e-6f);
    EXPECT_NEAR(r[8], 1.0f, 1e-6f);
    float x[12];
    mat3_rotation_x(x, kPi / 2);
    EXPECT_NEAR(x[6], 1.0f, 1e-6f);
    EXPECT_NEAR(x[9], -1.0f, 1e-6f);
}

TEST(JointFrame, ThreeByFourProductAppliesBFirstAndIgnoresItsFourthLanes) {
    const float a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // b's fourth lanes (infinite, -7, 5) must not add anything, not even a NaN.
    float b[12] = {1, 0, 2, INFINITY, 0, 1, 0, -7, 3, 0, 0, 5};
    // Row i = sum_k b[i][k] a row k over all four lanes of a.
    const float expected[12] = {19, 22, 25, 28, 5, 6, 7, 8, 3, 6, 9, 12};
    float out[12];
    mat34_mul(a, out, b);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    mat34_mul(a, b, b);  // out may be an input
    for (int i = 0; i < 12; ++i) EXPECT_EQ(b[i], expected[i]) << i;
}

TEST(JointFrame, ClampAndNarrowing) {
    // At the origin: along (0, 0, 1) at distance 0, onto the origin.
    float frame[16];
    std::memcpy(frame, kIdentity, 64);
    frame[12] = 5.0f;
    TrackedState at_origin{{5, 0, 0, 1}, 0, 0};
    float out[4];
    JointFrame::clamp_point(out, frame, at_origin, -1, 1, -1, 1, -1, 1, 0.5f);
    EXPECT_NEAR(out[0], 5.0f, 1e-6f);
    EXPECT_NEAR(out[2], 0.0f, 1e-6f);
    // A point 60 degrees to the side is clamped to the yaw limit of 30 degrees, distance kept.
    const float a = 60.0f * kPi / 180.0f, lim = 30.0f * kPi / 180.0f;
    TrackedState side{{-2 * std::sin(a), 0, 2 * std::cos(a), 1}, 0, 0};
    JointFrame::clamp_point(out, kIdentity, side, -lim, lim, -1, 1, -1, 1, 0.5f);
    EXPECT_NEAR(std::atan2(-out[0], out[2]), lim, 1e-4f);
    EXPECT_NEAR(std::hypot(out[0], out[2]), 2.0f, 1e-4f);
    // Near the vertical the yaw range narrows: at pi/2 by the whole factor (0.5 here); at soft_high
    // not at all.
    const float e = 80.0f * kPi / 180.0f;
    TrackedState high{{-std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a), 1}, 0, 0};
    JointFrame::clamp_point(out, kIdentity, high, -lim, lim, -kPi / 2, kPi / 2, -1.0f, e, 0.5f);
    EXPECT_NEAR(std::atan2(-out[0], out[2]), lim, 1e-3f);  // elevation == soft_high: unchanged
    const float soft = 70.0f * kPi / 180.0f;
    JointFrame::clamp_point(out, kIdentity, high, -lim, lim, -kPi / 2, kPi / 2, -1.0f, soft, 0.5f);
    // s = (80 - 70) / (90 - 70) x 0.5 = 0.25: the limit becomes 22.5 degrees.
    EXPECT_NEAR(std::atan2(-out[0], out[2]), lim * 0.75f, 1e-3f);
    // A soft bound at the vertical itself: a divisor of 0 narrows nothing.
    JointFrame::clamp_point(out, kIdentity, high, -lim, lim, -kPi / 2, kPi / 2, -kPi / 2, kPi / 2, 0.5f);
    EXPECT_NEAR(std::atan2(-out[0], out[2]), lim, 1e-3f);
}

TEST(JointFrame, YawOfAPointStraightAboveIsZero) {
    const float target[4] = {0, 5, 0, 1};
    const ApproachLimits fast{180, 360, 360, 1.0f};
    TrackedState s{{0, 1, 0, 1}, 0, 0};
    JointFrame::approach_point(kIdentity, target, fast, &s, 1);
    EXPECT_NEAR(s.point[0], 0.0f, 1e-5f);
    EXPECT_NEAR(s.point[1], 5.0f, 1e-4f);
    EXPECT_EQ(s.yaw_state, 0.0f);
}

}  // namespace
