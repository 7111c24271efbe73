#include <gtest/gtest.h>

#include <cmath>

#include "geometry/motion_path.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_motion_path_class;

namespace {

// A straight 10-unit run along x (the Hermite curve with tangents equal to the chord is linear),
// 2 seconds from tick 1000, cruising at 5 units per second.
MotionPath straight_path() {
    MotionPath p{};
    p.start_tick = 1000;
    p.end_tick = 3000;
    p.start_pose = {0, 0, 0, 1};
    p.end_pose = {10, 0, 1, 0};
    p.end_velocity = {5, 0};
    p.curve = {{0, 0}, {10, 0}, {10, 0}, {10, 0}, {0, 0}, 1.0f};
    p.fill_arc_table();
    p.length = 10;
    p.cruise_speed = 5;
    p.cruise_time = 2;
    return p;
}

TEST(MotionPathTest, HermiteBasisAndArcTable) {
    const HermiteCurve2D c{{1, 2}, {0, 0}, {3, 6}, {0, 0}, {10, 20}, 2.0f};
    const Float2 mid = c.evaluate(0.5f);  // zero tangents: the midpoint
    EXPECT_FLOAT_EQ(mid.x, 2 * 2 + 10);
    EXPECT_FLOAT_EQ(mid.y, 4 * 2 + 20);
    EXPECT_FLOAT_EQ(c.end_point().x, 16);
    const MotionPath p = straight_path();
    EXPECT_EQ(p.arc[0], 0.0f);
    for (int k = 1; k < 8; ++k) EXPECT_NEAR(p.arc[k], 10.0f * k / 7.0f, 1e-4f);
}

TEST(MotionPathTest, EndTickGivesTheEndPoseExactly) {
    MotionPath p = straight_path();
    p.end_pose = {10.5f, 0.25f, 1, 0};  // not where the curve ends
    Transform2D pose;
    Float2 v;
    ASSERT_TRUE(p.evaluate(3000, &pose, &v));
    EXPECT_EQ(pose.x, 10.5f);
    EXPECT_EQ(pose.y, 0.25f);
    EXPECT_EQ(v.x, 5.0f);
    EXPECT_FALSE(p.evaluate(3001, &pose, nullptr));
    ASSERT_TRUE(p.evaluate(2999, &pose, nullptr));
    EXPECT_NEAR(pose.x, 10.0f * 1999 / 2000, 1e-3f);
    p.end_tick = -1;
    EXPECT_FALSE(p.evaluate(1000, &pose, nullptr));
}

TEST(MotionPathTest, DistanceFollowsTheSpeedProfileAndRotationTheClock) {
    MotionPath p = straight_path();
    Transform2D pose;
    Float2 v;
    ASSERT_TRUE(p.evaluate(2000, &pose, &v));  // 1 s of cruising at 5
    EXPECT_NEAR(pose.x, 5.0f, 1e-4f);
    EXPECT_NEAR(v.x, 5.0f, 1e-3f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    // Halfway in time: a quarter turn halved.
    EXPECT_NEAR(pose.sin, std::sin(M_PI / 4), 1e-5f);
    EXPECT_NEAR(pose.cos, std::cos(M_PI / 4), 1e-5f);
    // Before the start the pose sits at the start of the curve with the start rotation.
    ASSERT_TRUE(p.evaluate(500, &pose, nullptr));
    EXPECT_EQ(pose.x, 0.0f);
    EXPECT_EQ(pose.cos, 1.0f);

    // Without the first two phases the path decelerates from cruise_speed: s = 5 t - t^2.
    p.cruise_time = 0;
    p.decel = -2;
    ASSERT_TRUE(p.evaluate(2000, &pose, &v));
    EXPECT_NEAR(pose.x, 4.0f, 1e-4f);
    EXPECT_NEAR(v.x, 3.0f, 1e-3f);
    // Accelerating from the start speed: s = (0.5 a t + |v0|) t within accel_time.
    p.accel = 4;
    p.accel_time = 2;
    p.start_velocity = {0, 1};
    ASSERT_TRUE(p.evaluate(1500, &pose, nullptr));
    EXPECT_NEAR(pose.x, (0.5f * 4 * 0.5f + 1) * 0.5f, 1e-4f);
}

TEST(MotionPathTest, ShortOrOverrunPathsSitAtTheCurveEnd) {
    MotionPath p = straight_path();
    p.cruise_speed = 50;  // travels beyond the curve: clamped to length, then past arc[7]
    p.length = 12;
    Transform2D pose;
    ASSERT_TRUE(p.evaluate(2500, &pose, nullptr));
    EXPECT_EQ(pose.x, 10.0f);
    p.length = 0;  // below the tiny threshold: the end point at every tick
    for (int64_t t : {1000, 1500, 2999}) {
        ASSERT_TRUE(p.evaluate(t, &pose, nullptr));
        EXPECT_EQ(pose.x, 10.0f);
    }
}

TEST(MotionPathTest, AtRestTheVelocityIsZero) {
    MotionPath p = straight_path();
    p.cruise_speed = 0;
    p.accel = 5;
    p.accel_time = 2;
    Transform2D pose;
    Float2 v{9, 9};
    ASSERT_TRUE(p.evaluate(1000, &pose, &v));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
}

TEST(MotionPathTest, RotationInterpolationTakesTheShortWay) {
    const float s = std::sin(3.0f), c = std::cos(3.0f);
    const Float2 r = rotation2d_interpolate({s, c}, {-s, c}, 0.5f);  // 3 rad and -3 rad: through pi
    EXPECT_NEAR(r.x, 0.0f, 1e-5f);
    EXPECT_NEAR(r.y, -1.0f, 1e-5f);
    const Float2 a{0.6f, 0.8f}, b{2, 0};  // ends returned as given, even unnormalised
    EXPECT_EQ(rotation2d_interpolate(a, b, 0).x, 0.6f);
    EXPECT_EQ(rotation2d_interpolate(a, b, 1).x, 2.0f);
}

class MotionPathScriptTest : public ScriptFixture {};

TEST_F(MotionPathScriptTest, TraceFromScripts) {
    MotionPath p = straight_path();
    LuaBinding::push_object(L, &g_motion_path_class.descriptor, &p);
    lua_setglobal(L, "path");
    run("path:trace(1)");
    EXPECT_NE(run_error("path:trace()").find("number"), std::string::npos);
    EXPECT_NE(run_error("MotionPath()").size(), 0u);
}

}  // namespace
