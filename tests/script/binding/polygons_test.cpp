// Convex polygons and 2-D segments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/binding/polygons.h"
#include "tests/support/script_fixture.h"

namespace {

// init() and release() bracket each test body, so one test may call set() several times on the
// same live polygon.
struct PolygonFixture : testing::Test {
    Polygon2 polygon;
    void SetUp() override { polygon.init(); }
    void TearDown() override { polygon.release(); }
    // The span points into pts, which dies when set() returns, so later queries depend on
    // set_points not holding on to that memory.
    void set(std::vector<Point2> pts) { polygon.set_points(Span8{static_cast<int64_t>(pts.size()), pts.data()}); }
    // Reads each of the r.count untyped slots as a Point2, so the tests can check both the number
    // and the order of the crossings.
    std::vector<Point2> hits(Point2 a, Point2 b) {
        FixedArray8<2> r = polygon.intersect_segment(a, b);
        std::vector<Point2> out;
        for (int32_t i = 0; i < r.count; ++i) out.push_back(*static_cast<Point2*>(r.at(i)));
        return out;
    }
};

// Counter-clockwise with y up. The fifth point repeats the first, so tests using it also depend on
// the closing duplicate being dropped.
const std::vector<Point2> kUnitSquareClosed = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

}  // namespace

TEST_F(PolygonFixture, OutlineIsCleanedAndBounded) {
    set(kUnitSquareClosed);
    EXPECT_EQ(polygon.point_count(), 4);
    EXPECT_EQ(polygon.bounds[0], 0);
    EXPECT_EQ(polygon.bounds[3], 1);
    set({{2, 2}, {3, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 3}});
    // Six points with two neighbouring duplicates, (3, 2) and (2, 3), leave four.
    EXPECT_EQ(polygon.point_count(), 4);
    EXPECT_EQ(polygon.bounds[0], 0);  // the box always holds the origin
    EXPECT_EQ(polygon.bounds[1], 0);
    EXPECT_EQ(polygon.bounds[2], 3);
    EXPECT_EQ(polygon.bounds[3], 3);
    ASSERT_EQ(polygon.edge_tolerances.count, 4);
    // The tolerance is divided by the edge's length; the first edge, (2, 2) to (3, 2), has length
    // 1.
    EXPECT_FLOAT_EQ(polygon.edge_tolerances.as<float>(0), kEdgeTolerance / 1.0f);
    set({{5, 5}});
    // A lone point has only an edge of length 0, and the expected 0 rules out a division by that
    // length.
    EXPECT_EQ(polygon.edge_tolerances.as<float>(0), 0.0f);
    set({});
    EXPECT_EQ(polygon.point_count(), 0);
    EXPECT_TRUE(polygon.contains({9, 9}));  // no outline: nothing is outside
}

TEST_F(PolygonFixture, Containment) {
    set(kUnitSquareClosed);
    // Points on the outline count as inside: (1, 0.5) lies on an edge, (0, 0) on a corner. A point
    // 0.001 below the bottom edge is already outside. Comparisons such as "less than zero" are
    // false for NaN, so a check that merely looks for a negative side would let it in.
    struct Case {
        Point2 q;
        bool inside;
    } cases[] = {{{0.5f, 0.5f}, true}, {{2, 0.5f}, false}, {{1, 0.5f}, true}, {{0, 0}, true},
                 {{-0.5f, 0.5f}, false}, {{0.5f, -0.001f}, false}, {{2, 0}, false}, {{NAN, 0.5f}, false}};
    for (const Case& c : cases) EXPECT_EQ(polygon.contains(c.q), c.inside) << c.q.x << "," << c.q.y;
    // Winding does not matter.
    set({{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    EXPECT_TRUE(polygon.contains({0.5f, 0.5f}));
    EXPECT_FALSE(polygon.contains({0.5f, 1.5f}));
}

TEST_F(PolygonFixture, SegmentCrossings) {
    set(kUnitSquareClosed);
    auto h = hits({-1, 0.5f}, {2, 0.5f});
    ASSERT_EQ(h.size(), 2u);
    // Crossings come in edge order, not along the segment: the right edge is the outline's second
    // and the left its fourth, so x = 1 precedes x = 0 although the segment starts at x = -1.
    EXPECT_FLOAT_EQ(h[0].x, 1);
    EXPECT_FLOAT_EQ(h[0].y, 0.5f);
    EXPECT_FLOAT_EQ(h[1].x, 0);
    h = hits({0.5f, 1.5f}, {1.5f, 0.5f});  // touches the corner (1, 1) through two edges
    ASSERT_EQ(h.size(), 1u);
    EXPECT_FLOAT_EQ(h[0].x, 1);
    EXPECT_FLOAT_EQ(h[0].y, 1);
    EXPECT_TRUE(hits({0.2f, 0.2f}, {0.8f, 0.8f}).empty());  // inside: no crossing
    EXPECT_TRUE(hits({2, 0}, {2, 1}).empty());
    // A crossing just beyond an edge end is kept within the edge tolerance and clamped.
    h = hits({1.005f, -1}, {1.005f, 2});
    // The bottom edge is met at parameter 1.005 and the top one, which runs leftwards, at -0.005.
    // Clamping gives (1, 0) and (1, 1), which stay two separate points.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_FLOAT_EQ(h[0].x, 1);
}

TEST_F(PolygonFixture, NearestOutlinePoint) {
    set(kUnitSquareClosed);
    Point2 p = polygon.nearest_point_within({0.5f, 2});
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 1);
    // A point inside is still moved to the outline: the bottom is 0.4 away, the sides 0.5 and the
    // top 0.6.
    p = polygon.nearest_point_within({0.5f, 0.4f});
    EXPECT_FLOAT_EQ(p.x, 0.5f);  // the bottom edge is nearer than the left one
    EXPECT_FLOAT_EQ(p.y, 0);
    set({});
    p = polygon.nearest_point_within({3, 3});
    EXPECT_EQ(p.x, 0);
}

TEST(Segments, IntersectClosestAndDistance) {
    Point2 out{};
    EXPECT_EQ(segment2_intersect({0, 0}, {2, 0}, {1, -1}, {1, 1}, &out, 0), 1);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 0);
    EXPECT_EQ(segment2_intersect({0, 0}, {2, 0}, {3, -1}, {3, 1}, &out, 0), 0);
    // x = 2.1 is parameter 1.05 on a segment of length 2, within the tolerance of 0.1, and the
    // point is clamped back to the end.
    EXPECT_EQ(segment2_intersect({0, 0}, {2, 0}, {2.1f, -1}, {2.1f, 1}, &out, 0.1f), 1);
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_EQ(segment2_intersect({0, 0}, {2, 0}, {0, 1}, {2, 1}, &out, 0), 0);  // parallel
    // Both ends coincide, so the squared length is 0 and the parameter must be 0 instead of 0 / 0.
    EXPECT_EQ(segment2_closest_param({0, 0}, {0, 0}, {5, 5}), 0);
    // The dot product over the squared length is 4 / 16. The next two calls give 36 / 16 and -36 /
    // 16, clamped to 1 and 0.
    EXPECT_FLOAT_EQ(segment2_closest_param({0, 0}, {4, 0}, {1, 3}), 0.25f);
    EXPECT_EQ(segment2_closest_param({0, 0}, {4, 0}, {9, 3}), 1);
    EXPECT_EQ(segment2_closest_param({0, 0}, {4, 0}, {-9, 3}), 0);
    EXPECT_FLOAT_EQ(vec2_distance({1, 1}, {4, 5}), 5);
    EXPECT_EQ(line2_crossing_param({1, 0}, {0, 1}, {0, -0.5f}), kNoCrossing);  // ends before the line
}

class PolygonScripts : public ScriptFixture {};

TEST_F(PolygonScripts, ScriptMethods) {
    run("p = Polygon2(); p:set_points({Float2ValueA(0,0), Float2ValueA(1,0), Float2ValueA(1,1), Float2ValueA(0,1)})");
    EXPECT_TRUE(truth("p:contains(Float2ValueA(0.5, 0.5))"));
    EXPECT_FALSE(truth("p:contains(Float2ValueA(2, 0.5))"));
    EXPECT_EQ(number("select('#', p:intersect(Float2ValueA(-1, 0.5), Float2ValueA(2, 0.5)))"), 2);
    // The outer parentheses cut the results down to the first, the crossing on the right edge.
    EXPECT_EQ(number("(p:intersect(Float2ValueA(-1, 0.5), Float2ValueA(2, 0.5))).x"), 1);
    // The counts fit a segment centred on the first argument with the second as its full extent:
    // (3, 0) reaches from x = -1 to 2 and crosses twice, while (0.5, 0) reaches from 0.25 to 0.75
    // and stays inside.
    EXPECT_EQ(number("select('#', p:intersect_span(Float2ValueA(0.5, 0.5), Float2ValueA(3, 0)))"), 2);
    EXPECT_EQ(number("select('#', p:intersect_span(Float2ValueA(0.5, 0.5), Float2ValueA(0.5, 0)))"), 0);
    EXPECT_EQ(number("p:nearest(Float2ValueA(0.5, 2)).y"), 1);
    EXPECT_EQ(number("#p.points"), 4);
    // Script indices start at 1, so points[3] is the corner (1, 1).
    EXPECT_EQ(number("p.points[3].x"), 1);
    run("lo, hi = p:bounds()");
    EXPECT_EQ(number("hi.x + hi.y + lo.x"), 2);
    run("p:draw(); p:draw(1, true)");
    EXPECT_NE(run_error("p:set_points({1, 2})").find("Float2ValueA expected"), std::string::npos);
    EXPECT_NE(run_error("p:contains(3)").find("Float2ValueA expected"), std::string::npos);
}
