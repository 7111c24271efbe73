// Convex overlap and containment on the ground plane.
#include "game/sim/geom/polygon_overlap.h"

#include <gtest/gtest.h>

namespace {

// Unit square from (0, 0) to (1, 1), counter-clockwise.
constexpr float kSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};

TEST(PolygonOverlap, SeparatingAxesOfBothPolygons) {
    const struct {
        float pts[6];
        bool overlap;
    } cases[] = {
        {{0.5f, 0.5f, 2, 0.5f, 2, 2}, true},       // a corner inside
        {{1.5f, 0, 3, 0, 3, 1}, false},            // beside on x
        {{1, 1, 2, 1, 2, 2}, true},                // touching at a corner
        {{1.2f, -1, 3, 1, 1.2f, 3}, false},        // beside on x, a triangle
        {{-1, 1.6f, 1.6f, -1, 2.5f, 2.5f}, true},  // the square's corners all sit inside this triangle's extent
        {{1.7f, 0.4f, 0.4f, 1.7f, 1.7f, 1.7f}, false},  // only the triangle's diagonal edge separates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(polygons_overlap(kSquare, 4, c.pts, 3), c.overlap) << c.pts[0] << "," << c.pts[1];
        EXPECT_EQ(polygons_overlap(c.pts, 3, kSquare, 4), c.overlap) << "swapped";
    }
    EXPECT_FALSE(polygons_overlap(kSquare, 4, kSquare, 0));
    EXPECT_FALSE(polygons_overlap(kSquare, 0, kSquare, 4));
}

TEST(PolygonOverlap, ContainmentByEdgeNormals) {
    // n = (p.y - p'.y, p'.x - p.x) points inward for a counter-clockwise run in (x, y).
    constexpr float kClockwise[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const float inside[4] = {0.2f, 0.2f, 0.8f, 0.9f};
    const float across[4] = {0.5f, 0.5f, 1.5f, 0.5f};
    EXPECT_TRUE(polygon_contains_polygon(kSquare, 4, inside, 2));
    EXPECT_FALSE(polygon_contains_polygon(kSquare, 4, across, 2));
    EXPECT_TRUE(polygon_contains_polygon(kSquare, 4, kSquare, 4));       // the boundary counts as inside
    EXPECT_FALSE(polygon_contains_polygon(kClockwise, 4, inside, 2));    // reversed winding: nothing is inside
    EXPECT_TRUE(polygon_contains_polygon(kSquare, 4, inside, 0));
    EXPECT_TRUE(polygon_contains_polygon(kSquare, 0, across, 2));
}

}  // namespace
