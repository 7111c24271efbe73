/*
 * Checks DelaunayMesh2D queries against answers found independently: find_circles against a test
 * of every circle, and circumcircles, incident lists and edge counts against geometry and
 * counting. Each Mesh builds its triangulation from points it owns and destroys it at the end of
 * its scope. Point sets come mostly from polygon(), whose triangle count is chosen so that meshes
 * of 20 and 21 triangles can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geometry/delaunay_mesh.h"

namespace {

// The mesh refers to the caller's points, so the fixture keeps them.
struct Mesh {
    // Must stay declared before m: members are initialised in this order, and m is built from the
    // buffer of xy.
    std::vector<double> xy;
    DelaunayMesh2D* m;
    explicit Mesh(std::vector<double> points)
        : xy(std::move(points)), m(DelaunayMesh2D::build(static_cast<int32_t>(xy.size() / 2), xy.data(), 0, nullptr)) {}
    ~Mesh() { DelaunayMesh2D::destroy(m); }
};

// Points whose triangulation has exactly `triangles` triangles: a convex polygon of
// triangles + 2 corners.
std::vector<double> polygon(int triangles) {
    std::vector<double> xy;
    const int n = triangles + 2;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n + 0.1;
        // The radius cycles through 1, 1.01 and 1.02, so the corners do not all lie on one circle,
        // where many triangulations would be equally valid.
        xy.insert(xy.end(), {std::cos(a) * (1 + 0.01 * (i % 3)), std::sin(a) * (1 + 0.01 * (i % 3))});
    }
    return xy;
}

std::set<int32_t> brute_force(const DelaunayMesh2D& m, const double* p) {
    std::set<int32_t> s;
    for (int32_t t = 0; t < m.triangle_count; ++t) {
        const DelaunayCircle& c = m.circles[t];
        // Written as a negated "greater than" so that a circle with NaN values counts as a hit, as
        // does a point exactly on the rim.
        if (!(std::hypot(c.x - p[0], c.y - p[1]) > c.radius)) s.insert(t);
    }
    return s;
}

TEST(DelaunayMesh2DTest, ScanAndFloodFindTheSameCircles) {
    for (int triangles : {20, 21, 200}) {
        std::vector<double> xy = polygon(triangles);
        if (triangles == 200) {  // inner points too, so the flood runs through many incident lists
            std::mt19937 gen(9);
            std::uniform_real_distribution<double> u(-0.6, 0.6);
            xy.clear();
            for (int i = 0; i < 150; ++i) xy.insert(xy.end(), {u(gen), u(gen)});
        }
        Mesh mesh(xy);
        ASSERT_NE(mesh.m, nullptr);
        // Only the polygons have a triangle count known in advance; the random set replaces the
        // third one.
        if (triangles <= 21) {
            ASSERT_EQ(mesh.m->triangle_count, triangles);
        }
        std::mt19937 gen(3);
        std::uniform_real_distribution<double> u(-0.5, 0.5);
        for (int i = 0; i < 50; ++i) {
            const double p[2] = {u(gen), u(gen)};
            const int32_t* list = nullptr;
            const int32_t n = mesh.m->find_circles(p, &list);
            ASSERT_GT(n, 0);
            const std::set<int32_t> got(list, list + n);
            // The set drops repeats, so its size matches n only if each triangle was listed once.
            EXPECT_EQ(got.size(), static_cast<size_t>(n)) << "a triangle listed twice";
            EXPECT_EQ(got, brute_force(*mesh.m, p)) << triangles;
            // The order is checked for the 20-triangle mesh alone; for the larger ones only the
            // set of triangles counts.
            if (triangles == 20) {
                EXPECT_TRUE(std::is_sorted(list, list + n));
            }
        }
    }
}

TEST(DelaunayMesh2DTest, PointsOutsideEveryCircleAndLocateStarts) {
    Mesh big(polygon(21));
    const double far[2] = {50, 50};
    // Starts as a non-null value to prove that a search without hits writes null.
    const int32_t* list = reinterpret_cast<const int32_t*>(1);
    EXPECT_EQ(big.m->find_circles(far, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(big.m->last_triangle, -1);
    Mesh small(polygon(20));
    EXPECT_EQ(small.m->find_circles(far, &list), 0);
    const double centre[2] = {0, 0};
    const int32_t t = big.m->locate(centre, -1);
    ASSERT_GE(t, 0);
    // Starts of -1 and triangle_count both lie outside the valid range 0 to 20, and both must
    // still lead to the same triangle.
    EXPECT_EQ(big.m->locate(centre, big.m->triangle_count), t);
    EXPECT_EQ(big.m->locate(far, 0), -1);
}

TEST(DelaunayMesh2DTest, InvalidCircleHoldsEveryPointAndCollinearInputHasNoTriangle) {
    Mesh mesh(polygon(4));
    // Overwrites a stored circle, so that the far point, outside all the others, gets triangle 0
    // as its one hit.
    mesh.m->circles[0].x = mesh.m->circles[0].y = mesh.m->circles[0].radius = std::nan("");
    const double far[2] = {1e6, -1e6};
    const int32_t* list = nullptr;
    ASSERT_EQ(mesh.m->find_circles(far, &list), 1);
    EXPECT_EQ(list[0], 0);

    const std::vector<double> line = {0, 0, 1, 1, 2, 2};
    Mesh flat(line);
    ASSERT_NE(flat.m, nullptr);
    EXPECT_EQ(flat.m->triangle_count, 0);
    const double p[2] = {1, 1};
    EXPECT_EQ(flat.m->locate(p, 0), -1);
    EXPECT_EQ(flat.m->find_circles(p, &list), 0);
    // No points give no mesh at all, unlike collinear points, which give a mesh with zero
    // triangles.
    EXPECT_EQ(DelaunayMesh2D::build(0, line.data(), 0, nullptr), nullptr);
}

TEST(DelaunayMesh2DTest, CircumcirclesPassThroughTheCornersAndIncidentListsAscend) {
    Mesh mesh(polygon(30));
    for (int32_t t = 0; t < mesh.m->triangle_count; ++t) {
        const DelaunayCircle& c = mesh.m->circles[t];
        for (int j = 0; j < 3; ++j) {
            const double* q = mesh.m->points + 2 * mesh.m->triangles[3 * t + j];
            EXPECT_NEAR(std::hypot(q[0] - c.x, q[1] - c.y), c.radius, 1e-12);
        }
    }
    int64_t total = 0;
    for (int32_t p = 0; p < mesh.m->point_count; ++p) {
        total += mesh.m->incident_count[p];
        EXPECT_TRUE(std::is_sorted(mesh.m->incident[p], mesh.m->incident[p] + mesh.m->incident_count[p]));
    }
    // Each triangle belongs in the lists of its three corners, so 30 triangles give 90 entries.
    EXPECT_EQ(total, 3ll * mesh.m->triangle_count);
    // Counting three edges per triangle takes inner edges twice and hull edges once. Adding the 32
    // hull edges evens this out: (90 + 32) / 2 = 61.
    EXPECT_EQ(mesh.m->edge_count, (3 * mesh.m->triangle_count + 32) / 2);
}

}  // namespace
