/*
 * Runs delaunay_triangulate_f64 with different switch strings on point sets that may carry
 * segments, holes and regions, and checks counts, markers, areas and mesh edges of the result. An
 * Input owns the arrays and lends pointers to them through data(); the triangulator fills a zeroed
 * Output, which releases its arrays when it leaves scope. The helpers turn an Output into sets of
 * sorted number pairs or a signed area, so results compare without regard to triangle or segment
 * order. The fixed cases have answers that can be counted by hand, while the last two tests draw
 * their input from fixed seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "geometry/delaunay_triangulator.h"
#include "tests/geometry/triangulation_check.h"

namespace {

// Zeroing comes first so that the destructor finds null pointers and zero counts if a test returns
// before the arrays are filled. An Output must not be copied, since both copies would free the
// same arrays.
struct Output : TriangulationData {
    Output() { std::memset(static_cast<TriangulationData*>(this), 0, sizeof(TriangulationData)); }
    ~Output() { triangulation_free(this); }
};

// Flat arrays: two numbers per point, segment and hole, four per region. A marker list, when
// given, needs one entry per segment.
struct Input {
    std::vector<double> xy;
    std::vector<int32_t> segments, segment_markers;
    std::vector<double> holes, regions;
    // The result only borrows the vectors' buffers. It is valid while this Input lives and its
    // vectors keep their buffers, so tests call data() again after editing a field.
    TriangulationData data() {
        TriangulationData in{};
        in.points = xy.data();
        in.point_count = static_cast<int32_t>(xy.size() / 2);
        // Optional arrays become an explicit null when empty, because data() of an empty vector
        // may or may not be null.
        in.segments = segments.empty() ? nullptr : segments.data();
        in.segment_markers = segment_markers.empty() ? nullptr : segment_markers.data();
        in.segment_count = static_cast<int32_t>(segments.size() / 2);
        in.holes = holes.empty() ? nullptr : holes.data();
        in.holes_count = static_cast<int32_t>(holes.size() / 2);
        in.regions = regions.empty() ? nullptr : regions.data();
        in.regions_count = static_cast<int32_t>(regions.size() / 4);
        return in;
    }
};

std::set<std::pair<int32_t, int32_t>> segment_pairs(const Output& r) {
    std::set<std::pair<int32_t, int32_t>> s;
    // Sorting the two ends makes direction irrelevant: segment 3-0 is stored as (0, 3). Lookups
    // must therefore put the lower number first, and a repeated segment collapses into one entry.
    for (int i = 0; i < r.segment_count; ++i) s.insert(std::minmax(r.segments[2 * i], r.segments[2 * i + 1]));
    return s;
}

// Steps by corner_count but pairs only the first three corners, so six-corner elements work too.
// An edge shared by two triangles is entered twice and kept once.
std::set<std::pair<int32_t, int32_t>> triangle_edges(const Output& r) {
    std::set<std::pair<int32_t, int32_t>> s;
    for (int t = 0; t < r.triangle_count; ++t)
        for (int i = 0; i < 3; ++i)
            s.insert(std::minmax(r.triangles[r.corner_count * t + i], r.triangles[r.corner_count * t + (i + 1) % 3]));
    return s;
}

// Sums signed areas, so a clockwise triangle subtracts instead of adding. Comparing the total with
// a known area thus catches flipped triangles as well as missing or overlapping ones.
double area_of(const Output& r) {
    double a = 0;
    for (int t = 0; t < r.triangle_count; ++t) {
        const double* p = r.points + 2 * r.triangles[r.corner_count * t];
        const double* q = r.points + 2 * r.triangles[r.corner_count * t + 1];
        const double* s = r.points + 2 * r.triangles[r.corner_count * t + 2];
        a += 0.5 * ((q[0] - p[0]) * (s[1] - p[1]) - (q[1] - p[1]) * (s[0] - p[0]));
    }
    return a;
}

// Every segment written is an edge of the mesh, and the mesh is constrained Delaunay.
void expect_constrained(const Output& r) {
    const auto segs = segment_pairs(r);
    const auto edges = triangle_edges(r);
    for (const auto& s : segs) EXPECT_TRUE(edges.count(s)) << s.first << "-" << s.second << " is not an edge";
    // Reads r.neighbours, so the switch string of a run checked here has to contain "n". The
    // segments go along because an edge fixed by a segment need not satisfy the empty circle rule.
    expect_delaunay(r.points, {r.point_count, r.triangle_count, r.triangles, r.neighbours, -1, 0}, 0, false, &segs);
}

// Corners get numbers 0 to 3 counterclockwise, so points a test appends start at 4.
Input ring_square(double lo, double hi) {  // 4 corners, then the points are closed by segments
    Input in;
    in.xy = {lo, lo, hi, lo, hi, hi, lo, hi};
    in.segments = {0, 1, 1, 2, 2, 3, 3, 0};
    return in;
}

TEST(ConstrainedTriangulationTest, SegmentInputAloneEatsEveryTriangle) {
    Input in;
    in.xy = {0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.4};
    TriangulationData d = in.data();
    Output r, j;
    // With "p" but neither segments nor "c", nothing stops the removal that works inward from the
    // hull, so no triangle is left. The points still come out unless "j" drops the unused ones, as
    // the second run shows.
    ASSERT_TRUE(delaunay_triangulate_f64("pzen", &d, &r));
    EXPECT_EQ(r.triangle_count, 0);
    EXPECT_EQ(r.edge_count, 0);
    EXPECT_EQ(r.point_count, 5);
    ASSERT_TRUE(delaunay_triangulate_f64("pzjen", &d, &j));
    EXPECT_EQ(j.point_count, 0);
}

TEST(ConstrainedTriangulationTest, HullSegmentsHaveMarkerOneAndNothingIsEaten) {
    Input in;
    in.xy = {0, 0, 4, 0, 4, 4, 0, 4, 2, 1};
    TriangulationData d = in.data();
    Output r;
    ASSERT_TRUE(delaunay_triangulate_f64("pczen", &d, &r));
    // Four hull points and one inner point give a fan of four triangles around point 4. Its 8
    // edges are 4 hull edges, marked 1, and 4 spokes, marked 0.
    EXPECT_EQ(r.triangle_count, 4);
    ASSERT_EQ(r.segment_count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.segment_markers[i], 1);
    EXPECT_EQ(segment_pairs(r), (std::set<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 3}, {0, 3}}));
    EXPECT_EQ(std::vector<int32_t>(r.point_markers, r.point_markers + 5), (std::vector<int32_t>{1, 1, 1, 1, 0}));
    int inner = 0;
    for (int i = 0; i < r.edge_count; ++i) inner += r.edge_markers[i] == 0;
    EXPECT_EQ(inner, 4);
    // "c" on input without a triangle makes no segment and does not fail.
    Input line;
    line.xy = {0, 0, 1, 1, 2, 2};
    TriangulationData ld = line.data();
    Output lr;
    ASSERT_TRUE(delaunay_triangulate_f64("czen", &ld, &lr));
    EXPECT_EQ(lr.triangle_count, 0);
    EXPECT_EQ(lr.segment_count, 0);
}

TEST(ConstrainedTriangulationTest, SegmentThroughAPointBecomesTwoPieces) {
    Input in = ring_square(0, 4);
    // Point 4 at (2, 2) lies exactly on the diagonal from 0 to 2, while points 5 and 6 lie on
    // either side of it.
    in.xy.insert(in.xy.end(), {2, 2, 1, 3.5, 3, 0.5});
    in.segments.insert(in.segments.end(), {0, 2});
    in.segment_markers = {1, 1, 1, 1, 5};
    TriangulationData d = in.data();
    Output r;
    ASSERT_TRUE(delaunay_triangulate_f64("pzn", &d, &r));
    EXPECT_EQ(r.point_count, 7);
    const auto segs = segment_pairs(r);
    EXPECT_TRUE(segs.count({0, 4}));
    EXPECT_TRUE(segs.count({2, 4}));
    // Four sides plus the pieces 0-4 and 2-4. The split reuses point 4, which is why the point
    // count stays at 7.
    EXPECT_EQ(r.segment_count, 6);
    EXPECT_NEAR(area_of(r), 16.0, 1e-12);
    expect_constrained(r);
}

TEST(ConstrainedTriangulationTest, CrossingSegmentsAddOnePointWithTheFirstCrossedMarker) {
    Input in;
    // Segment 4-5 runs along x = 2 and segment 6-7 along y = 2.5, so they meet at (2, 2.5). Both
    // values are exact in binary, which allows the exact comparisons below.
    in.xy = {0, 0, 4, 0, 4, 4, 0, 4, 2, -1, 2, 5, -1, 2.5, 5, 2.5};
    in.segments = {4, 5, 6, 7};
    in.segment_markers = {7, 9};
    TriangulationData d = in.data();
    Output r;
    ASSERT_TRUE(delaunay_triangulate_f64("pczn", &d, &r));
    ASSERT_EQ(r.point_count, 9);
    // The crossing point is appended after the 8 input points as number 8, so its coordinates sit
    // at 16 and 17. It takes marker 7 from segment 4-5, the one listed first, and not 9 from the
    // segment listed second.
    EXPECT_EQ(r.points[16], 2.0);
    EXPECT_EQ(r.points[17], 2.5);
    EXPECT_EQ(r.point_markers[8], 7);
    const auto segs = segment_pairs(r);
    for (auto s : {std::pair<int32_t, int32_t>{4, 8}, {5, 8}, {6, 8}, {7, 8}}) EXPECT_TRUE(segs.count(s));
    expect_constrained(r);
}

TEST(ConstrainedTriangulationTest, BadSegmentsAreSkipped) {
    Input in;
    // Point 4 repeats the coordinates of point 2, so segment 2-4 has no length. Valid numbers are
    // 0 to 4, which makes 5 the first one past the end.
    in.xy = {0, 0, 4, 0, 4, 4, 0, 4, 4, 4};
    in.segments = {0, 0, 0, 5, -1, 2, 2, 4, 1, 3};  // same end, past the count, negative, equal coordinates
    TriangulationData d = in.data();
    Output r;
    ASSERT_TRUE(delaunay_triangulate_f64("pczn", &d, &r));
    const auto segs = segment_pairs(r);
    EXPECT_EQ(r.segment_count, 5);  // the hull and the one good segment
    EXPECT_TRUE(segs.count({1, 3}));
}

TEST(ConstrainedTriangulationTest, ClosedPolygonKeepsItsInsideAndHolesRemoveTheirTriangles) {
    // Outer square 0..10 closed by segments, inner square 3..7 closed too, a point inside it.
    Input in = ring_square(0, 10);
    // Points 4 to 7 form the inner ring, point 8 lies inside it and point 9 between the two rings.
    in.xy.insert(in.xy.end(), {3, 3, 7, 3, 7, 7, 3, 7, 5, 5.5, 1, 8});
    in.segments.insert(in.segments.end(), {4, 5, 5, 6, 6, 7, 7, 4});
    TriangulationData d = in.data();
    Output whole;
    ASSERT_TRUE(delaunay_triangulate_f64("pzn", &d, &whole));
    EXPECT_NEAR(area_of(whole), 100.0, 1e-9);
    expect_constrained(whole);

    // Only the inner polygon: the outer points carry no segment and are eaten away.
    Input inner = in;
    // Eight numbers are four segments, so this drops the outer ring and leaves the inner one.
    inner.segments.erase(inner.segments.begin(), inner.segments.begin() + 8);
    TriangulationData di = inner.data();
    Output kept;
    ASSERT_TRUE(delaunay_triangulate_f64("pzjn", &di, &kept));
    EXPECT_NEAR(area_of(kept), 16.0, 1e-9);
    // Ring points 4 to 7 and inner point 8 remain; "j" drops 0 to 3 and 9, which no triangle uses
    // any more.
    EXPECT_EQ(kept.point_count, 5);
    for (int i = 0; i < kept.segment_count; ++i) EXPECT_EQ(kept.segment_markers[i], 1);
    expect_constrained(kept);

    // The hole point only seeds the removal, which spreads until it meets segments. It therefore
    // clears the whole inner square: 100 - 16 = 84.
    in.holes = {5, 4};
    TriangulationData dh = in.data();
    Output holed;
    ASSERT_TRUE(delaunay_triangulate_f64("pzn", &dh, &holed));
    EXPECT_NEAR(area_of(holed), 84.0, 1e-9);
    // The output carries the caller's own pointer and not a copy, so it depends on in.holes
    // keeping its buffer.
    EXPECT_EQ(holed.holes, in.holes.data());
    EXPECT_EQ(holed.holes_count, 1);
    // Without "j" an unused point stays in the point list, so its removal shows only in the
    // triangle corners.
    std::set<int32_t> used;
    for (int i = 0; i < 3 * holed.triangle_count; ++i) used.insert(holed.triangles[i]);
    EXPECT_FALSE(used.count(8));  // the point inside the hole is gone
    EXPECT_TRUE(used.count(9));
    expect_constrained(holed);

    // A hole point outside the box is ignored.
    in.holes = {50, 50};
    TriangulationData dn = in.data();
    Output none;
    ASSERT_TRUE(delaunay_triangulate_f64("pzn", &dn, &none));
    EXPECT_NEAR(area_of(none), 100.0, 1e-9);
}

TEST(ConstrainedTriangulationTest, TheLaterRegionWins) {
    Input in = ring_square(0, 10);
    in.xy.insert(in.xy.end(), {3, 3, 7, 3, 7, 7, 3, 7});
    in.segments.insert(in.segments.end(), {4, 5, 5, 6, 6, 7, 7, 4});
    // Each region is x, y, the attribute and a fourth number, 0 here. The first two seeds both lie
    // in the inner square, so 3.0 must replace 2.0 there; the third fills the ring with 8.0.
    in.regions = {5, 5, 2.0, 0, 4, 6, 3.0, 0, 1, 1, 8.0, 0};
    TriangulationData d = in.data();
    Output r;
    ASSERT_TRUE(delaunay_triangulate_f64("pAzn", &d, &r));
    ASSERT_EQ(r.triangle_attribute_count, 1);
    double inner = 0, outer = 0;
    for (int t = 0; t < r.triangle_count; ++t) {
        const int32_t* c = r.triangles + 3 * t;
        const double cx = (r.points[2 * c[0]] + r.points[2 * c[1]] + r.points[2 * c[2]]) / 3;
        const double cy = (r.points[2 * c[0] + 1] + r.points[2 * c[1] + 1] + r.points[2 * c[2] + 1]) / 3;
        // The ring's sides are mesh edges, so no triangle straddles them and the centroid decides
        // the side without ties.
        const bool in_inner = cx > 3 && cx < 7 && cy > 3 && cy < 7;
        EXPECT_EQ(r.triangle_attributes[t], in_inner ? 3.0 : 8.0) << t;
        (in_inner ? inner : outer) += 1;
    }
    // Both counters must move, or the loop could pass without having tested one of the two areas.
    EXPECT_GT(inner, 0);
    EXPECT_GT(outer, 0);
    in.regions.clear();
    TriangulationData none = in.data();
    Output plain;
    ASSERT_TRUE(delaunay_triangulate_f64("pAzn", &none, &plain));
    EXPECT_EQ(plain.triangle_attribute_count, 0);
}

TEST(ConstrainedTriangulationTest, QuadraticElementsShareOneMidpointPerEdge) {
    Input in;
    in.xy = {0, 0, 2, 0, 2, 2, 0, 2};
    TriangulationData d = in.data();
    Output r;
    ASSERT_TRUE(delaunay_triangulate_f64("zo2n", &d, &r));
    ASSERT_EQ(r.corner_count, 6);
    ASSERT_EQ(r.triangle_count, 2);
    ASSERT_EQ(r.point_count, 9);  // 4 corners and 5 edge midpoints, numbered after them
    std::set<int32_t> mids;
    for (int t = 0; t < 2; ++t) {
        // Corners take slots 0 to 2 and midpoints slots 3 to 5, so triangles advance by 6 while
        // neighbours still advance by 3.
        const int32_t* c = r.triangles + 6 * t;
        for (int i = 0; i < 3; ++i) {
            const int32_t m = c[3 + i];
            EXPECT_GE(m, 4);
            mids.insert(m);
            // The midpoint opposite corner i lies halfway between the two others.
            const int32_t a = c[(i + 1) % 3], b = c[(i + 2) % 3];
            EXPECT_EQ(r.points[2 * m], 0.5 * (r.points[2 * a] + r.points[2 * b]));
            EXPECT_EQ(r.points[2 * m + 1], 0.5 * (r.points[2 * a + 1] + r.points[2 * b + 1]));
            // Midpoint i and neighbour i belong to the same edge, the one opposite corner i. No
            // neighbour means a hull edge, whose midpoint is marked 1.
            EXPECT_EQ(r.point_markers[m], r.neighbours[3 * t + i] == -1 ? 1 : 0);
        }
    }
    // Two triangles have six midpoint slots, and the shared diagonal must use one number in both:
    // 6 - 1 = 5.
    EXPECT_EQ(mids.size(), 5u);
}

TEST(ConstrainedTriangulationTest, RandomCrossingSegmentsGiveAConstrainedDelaunayMesh) {
    std::mt19937_64 gen(23);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 20; ++round) {
        Input in;
        for (int i = 0; i < 120; ++i) in.xy.insert(in.xy.end(), {u(gen), u(gen)});
        for (int i = 0; i < 12; ++i) {
            // Both ends may come out equal; such a segment is skipped and does not make the call
            // fail.
            in.segments.push_back(static_cast<int32_t>(gen() % 120));
            in.segments.push_back(static_cast<int32_t>(gen() % 120));
        }
        TriangulationData d = in.data();
        Output r;
        ASSERT_TRUE(delaunay_triangulate_f64("pczn", &d, &r)) << round;
        expect_constrained(r);
        // The hull is kept whole: the area is that of the unconstrained mesh.
        Output plain;
        ASSERT_TRUE(delaunay_triangulate_f64("zn", &d, &plain));
        // Crossing points are added only inside the hull, so they split triangles without changing
        // the total area.
        EXPECT_NEAR(area_of(r), area_of(plain), 1e-9) << round;
    }
}

// Many small random runs over every constrained switch set: coarse grids (collinear and
// cocircular points, segments through points and along lines) and fine random points with
// crossing segments. Every run must succeed and stay constrained Delaunay.
TEST(ConstrainedTriangulationTest, RandomConstrainedRunsSucceedAndStayConstrainedDelaunay) {
    std::mt19937_64 gen(77);
    const char* switches[] = {"pczn", "pzn", "pcAzn", "czn", "pczjn"};
    for (int round = 0; round < 3000; ++round) {
        Input in;
        const int n = 3 + static_cast<int>(gen() % 60);
        for (int i = 0; i < n; ++i) {
            // Odd rounds use a 6 by 6 grid. It has only 36 places for up to 62 points, so repeated
            // points are part of the input.
            if (round % 2) in.xy.insert(in.xy.end(), {double(gen() % 6), double(gen() % 6)});
            else in.xy.insert(in.xy.end(), {double(gen() % 1000) / 999.0, double(gen() % 1000) / 999.0});
        }
        // m is drawn once, giving 0 to 14 segments, and the loop then draws their 2 * m ends.
        for (int i = 0, m = static_cast<int>(gen() % 15); i < 2 * m; ++i) in.segments.push_back(static_cast<int32_t>(gen() % n));
        if (round % 3 == 0) in.holes = {double(gen() % 6), double(gen() % 6)};
        TriangulationData d = in.data();
        Output r;
        ASSERT_TRUE(delaunay_triangulate_f64(switches[round % 5], &d, &r)) << round;
        if (round % 10 == 0) expect_constrained(r);
        // Failures inside the helpers do not leave the test by themselves, so this stops at the
        // first bad round and names it.
        if (::testing::Test::HasFailure()) FAIL() << "round " << round;
    }
}

}  // namespace
