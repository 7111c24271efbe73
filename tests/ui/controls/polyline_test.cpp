// The polyline node (points kept, coordinate modes, segments and dots drawn) and the radar
// polygon's corners from values.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/ui_polyline.h"

namespace {

// Atlas entries in this fixture start at u = i / 1024, so the smallest u of an element, times
// 1024, tells which sprite it shows. The first vertex seeds the search, so the element must have
// at least one.
float min_u(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    float u = e.vertices[0].u;
    for (int32_t k = 1; k < e.vertex_count; ++k) u = std::min(u, e.vertices[k].u);
    return u;
}

float distance(UiPoint2 a, UiPoint2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

class PolylineTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The node sits at (40, 20) and measures 100 x 50; the expected positions in the mode
        // table are worked out from these numbers.
        run("p = UiPolylineNode(env); p:set_layout(0, 40, 0, 20, 0, 100, 0, 50)");
        line_ = object<UiPolylineNode>("p", g_ui_polyline_node_class);
        for (int32_t i = 738; i < 742; ++i) context_.atlas[i] = {i / 1024.0f, 0.0f, (i + 1) / 1024.0f, 1 / 1024.0f};
    }
    // Invalidating first makes every check see a list built from the current fields instead of a
    // cached one.
    void draw() {
        line_->invalidate();
        line_->draw_content(&context_, nullptr, nullptr);
    }
    UiPolylineNode* line_ = nullptr;
};

TEST_F(PolylineTest, KeepsThirtyTwoPointsAndMapsModes) {
    // Of the 40 entries one is a string, which leaves 39 usable points. The list stops at 32, and
    // index 1 holds the entry for i = 3.
    run("t = {} for i = 1, 40 do t[i] = {i, -i} end; t[2] = 'skip'; p:set_points(t)");
    ASSERT_EQ(line_->points.size(), 32u);
    EXPECT_EQ(line_->points[1].x, 3.0f);  // the string entry was skipped
    run("p:set_points({{0.5, 0.5}})");
    // For the point (0.5, 0.5), mode 0 scales by the size and adds the position: 40 + 0.5 * 100 =
    // 90 and 20 + 0.5 * 50 = 45. Mode 1 adds the position alone, mode 2 returns the point as
    // stored, and the unknown mode 7 gives the origin.
    struct Case {
        int mode;
        float x, y;
    } cases[] = {{0, 90, 45}, {1, 40.5f, 20.5f}, {2, 0.5f, 0.5f}, {7, 0, 0}};
    for (const Case& c : cases) {
        line_->coordinate_mode = c.mode;
        const UiPoint2 at = line_->point_position(0);
        EXPECT_FLOAT_EQ(at.x, c.x) << c.mode;
        EXPECT_FLOAT_EQ(at.y, c.y) << c.mode;
    }
    EXPECT_EQ(number("p.line_width"), 4.0);
    EXPECT_EQ(line_->colour, 472);
}

TEST_F(PolylineTest, SegmentsAndDots) {
    run("p.coordinate_mode = UiCoordinateMode.ScreenPixels; p:set_points({{0, 0}, {10, 0}, {10, 10}})");
    draw();
    EXPECT_EQ(line_->draw_list->element_count(), 2 + 3);  // open: two segments, three dots
    // Closing adds the segment from the last point back to the first. Segments are listed before
    // dots, so the first dot is now element 3.
    run("p.closed = true");
    draw();
    const DrawList2D& list = *line_->draw_list;
    ASSERT_EQ(list.element_count(), 3 + 3);
    const ElementBox flat = element_box(list, 0), down = element_box(list, 1);
    EXPECT_NEAR(flat.x0, 0, 0.01f);
    EXPECT_NEAR(flat.x1, 10, 0.01f);
    EXPECT_NEAR(flat.y0, -2, 0.01f);  // 4 thick about the line
    EXPECT_NEAR(flat.y1, 2, 0.01f);
    EXPECT_NEAR(down.x0, 8, 0.01f);  // turned a quarter about its first point
    EXPECT_NEAR(down.x1, 12, 0.01f);
    EXPECT_NEAR(down.y1, 10, 0.01f);
    EXPECT_EQ(element_style(list, 0), 472);
    EXPECT_FLOAT_EQ(min_u(list, 3), 741 / 1024.0f);  // thin line: the small dot
    // Only widths 4 and 8 are checked, so the width at which the dot sprite changes is not pinned
    // here.
    run("p.line_width = 8");
    draw();
    EXPECT_FLOAT_EQ(min_u(*line_->draw_list, 3), 740 / 1024.0f);
}

TEST_F(PolylineTest, RadarCornersFromValues) {
    run("r = UiRadarPolygon(env)");
    auto* r = object<UiRadarPolygon>("r", g_ui_radar_polygon_class);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->closed, 1);
    run("r:set_values({1, 1, 1})");
    ASSERT_EQ(r->points.size(), 3u);
    const UiPoint2 c{0.5f, 0.5f};
    EXPECT_NEAR(r->points[0].x, 0.5f, 1e-6f);  // first corner straight below the centre
    EXPECT_GT(r->points[0].y, 0.5f);
    // Equal values must give an equilateral triangle round (0.5, 0.5): equal sides, and corners
    // equally far from the centre.
    const float side = distance(r->points[0], r->points[1]);
    EXPECT_NEAR(distance(r->points[1], r->points[2]), side, 1e-5f);
    EXPECT_NEAR(distance(r->points[2], r->points[0]), side, 1e-5f);
    EXPECT_NEAR(distance(r->points[0], c), distance(r->points[1], c), 1e-5f);
    // This has to be a copy, because the later calls change the node's own list.
    const std::vector<UiPoint2> before = r->points;
    run("r.rotation = 45");  // nothing moves until the values are set again
    EXPECT_EQ(r->points[0].y, before[0].y);
    // Each value is divided by the maximum, 4 / 4 = 1, so the corners match those of
    // set_values({1, 1, 1}). The rotation goes back to 0 first, since setting values applies it.
    run("r.rotation = 0; r:set_values_scaled({4, 4, 4}, 4)");
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r->points[i].x, before[i].x);
    run("r:set_values_scaled({4, 2}, 0)");  // maximum 0: every corner on the centre
    for (const UiPoint2& p : r->points) {
        EXPECT_EQ(p.x, 0.5f);
        EXPECT_EQ(p.y, 0.5f);
    }
    run("r:set_values({})");
    EXPECT_TRUE(r->points.empty());
    run_error("r:set_values({1, 'x'})");
    // Four equal values: a square, the second corner to the left (screen y grows downwards).
    const float four[4] = {2, 2, 2, 2};
    // Round the origin, opposite corners of the square mirror each other, so the third corner has
    // the first one's y negated.
    const std::vector<UiPoint2> sq = polar_points(0, four, 4, {0, 0});
    EXPECT_NEAR(sq[1].y, 0, 1e-5f);
    EXPECT_LT(sq[1].x, 0);
    EXPECT_NEAR(sq[2].x, 0, 1e-5f);
    EXPECT_NEAR(sq[2].y, -sq[0].y, 1e-5f);
    // The angle is in degrees, and a positive one turns the x axis towards positive y, which is
    // down on the screen.
    const UiPoint2 turned = rotate_vec2({1, 0}, 90);
    EXPECT_NEAR(turned.x, 0, 1e-6f);
    EXPECT_NEAR(turned.y, 1, 1e-6f);
}

}  // namespace
