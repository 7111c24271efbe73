/*
 * Checks plane and space transforms, a disc region with a margin, and box corners recovered from
 * bounding planes, with expected values small enough to work out by hand. Rotations in the plane
 * are stored as a sine and cosine pair, and a positive sine turns x towards negative y. The script
 * test repeats the quarter turn through the value class.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/planar.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(PlanarTest, TransformsComposeInvertAndApply) {
    const float a = 0.7f;
    // The fields are x, y, sin, cos in that order. Swapping the last two would still build but
    // describe another rotation.
    const Transform2D t{3, -2, std::sin(a), std::cos(a)};
    Transform2D inv, id;
    Transform2D::inverse(inv, t);
    Transform2D::compose(id, t, inv);
    EXPECT_NEAR(id.x, 0, 1e-6f);
    EXPECT_NEAR(id.y, 0, 1e-6f);
    EXPECT_NEAR(id.sin, 0, 1e-6f);
    EXPECT_NEAR(id.cos, 1, 1e-6f);
    // A quarter turn: (1, 0) goes to (cos, -sin) = (0, -1), then moves by (3, -2).
    const Transform2D q{3, -2, 1, 0};
    const float p[2] = {1, 0};
    float out[2];
    q.apply(out, p);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], -3.0f);
    // compose(a, b) applies b first.
    const Transform2D shift{1, 0, 0, 1};
    // The point (1, 0) shifts to (2, 0), turns to (0, -2), then moves by (3, -2) to (3, -4). The
    // other order would give (4, -3).
    Transform2D both;
    Transform2D::compose(both, q, shift);
    both.apply(out, p);
    EXPECT_NEAR(out[0], 3.0f, 1e-6f);
    EXPECT_NEAR(out[1], -4.0f, 1e-6f);
    // The turn acts on x and z, y passes through and w is cleared. So (1, 0) in xz becomes (3,
    // -3), and the 9 is lost.
    const Float4 xz = transform2d_apply_xz(q, {1, 7, 0, 9});
    EXPECT_EQ(xz.x, 3.0f);
    EXPECT_EQ(xz.y, 7.0f);
    EXPECT_EQ(xz.z, -3.0f);
    EXPECT_EQ(xz.w, 0.0f);
}

TEST(PlanarTest, SpatialTransformInverseUndoesIt) {
    // A third of a turn about (1, 1, 1), moved and scaled.
    const float h = std::sin(static_cast<float>(M_PI) / 3) / std::sqrt(3.0f);
    // Half of the 120 degree turn is 60 degrees, so all four quaternion components come to 0.5.
    const QuatTransform t{{h, h, h, std::cos(static_cast<float>(M_PI) / 3)}, {4, -5, 6, 0}, {2, 2, 2, 2}};
    const float x[3] = {1, 0, 0};
    float y[3], back[3];
    t.apply(y, x);
    // The turn takes x to y: (0, 1, 0) times 2 plus the move.
    EXPECT_NEAR(y[0], 4.0f, 1e-5f);
    // Scaling happens before the move: 1 * 2 - 5 = -3.
    EXPECT_NEAR(y[1], -3.0f, 1e-5f);
    EXPECT_NEAR(y[2], 6.0f, 1e-5f);
    QuatTransform inv;
    QuatTransform::inverse(inv, t);
    EXPECT_EQ(inv.scale[0], 0.5f);
    inv.apply(back, y);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], x[k], 1e-5f);
}

TEST(PlanarTest, RegionsClampAndProject) {
    DiscRegion disc(10);
    // The disc has radius 10 about its own origin, and the offset places it at (5, 5).
    const BoundedRegion2D r{&disc, {5, 5}};
    float out[2];
    const float centre[2] = {5, 5};
    // The centre has no outward direction to normalise, so both calls must hand it back unchanged.
    r.clamp_inside(centre, 1, out);
    EXPECT_EQ(out[0], 5.0f);
    r.project_to_boundary(centre, 1, out);
    EXPECT_EQ(out[1], 5.0f);
    const float inside[2] = {8, 5};  // 3 from the centre, within 10 - 1
    r.clamp_inside(inside, 1, out);
    EXPECT_EQ(out[0], 8.0f);
    // Unlike clamping, projection also moves points already inside: x goes from 8 to 5 + (10 - 1)
    // = 14.
    r.project_to_boundary(inside, 1, out);
    EXPECT_NEAR(out[0], 14.0f, 1e-3f);
    const float near_edge[2] = {5, 14.5f};  // past 10 - 1
    r.clamp_inside(near_edge, 1, out);
    EXPECT_NEAR(out[0], 5.0f, 1e-3f);
    EXPECT_NEAR(out[1], 14.0f, 1e-3f);
    const float outside[2] = {-20, 5};
    // With no margin the full radius counts, giving 5 - 10 = -5.
    r.clamp_inside(outside, 0, out);
    EXPECT_NEAR(out[0], -5.0f, 1e-3f);
}

TEST(PlanarTest, BoxPlanesGiveItsCornersInOrder) {
    const float x0 = -1, x1 = 2, y0 = -3, y1 = 4, z0 = 0.5f, z1 = 6;
    // Each plane holds a normal and offset that sum to zero on the surface, with normals facing
    // into the box. For the second, -x + 2 = 0 gives x = 2.
    const Float4 planes[6] = {{1, 0, 0, -x0}, {-1, 0, 0, x1}, {0, 1, 0, -y0}, {0, -1, 0, y1}, {0, 0, 1, -z0}, {0, 0, -1, z1}};
    Float4 c[8];
    frustum_corners_from_planes(planes, c);
    // Four corners around the z0 side, then the same circuit at z1.
    const float expected[8][3] = {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0},
                                  {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(c[i].x, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(c[i].y, expected[i][1], 1e-5f) << i;
        EXPECT_NEAR(c[i].z, expected[i][2], 1e-5f) << i;
    }
    // A tilted plane: x + y + z = 3 with y = 1 and z = 1 meets at x = 1.
    const Float4 p = intersect_three_planes({1, 1, 1, -3}, {0, 1, 0, -1}, {0, 0, 1, -1});
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
}

class PlanarScriptTest : public ScriptFixture {};

TEST_F(PlanarScriptTest, TransformValueClass) {
    // The second argument is (sin, cos), so (1, 0) is a quarter turn. That is also why the
    // identity below has rotation.y equal to 1.
    run("t = Transform2D(Float2ValueA(3, -2), Float2ValueA(1, 0)) p = t:apply(Float2ValueA(1, 0))");
    EXPECT_EQ(number("p.x"), 3);
    EXPECT_EQ(number("p.y"), -3);
    EXPECT_EQ(number("t.position.x"), 3);
    EXPECT_EQ(number("t.rotation.x"), 1);
    EXPECT_EQ(number("t.rotation.y"), 0);
    run("i = t:compose(t:inverse())");
    EXPECT_NEAR(number("i.rotation.y"), 1, 1e-6);
    EXPECT_NEAR(number("i.position.x"), 0, 1e-6);
    run("q = t:apply_xz(Float4ValueA(1, 7, 0, 9))");
    EXPECT_EQ(number("q.y"), 7);
    EXPECT_EQ(number("q.z"), -3);
    EXPECT_EQ(number("q.w"), 0);
    EXPECT_EQ(number("t:size()"), 16);
    EXPECT_NE(run_error("Transform2D(1, 2)").find("Float2ValueA"), std::string::npos);
}

}  // namespace
