#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "geometry/tri_mesh.h"

namespace {

std::unique_ptr<TriMesh2D> mesh_of(std::initializer_list<TriPoint> pts, int32_t limit = -1) {
    auto m = std::make_unique<TriMesh2D>();
    for (const TriPoint& p : pts) EXPECT_TRUE(m->append_point(p.x, p.y));
    EXPECT_TRUE(m->build(limit < 0 ? m->point_count : limit));
    return m;
}

// The weights rebuild the point from the triangle's corners and sum to one.
void expect_reproduces(const TriMesh2D& m, int32_t t, const float* w, float x, float y) {
    float sx = 0, sy = 0;
    for (int i = 0; i < 3; ++i) {
        sx += w[i] * m.points[m.triangles[t][i]].x;
        sy += w[i] * m.points[m.triangles[t][i]].y;
    }
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
    EXPECT_NEAR(sx, x, 1e-5f);
    EXPECT_NEAR(sy, y, 1e-5f);
}

TEST(TriMesh2DTest, SquareSidesAreHullEdgesWithOutwardAxisNormals) {
    auto m = mesh_of({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    ASSERT_EQ(m->triangle_count, 2);
    ASSERT_EQ(m->hull_edge_count, 4);
    EXPECT_EQ(m->hull_and_interior_count, 5);
    EXPECT_EQ(m->edge_count, 5);
    for (int k = 0; k < 4; ++k) {
        const TriPoint a = m->points[m->edges[k][0]], b = m->points[m->edges[k][1]];
        const float mx = (a.x + b.x) / 2 - 1, my = (a.y + b.y) / 2 - 1;  // from the centre
        EXPECT_EQ(m->hull_normal[k].x, mx);
        EXPECT_EQ(m->hull_normal[k].y, my);
    }
    const std::pair<int16_t, int16_t> d = std::minmax(m->edges[4][0], m->edges[4][1]);
    EXPECT_EQ(d, (std::pair<int16_t, int16_t>(1, 3)));  // the diagonal (2, 0)-(0, 2)
    EXPECT_EQ(m->bounds[0], 0.0f);
    EXPECT_EQ(m->bounds[3], 2.0f);
    // Building again gives the same tables.
    TriMesh2D again = *m;
    ASSERT_TRUE(again.build(4));
    EXPECT_EQ(std::memcmp(&again, m.get(), sizeof(TriMesh2D)), 0);
}

TEST(TriMesh2DTest, LocateWalksToTheHoldingTriangleAndLeftOfTheBoundsIsNeverWalked) {
    // Four real points and an extra one left of them: the mesh reaches x = -1, the bounds not.
    auto m = mesh_of({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {-1, 1}}, 4);
    EXPECT_EQ(m->bounds[0], 0.0f);
    const float inside[2] = {1.5f, 0.5f};
    const int32_t t = m->locate(inside);
    ASSERT_GE(t, 0);
    float w[3];
    barycentric_weights_2d(&m->points[m->triangles[t][0]].x, &m->points[m->triangles[t][1]].x,
                           &m->points[m->triangles[t][2]].x, inside, w);
    for (float v : w) EXPECT_GE(v, 0.0f);
    expect_reproduces(*m, t, w, inside[0], inside[1]);
    const float left[2] = {-0.5f, 1.0f};
    EXPECT_GE(m->locate(left), 0);
    EXPECT_EQ(m->locate_in_bounds(left), -1);
    const float above[2] = {1.0f, 3.0f};
    EXPECT_EQ(m->locate(above), -1);
    // The edges touching the extra point are not hull edges.
    for (int k = 0; k < m->hull_edge_count; ++k) {
        EXPECT_LT(m->edges[k][0], 4);
        EXPECT_LT(m->edges[k][1], 4);
    }
    EXPECT_EQ(m->hull_edge_count, 4);
}

TEST(TriMesh2DTest, HullProjectionRules) {
    auto m = mesh_of({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // Nearest point: (3, 3) is as far from the right side as from the top; the first listed wins.
    float p[2] = {3, 3};
    int first = -1;
    for (int k = 0; k < m->hull_edge_count && first < 0; ++k) {
        for (int end = 0; end < 2; ++end) {
            const TriPoint e = m->points[m->edges[k][end]];
            if (e.x == 2 && e.y == 2 && first < 0) first = k;
        }
    }
    ASSERT_GE(first, 0);
    EXPECT_EQ(m->nearest_on_hull(p, kHullNearest), m->hull_triangle[first]);
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(p[1], 2.0f);
    // Y matching: both vertical sides meet y exactly; the smaller x error (the right side) wins.
    float q[2] = {3, 1};
    ASSERT_GE(m->nearest_on_hull(q, kHullMatchY), 0);
    EXPECT_EQ(q[0], 2.0f);
    EXPECT_EQ(q[1], 1.0f);
    // X matching: the top and bottom meet x exactly; the top is nearer in y.
    float r[2] = {0.5f, 2.5f};
    ASSERT_GE(m->nearest_on_hull(r, kHullMatchX), 0);
    EXPECT_EQ(r[0], 0.5f);
    EXPECT_EQ(r[1], 2.0f);
    // No hull edges: -1 and the point is unchanged.
    TriMesh2D empty;
    float s[2] = {1, 1};
    EXPECT_EQ(empty.nearest_on_hull(s, kHullNearest), -1);
    EXPECT_EQ(s[0], 1.0f);
}

TEST(TriMesh2DTest, WeightsReproduceThePointAndACornerAtTheLimitForcesProjection) {
    auto m = mesh_of({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}});
    const float p[2] = {2.5f, 1.0f};
    int32_t c[3];
    float w[3];
    const int32_t t = m->weights_at(p, &c[0], &c[1], &c[2], &w[0], &w[1], &w[2], kHullNearest, 5);
    ASSERT_GE(t, 0);
    for (float v : w) EXPECT_GE(v, -1e-6f);
    expect_reproduces(*m, t, w, p[0], p[1]);
    // A data point gets weight 1.
    const float corner[2] = {2, 2};
    ASSERT_GE(m->weights_at(corner, &c[0], &c[1], &c[2], &w[0], &w[1], &w[2], kHullNearest, 5), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], c[i] == 4 ? 1.0f : 0.0f, 1e-6f);
    // Every triangle uses point 4: with the limit at 4 the point is moved onto the hull (y = 0).
    const int32_t u = m->weights_at(p, &c[0], &c[1], &c[2], &w[0], &w[1], &w[2], kHullNearest, 4);
    ASSERT_GE(u, 0);
    expect_reproduces(*m, u, w, 2.5f, 0.0f);

    IntHashMap32 map;
    tri_weight_map_init(map);
    const float outside[2] = {2.0f, -3.0f};
    float used[2];
    const int32_t v = m->accumulate_weights(outside, map, kHullNearest, used);
    ASSERT_GE(v, 0);
    EXPECT_EQ(used[0], 2.0f);
    EXPECT_EQ(used[1], 0.0f);
    EXPECT_EQ(map.count(), 3);
    float sum = 0;
    for (int i = 0; i < map.capacity(); ++i)
        if (map.is_live(i)) sum += reinterpret_cast<TriWeight*>(map.slot(i))->weight;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    TriMesh2D empty;
    EXPECT_EQ(empty.accumulate_weights(outside, map, kHullNearest, used), -1);
    EXPECT_EQ(empty.weights_at(outside, &c[0], &c[1], &c[2], &w[0], &w[1], &w[2], 0, 5), -1);
    const float in_empty[2] = {0, 0};
    EXPECT_EQ(empty.locate(in_empty), -1);
}

TEST(TriMesh2DTest, CapacityLimitsAreRefused) {
    auto m = std::make_unique<TriMesh2D>();
    std::mt19937 gen(4);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(m->append_point(u(gen), u(gen)));
    EXPECT_FALSE(m->append_point(0.5f, 0.5f));
    EXPECT_EQ(m->point_count, 128);
    // 128 uniform points need about 250 triangles: more than the record holds.
    EXPECT_FALSE(m->build(128));
    EXPECT_EQ(m->triangle_count, 0);
    EXPECT_EQ(m->edge_count, 0);
    const float p[2] = {0.5f, 0.5f};
    EXPECT_EQ(m->locate(p), -1);
    // A point set that fits: points on a circle have a large hull.
    auto ring = std::make_unique<TriMesh2D>();
    for (int i = 0; i < 100; ++i)
        ring->append_point(std::cos(0.0628318530f * i), std::sin(0.0628318530f * i));
    EXPECT_TRUE(ring->build(100));
    EXPECT_EQ(ring->triangle_count, 98);
    EXPECT_EQ(ring->hull_edge_count, 100);
}

TEST(TriMesh2DTest, ExtremeRangeBuildsAnEmptyMeshOrAValidOne) {
    // Coordinates from 1e-41 to 1e38 apart: whatever the triangulation makes of them, the mesh
    // only ever holds indices of its own points.
    auto m = std::make_unique<TriMesh2D>();
    m->append_point(-1.7014118e38f, 2.2688747e-38f);
    m->append_point(-0.005727132f, 7.101935e-40f);
    m->append_point(2.3362448e-41f, 0.0f);
    m->append_point(5.980787e-39f, 0.0f);
    m->build(4);
    for (int t = 0; t < m->triangle_count; ++t)
        for (int j = 0; j < 3; ++j) {
            EXPECT_GE(m->triangles[t][j], 0);
            EXPECT_LT(m->triangles[t][j], 4);
        }
    for (int e = 0; e < m->edge_count; ++e) EXPECT_LT(static_cast<uint16_t>(m->edges[e][0]), 4u);
    const float p[2] = {0.0f, 0.0f};
    IntHashMap32 weights;
    tri_weight_map_init(weights);
    float used[2];
    m->accumulate_weights(p, weights, kHullNearest, used);
    EXPECT_LE(weights.count(), 3);
    weights.release();
}

}  // namespace

#include "tests/support/script_fixture.h"

namespace {

class TriMeshScriptTest : public ScriptFixture {};

TEST_F(TriMeshScriptTest, ScriptsBuildLocateAndWeigh) {
    run("mesh = TriMesh2D() mesh:build({{x = 0, y = 0}, {x = 2, y = 0}, {x = 2, y = 2}, {x = 0, y = 2}})");
    EXPECT_EQ(number("(function() local t = {} mesh:triangles(t) return #t end)()"), 2);
    EXPECT_EQ(number("(function() local t = {} mesh:edges(t) return #t end)()"), 5);
    EXPECT_GE(number("mesh:locate(Vec2(1.5, 0.5))"), 0);
    EXPECT_EQ(number("mesh:locate(Vec2(-1, 1))"), -1);
    // Weights keyed by point number + 1 reproduce the point and sum to one.
    run("w = {} t = mesh:weights(Vec2(1.5, 0.5), w)");
    EXPECT_GE(number("t"), 0);
    EXPECT_NEAR(number("(w[1] or 0) + (w[2] or 0) + (w[3] or 0) + (w[4] or 0)"), 1.0, 1e-6);
    EXPECT_NEAR(number("2 * ((w[2] or 0) + (w[3] or 0))"), 1.5, 1e-6);
    EXPECT_EQ(number("mesh:weights(Vec2(-1, 1), {})"), -1);
    run("w = {} t = mesh:weights(Vec2(-1, 1), w, 0)");
    EXPECT_GE(number("t"), 0);
    EXPECT_NEAR(number("(w[1] or 0) + (w[4] or 0)"), 1.0, 1e-6);  // projected onto the left side
    EXPECT_EQ(number("TriMeshHullMode.kHullMatchX:value()"), 2);
    EXPECT_NE(run_error("TriMesh2D():build({{x = 1, y = 'a'}})").find("number expected"), std::string::npos);
}

}  // namespace
