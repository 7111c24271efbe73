// Separating-axis tests with separation vectors, the quad object and the script-table test.
#include "game/sim/geom/polygon_separation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/sim/geom/polygon_overlap.h"
#include "script/binding/polygons.h"
#include "tests/support/script_fixture.h"

namespace {

// Edge k runs from corner k to the next, so edge 1 goes from (1, 0) to (1, 1). Turning an edge
// (dx, dy) into (-dy, dx) gives the normals named in the cases below, which point inward for this
// winding.
constexpr float kUnit[8] = {0, 0, 1, 0, 1, 1, 0, 1};  // counter-clockwise

TEST(PolygonSeparation, TouchingDisjointAndOverlapping) {
    const struct {
        const char* what;
        float b[8];
        bool overlap;
        float sx, sy;
    } cases[] = {
        {"touching along an edge", {1, 0, 2, 0, 2, 1, 1, 1}, true, 0, 0},
        {"disjoint", {1.5f, 0, 2.5f, 0, 2.5f, 1, 1.5f, 1}, false, 0, 0},
        // Overlap 0.5 on the normals (-1, 0) and (1, 0) of A's edges 1 and 3: the first one wins.
        {"half overlap, tie", {0.5f, 0, 1.5f, 0, 1.5f, 1, 0.5f, 1}, true, -0.5f, 0},
        {"deep below", {0, -0.8f, 1, -0.8f, 1, 0.2f, 0, 0.2f}, true, 0, 0.2f},
    };
    for (const auto& c : cases) {
        // The 9s expose a result that was not written, since a disjoint pair must still set out to
        // (0, 0). On overlap, out is the shift that moves A clear of B: in the last case B's top
        // is 0.2 above A's bottom, so A goes up by 0.2.
        float out[2] = {9, 9};
        EXPECT_EQ(quads_overlap(out, kUnit, c.b), c.overlap) << c.what;
        EXPECT_NEAR(out[0], c.sx, 1e-6f) << c.what;
        EXPECT_NEAR(out[1], c.sy, 1e-6f) << c.what;
        EXPECT_EQ(polygons_separation(kUnit, 4, c.b, 4, kOverlapStart, out), c.overlap) << c.what;
    }
    float out[2] = {9, 9};
    // A polygon of no points overlaps nothing, and out is cleared on that path too.
    EXPECT_FALSE(polygons_separation(kUnit, 4, kUnit, 0, kOverlapStart, out));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_TRUE(polygon_contains_polygon(kUnit, 4, kUnit, 4));  // a counter-clockwise polygon holds itself

    Polygon2 empty;
    empty.init();
    EXPECT_FALSE(polygons_overlap(empty, empty, out));
    empty.release();
}

TEST(PolygonSeparation, ZeroLengthEdgesGiveNoAxis) {
    // Points 1 and 2 coincide, so five edges give four normals. The list is packed: the second
    // normal written belongs to edge 2, from (2, 0) to (2, 2).
    const float pts[10] = {0, 0, 2, 0, 2, 0, 2, 2, 0, 2};
    float normals[10];
    EXPECT_EQ(polygon_normal_list(pts, 5, normals), 4);
    EXPECT_EQ(normals[0], 0.0f);
    EXPECT_EQ(normals[1], 1.0f);  // (0 - 0, 2 - 0) scaled to unit length
    EXPECT_EQ(normals[2], -1.0f);
    float lo, hi;
    // The axis has length 3, yet the upper end is 2 and not 6: the projection is measured along
    // the unit direction.
    const float axis[2] = {0, 3};
    polygon_project(axis, pts, 5, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 2.0f);
}

TEST(PolygonSeparation, QuadObjectPlacesAndTestsTheBox) {
    Polygon4 q;
    q.init();
    const float centre[2] = {3, 0};
    // The square reaches 1 to each side of its centre, so it spans x from 2 to 4 here, and its
    // first corner is (3 - 1, 0 + 1).
    q.set_square(centre);
    EXPECT_EQ(q.square[0], 2.0f);
    EXPECT_EQ(q.square[1], 1.0f);
    // A quarter turn about y takes local x onto -z: the 2 x 0.5 half-extents become 0.5 x 2.
    const float quarter[4] = {0, std::sin(0.7853982f), 0, std::cos(0.7853982f)};
    const float at[3] = {1.2f, 0, 0}, half[3] = {2, 0, 0.5f};
    // Turned, the box ends at x = 1.7, short of the square's edge at 2.
    EXPECT_FALSE(q.overlaps_box(quarter, at, half));
    EXPECT_EQ(q.separation[0], 0.0f);
    EXPECT_NEAR(q.quad_ground[0], 1.2f + 0.5f, 1e-5f);  // corner (-hx, hz): z turns onto x
    EXPECT_NEAR(q.quad_ground[1], 2.0f, 1e-5f);
    EXPECT_EQ(q.quad_local[1][0], 2.0f);
    const float identity[4] = {0, 0, 0, 1};
    EXPECT_TRUE(q.overlaps_box(identity, at, half));
    EXPECT_NEAR(std::fabs(q.separation[0]), 1.2f, 1e-5f);  // 3.2 reaches 1.2 into the square
}

class PolygonSeparationScript : public ScriptFixture {};

TEST_F(PolygonSeparationScript, TablesOfPoints) {
    run("p = Polygon4() P = Float2ValueA "
        "a = {P(0, 0), P(1, 0), P(1, 1), P(0, 1)} b = {P(0.5, 0), P(1.5, 0), P(1.5, 1), P(0.5, 1)}");
    run("assert(p:overlaps(a, b)) assert(math.abs(p.separation.x + 0.5) < 1e-6)");
    // A miss after a hit must clear the separation left by the call before.
    run("assert(not p:overlaps(a, {P(5, 5), P(6, 5), P(6, 6)})) assert(p.separation.x == 0)");
    run("assert(not p:overlaps(a, {}))");  // the points it read: none
    run("p:set_square(P(0, 0)) assert(p:overlaps_box(QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(0, 0, 0, 0)), Float4ValueA(0.5, 0, 0.5, 0)))");
    run("assert(p:overlaps_object_box(QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(0, 0, 0, 0)), Float4ValueA(1, 0, 1, 0), p) == false)");
    EXPECT_NE(run_error("p:overlaps(a, {1, 2})").find("Float2ValueA"), std::string::npos);
    EXPECT_NE(run_error("p:overlaps(a, 5)").find("table of points"), std::string::npos);
}

}  // namespace
