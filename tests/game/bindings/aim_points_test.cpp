// Aim point functions: the held point and the steered point over an agent table.
#include <gtest/gtest.h>

#include <cmath>

#include "game/bindings/aim_points.h"
#include "tests/support/script_fixture.h"

namespace {

class AimPointScripts : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        run("V2 = Float2ValueA V4 = Float4ValueA keep = function() return nil end "
            "got = {} record = function(o, p, q, n) got = {o = o, p = p, q = q, n = n} end");
    }
};

TEST_F(AimPointScripts, HeldPointStaysUntilPassed) {
    run("t = {reference_point = V4(0, 9, 0, 0), heading = V2(0, 1), position = V4(7, 0, 7, 0)} "
        "r1 = AimPoints.held(t, nil, V2(0, 5), 'obj', record)");
    // G = a - 0.5 heading; (x, lift.x, z, lift.y).
    EXPECT_TRUE(truth("r1.x == 0 and r1.z == 4.5 and t.held_point.y == 4.5 and got.o == 'obj' and got.n == 0"));
    EXPECT_NEAR(number("r1.y"), kGroundLift[0], 1e-7);
    EXPECT_EQ(number("r1.w"), kGroundLift[1]);
    EXPECT_EQ(number("got.q.x"), 7);  // the position is the callback's second point
    // s = 6.5 > threshold: the held point although a moved.
    run("r2 = AimPoints.held(t, nil, V2(1, 7), nil, keep)");
    EXPECT_TRUE(truth("r2.x == 0 and r2.z == 4.5"));
    // Passed (s = -2.5): a new point is held.
    run("r3 = AimPoints.held(t, nil, V2(0, -2), nil, keep)");
    EXPECT_TRUE(truth("r3.z == -2.5 and t.held_point.y == -2.5"));
}

TEST_F(AimPointScripts, CallbackResultReplacesThePointUnlessItFails) {
    run("t = {} r = AimPoints.held(t, nil, V2(1, 2), nil, function() return V4(9, 8, 7, 6) end) "
        "e = AimPoints.held({}, nil, V2(1, 2), nil, function() error('boom') end) "
        "s = AimPoints.steered({}, 1, V2(0, 0), V2(0, 0), nil, function() return V4(1, 2, 3, 4) end) "
        "t2 = {} s2 = AimPoints.steered(t2, 1, V2(0, 0), V2(5, 6), nil, function() return V4(1, 2, 3, 4) end)");
    EXPECT_TRUE(truth("r.x == 9 and r.w == 6"));
    EXPECT_TRUE(truth("e.x == 1 and e.z == 2"));
    // The result is (b.x, q.y, b.y, q.y) with q the point written to aim_point.
    EXPECT_TRUE(truth("s2.x == 5 and s2.y == 2 and s2.z == 6 and s2.w == 2 and t2.aim_point.z == 3"));
    EXPECT_NE(run_error("AimPoints.held({}, nil, V2(0, 0), nil, 4)").find("function"), std::string::npos);
    EXPECT_NE(run_error("AimPoints.steered({}, 1, V2(0, 0), V2(0, 0), nil)").find("function"), std::string::npos);
}

TEST_F(AimPointScripts, SteeredFirstCallAndSideChoice) {
    // b = a: w is (0, 1) and dist 0; no heading: no turn limit and no heading written.
    run("t = {} r = AimPoints.steered(t, 0.1, V2(3, 0), V2(3, 0), 'o', record)");
    EXPECT_TRUE(truth("t.aim_point.x == 3 and t.aim_point.z == -1 and t.heading == nil and t.side_choice == nil"));
    EXPECT_TRUE(truth("r.x == 3 and r.z == 0 and got.n == 1 and got.q.x == 3 and got.q.z == 0"));
    // Inside the commit distance: a side is chosen, u first, then the perpendicular.
    run("t = {} AimPoints.steered(t, 1, V2(0, 2), V2(0, 3), nil, keep) ahead = t.side_choice "
        "t2 = {} AimPoints.steered(t2, 1, V2(0, 2), V2(1, 2), nil, keep) across = t2.side_choice");
    EXPECT_TRUE(truth("ahead.x == 0 and ahead.y == 1 and across.x == 1 and across.y == 0"));
    // From the commit distance on the choice is cleared.
    run("t2.heading = nil AimPoints.steered(t2, 1, V2(0, 0), V2(0, 3), nil, keep)");
    EXPECT_TRUE(truth("t2.side_choice == nil"));
    // use_position replaces b by the position's (x, z).
    run("t3 = {use_position = true, position = V4(4, 0, 5, 0)} r3 = AimPoints.steered(t3, 1, V2(0, 0), V2(9, 9), nil, keep)");
    EXPECT_TRUE(truth("r3.x == 4 and r3.z == 5"));
}

TEST_F(AimPointScripts, TurnLimitAndReversal) {
    // Heading (1, 0), wanted (0, 1): a quarter turn cut to m x budget = 2 x 0.1 radians.
    run("t = {heading = V2(1, 0), gauge = 0.5} AimPoints.steered(t, 0.1, V2(0, 1), V2(0, 6), nil, keep)");
    EXPECT_NEAR(number("t.heading.x"), std::cos(0.2), 1e-5);
    EXPECT_NEAR(number("t.heading.y"), std::sin(0.2), 1e-5);
    EXPECT_TRUE(truth("t.reversing == nil"));
    // A low gauge reverses: d = -u, the turn scale rises to 4 so a quarter turn passes whole.
    run("t = {heading = V2(1, 0), gauge = 0.1} AimPoints.steered(t, 1, V2(0, 1), V2(0, 6), nil, keep)");
    EXPECT_TRUE(truth("t.reversing == true and t.aim_point.z == 2"));
    EXPECT_NEAR(number("t.heading.y"), -1.0, 1e-6);
    run("t = {heading = V2(1, 0), gauge = 0.1, no_reverse = true} AimPoints.steered(t, 1, V2(0, 1), V2(0, 6), nil, keep)");
    EXPECT_TRUE(truth("t.reversing == nil"));
    // Retreat without a heading: straight away from the origin, unlimited, offset sideways.
    run("t = {retreat = true, gauge = 1, side_offset = 2} AimPoints.steered(t, 0, V2(3, 0), V2(3, 5), nil, keep)");
    EXPECT_TRUE(truth("t.heading.x == -1 and t.heading.y == 0"));
    EXPECT_TRUE(truth("t.aim_point.x == 4 and t.aim_point.z == -2"));  // a + d + 2 (-d.y, d.x)
}

}  // namespace
