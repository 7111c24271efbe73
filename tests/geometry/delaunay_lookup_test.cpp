#include <gtest/gtest.h>

#include "geometry/delaunay_lookup.h"
#include "tests/support/script_fixture.h"

namespace {

class DelaunayLookupScriptTest : public ScriptFixture {};

TEST_F(DelaunayLookupScriptTest, WeighsLocatesAndProjectsOntoTheNearestAllowedEdge) {
    run("lk = DelaunayLookup2D() lk:build({{x = 0, y = 0}, {x = 4, y = 0}, {x = 4, y = 4}, {x = 0, y = 4}, {x = 2, y = 1}})");
    EXPECT_EQ(number("(function() local t = {} lk:triangles(t) return #t end)()"), 4);
    // 0-based numbers in the triangle table: point 4 (the inner one) appears, 5 never does.
    EXPECT_TRUE(truth("(function() local t = {} lk:triangles(t) for _, r in ipairs(t) do for _, c in ipairs(r) do if c == 5 then return false end end end return true end)()"));
    EXPECT_GE(number("lk:locate(Vec2(1, 2))"), 0);
    EXPECT_EQ(number("lk:locate(Vec2(-1, 2))"), -1);
    // Weights keyed by point number + 1 reproduce the point.
    run("w = {} out = Float4ValueA(9, 9, 9, 9) t = lk:weights(Vec2(3, 2), w, nil, out)");
    EXPECT_GE(number("t"), 0);
    EXPECT_NEAR(number("(w[1] or 0) + (w[2] or 0) + (w[3] or 0) + (w[4] or 0) + (w[5] or 0)"), 1.0, 1e-6);
    EXPECT_NEAR(number("4 * ((w[2] or 0) + (w[3] or 0)) + 2 * (w[5] or 0)"), 3.0, 1e-5);
    EXPECT_EQ(number("out.x"), 3.0);
    // A data point gets weight 1.
    run("w = {} lk:weights(Vec2(2, 1), w, nil, out)");
    EXPECT_NEAR(number("w[5]"), 1.0, 1e-6);
    // Outside: no projection without a limit; with one the point moves onto an allowed edge.
    run("w = {} out = Float4ValueA(9, 9, 9, 9)");
    EXPECT_EQ(number("lk:weights(Vec2(2, -3), w, nil, out)"), -1);
    EXPECT_EQ(number("out.x"), 9.0);
    EXPECT_GE(number("lk:weights(Vec2(2, -3), w, 4, out)"), 0);
    EXPECT_EQ(number("out.x"), 2.0);
    EXPECT_EQ(number("out.y"), 0.0);
    EXPECT_EQ(number("out.z"), 9.0);
    // Building again replaces the mesh; an empty table leaves none and queries answer -1.
    run("lk:build({})");
    EXPECT_EQ(number("lk:locate(Vec2(1, 1))"), -1);
    EXPECT_EQ(number("lk:weights(Vec2(1, 1), {}, 4, out)"), -1);
    EXPECT_NE(run_error("lk:build({{x = 'a', y = 1}})").find("number expected"), std::string::npos);
}

TEST(DelaunayLookupTest, DegenerateTrianglePutsTheWeightOnTheFirstCorner) {
    DelaunayLookup2D lk;
    lk.init();
    const float xy[] = {0, 0, 1, 0, 2, 0, 0, 1};
    lk.build(xy, 4, nullptr, 0);
    const int32_t corners[3] = {0, 1, 2};
    const double q[2] = {0.5, 0.5};
    const double* w = lk.barycentric(corners, q);
    EXPECT_EQ(w[0], 1.0);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_EQ(w[2], 0.0);
    lk.release();
}

}  // namespace
