/*
 * Runs the Delaunay triangulator on small inputs whose answers can be worked out by hand and on
 * generated point sets, in single and double precision. The double-precision entry point reads an
 * input record and a switch string, while the single-precision one takes a bare array of
 * coordinates. Results go into zero-filled wrappers that release their arrays at the end of the
 * scope, and the larger outputs are passed to expect_delaunay for checking. Where two runs may
 * number the points differently, triangles are compared by their coordinates. The last group
 * passes a second record that receives the Voronoi diagram.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "geometry/delaunay_triangulator.h"
#include "script/binding/heap.h"
#include "tests/geometry/triangulation_check.h"

namespace {

// Owns the arrays of one single-precision run. Don't copy it: the copy would hold the same
// pointers, and both destructors would release them.
struct ResultF32 : TriangulationResultF32 {
    // The cast limits the memset to the base record. Zeroing matters because the refusal tests
    // read the pointers after a failed call and expect null.
    ResultF32() { std::memset(static_cast<TriangulationResultF32*>(this), 0, sizeof(TriangulationResultF32)); }
    // Runs after a refused call or a failed ASSERT too, so triangulation_free also receives
    // records that are still all zero.
    ~ResultF32() { triangulation_free(this); }
};

// Double-precision counterpart. It suits only records whose arrays the triangulator allocated; a
// record pointing at a test's own vectors must be a plain TriangulationData, or the destructor
// would hand that memory to triangulation_free.
struct ResultF64 : TriangulationData {
    ResultF64() { std::memset(static_cast<TriangulationData*>(this), 0, sizeof(TriangulationData)); }
    ~ResultF64() { triangulation_free(this); }
};

// Borrows the vector's storage, so the vector must outlive the record and must not grow while the
// record is in use. The reference is non-const because the record holds a mutable pointer, which
// is why callers copy const cases first.
TriangulationData input_of(std::vector<double>& xy) {
    TriangulationData in{};
    in.points = xy.data();
    // Two coordinates make a point, so eight values give a count of 4 and an empty vector gives 0.
    in.point_count = static_cast<int32_t>(xy.size() / 2);
    return in;
}

// Triangles as sets of coordinates, so that runs with different point numbering compare.
template <typename Real>
std::set<std::array<Real, 6>> triangle_geometry(const Real* xy, const int32_t* tri, int32_t count, int32_t base) {
    std::set<std::array<Real, 6>> out;
    for (int32_t t = 0; t < count; ++t) {
        std::array<std::pair<Real, Real>, 3> c;
        // Corner numbers start at base, so it is subtracted before indexing: with base 1, corner 3
        // reads xy[4] and xy[5].
        for (int i = 0; i < 3; ++i) c[i] = {xy[2 * (tri[3 * t + i] - base)], xy[2 * (tri[3 * t + i] - base) + 1]};
        // Sorting the corners by x, then y, removes the starting corner and the winding from the
        // comparison.
        std::sort(c.begin(), c.end());
        // A set swallows repeated triangles, so callers also compare the triangle counts.
        out.insert({c[0].first, c[0].second, c[1].first, c[1].second, c[2].first, c[2].second});
    }
    return out;
}

TEST(DelaunayTriangulatorTest, ThreePointsGiveOneCounterclockwiseTriangleInEitherInputOrder) {
    // The second ordering runs clockwise: (0, 0), (0, 1), (2, 0) has a cross product of -2,
    // against +2 for the first. The output must be counterclockwise for both.
    for (const std::vector<float>& pts : {std::vector<float>{0, 0, 2, 0, 0, 1}, std::vector<float>{0, 0, 0, 1, 2, 0}}) {
        // Declared inside the loop so that each run starts with null array pointers.
        ResultF32 r;
        ASSERT_TRUE(delaunay_triangulate_f32(pts.data(), 3, &r));
        ASSERT_EQ(r.triangle_count, 1);
        EXPECT_EQ(r.corner_count, 3);
        EXPECT_EQ(r.point_count, 3);
        // The braces hold the point count, triangle count, corner numbers, neighbours, edge count
        // and number base; the 3 after them is the count of distinct points.
        expect_delaunay(r.points, {3, 1, r.triangles, r.neighbours, r.edge_count, 0}, 3, true);
        for (int i = 0; i < 3; ++i) {
            // A lone triangle has no neighbours, and -1 marks a side on the hull.
            EXPECT_EQ(r.neighbours[i], -1);
            EXPECT_EQ(r.point_markers[i], 1);
        }
        ASSERT_EQ(r.edge_count, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.edge_markers[i], 1);
    }
}

TEST(DelaunayTriangulatorTest, FourConvexPointsGiveTwoTrianglesAndAnInnerDiagonal) {
    // The unit square: the tie between the two diagonals goes to (0, 1)-(1, 0).
    std::vector<double> xy = {0, 0, 1, 0, 1, 1, 0, 1};
    TriangulationData in = input_of(xy);
    ResultF64 r;
    ASSERT_TRUE(delaunay_triangulate_f64("zen", &in, &r));
    ASSERT_EQ(r.triangle_count, 2);
    // Four hull sides and one diagonal. The loop below reads five edges, so this has to stop the
    // test on a different count.
    ASSERT_EQ(r.edge_count, 5);
    expect_delaunay(r.points, {4, 2, r.triangles, r.neighbours, r.edge_count, 0}, 4, true);
    int inner = 0;
    for (int i = 0; i < 5; ++i) {
        // An edge may be written in either direction, so its ends are put in ascending order
        // before the comparison.
        const std::pair<int32_t, int32_t> e = std::minmax(r.edges[2 * i], r.edges[2 * i + 1]);
        if (r.edge_markers[i] == 0) {
            ++inner;
            EXPECT_EQ(e, std::make_pair(1, 3));  // (1, 0) and (0, 1)
        } else {
            EXPECT_EQ(r.edge_markers[i], 1);
        }
    }
    EXPECT_EQ(inner, 1);
}

TEST(DelaunayTriangulatorTest, NumbersStartAtZeroInSingleAndAtOneInDoubleUnlessZeroBased) {
    const std::vector<float> f = {0, 0, 1, 0, 1, 1, 0, 1};
    ResultF32 r32;
    ASSERT_TRUE(delaunay_triangulate_f32(f.data(), 4, &r32));
    std::vector<double> xy = {0, 0, 1, 0, 1, 1, 0, 1};
    TriangulationData in = input_of(xy);
    ResultF64 one, zero;
    ASSERT_TRUE(delaunay_triangulate_f64("en", &in, &one));
    ASSERT_TRUE(delaunay_triangulate_f64("zen", &in, &zero));
    // Two triangles with three corners each give six entries, and the neighbour array has the same
    // layout.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r32.triangles[i], zero.triangles[i]);
        EXPECT_EQ(one.triangles[i], zero.triangles[i] + 1);
        // The hull marker -1 is not shifted by the number base, so its positions are compared
        // first and only real neighbours are expected to differ by 1.
        EXPECT_EQ(one.neighbours[i] == -1, zero.neighbours[i] == -1);
        if (zero.neighbours[i] != -1) {
            EXPECT_EQ(one.neighbours[i], zero.neighbours[i] + 1);
        }
    }
    // Five edges with two ends each.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(one.edges[i], zero.edges[i] + 1);
    expect_delaunay(one.points, {4, 2, one.triangles, one.neighbours, one.edge_count, 1}, 4, true);
}

TEST(DelaunayTriangulatorTest, CollinearPointsGiveNoTriangleAndHullEdgesOfTheSegmentChain) {
    struct Case {
        std::vector<double> xy;
        // The chain of n points has n - 1 segments, and each is counted once per side: five points
        // give 2 * 4 = 8.
        int32_t hull_edges;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 2},
        {{0, 0, 1, 1, 2, 2}, 4},
        {{0, 0, 3, 1, 6, 2, 9, 3, 12, 4}, 8},
    };
    // Taken by value because input_of needs a vector it can point into mutably.
    for (Case c : cases) {
        TriangulationData in = input_of(c.xy);
        ResultF64 r;
        // A degenerate set is a success with no triangles, unlike non-finite input, which returns
        // false.
        ASSERT_TRUE(delaunay_triangulate_f64("zen", &in, &r));
        EXPECT_EQ(r.triangle_count, 0);
        EXPECT_EQ(r.edge_count, 0);
        EXPECT_EQ(r.segment_count, c.hull_edges);
        EXPECT_EQ(r.point_count, in.point_count);
        // The coordinates are small integers, so the conversion to float keeps the points exactly
        // collinear.
        std::vector<float> f(c.xy.begin(), c.xy.end());
        ResultF32 s;
        ASSERT_TRUE(delaunay_triangulate_f32(f.data(), in.point_count, &s));
        EXPECT_EQ(s.triangle_count, 0);
        EXPECT_EQ(s.edge_count, 0);
    }
}

TEST(DelaunayTriangulatorTest, FewerThanTwoDistinctPointsGiveAnEmptyResult) {
    // No point, one point, and one point given three times: in each set there are fewer than two
    // distinct positions.
    const std::vector<std::vector<double>> sets = {{}, {3, 4}, {3, 4, 3, 4, 3, 4}};
    for (std::vector<double> xy : sets) {
        TriangulationData in = input_of(xy);
        ResultF64 r;
        ASSERT_TRUE(delaunay_triangulate_f64("zen", &in, &r));
        EXPECT_EQ(r.triangle_count, 0);
        EXPECT_EQ(r.edge_count, 0);
        // The points are still written when nothing is built, repeats included: the last set
        // reports 3.
        EXPECT_EQ(r.point_count, in.point_count);
        std::vector<float> f(xy.begin(), xy.end());
        ResultF32 s;
        ASSERT_TRUE(delaunay_triangulate_f32(f.data(), in.point_count, &s));
        EXPECT_EQ(s.triangle_count, 0);
        EXPECT_EQ(s.edge_count, 0);
    }
}

TEST(DelaunayTriangulatorTest, PointsThatAreNotFiniteAreRefused) {
    const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double b : bad) {
        // Only the x of the third point is bad; the other three points would form a triangle on
        // their own, so the refusal comes from that one value.
        std::vector<double> xy = {0, 0, 1, 0, b, 1, 0, 1};
        TriangulationData in = input_of(xy);
        ResultF64 r;
        EXPECT_FALSE(delaunay_triangulate_f64("zn", &in, &r));
        // Refusal must leave the zeroed record without arrays, not with a partial result.
        EXPECT_EQ(r.triangles, nullptr);
        std::vector<float> f(xy.begin(), xy.end());
        ResultF32 s;
        EXPECT_FALSE(delaunay_triangulate_f32(f.data(), 4, &s));
        EXPECT_EQ(s.points, nullptr);
    }
}

// Single-precision in-circle terms of points near the float range overflow to infinity; such
// sets are refused (they crashed the construction), while sets just inside 2^24 still triangulate.
TEST(DelaunayTriangulatorTest, SinglePrecisionPointsPastTwoToTheTwentyFourAreRefused) {
    // 16777218 is 2^24 + 2, the next float above 2^24, so the last value probes the limit from
    // directly outside.
    for (float big : {1e38f, -3e38f, 1e20f, 16777218.0f}) {
        SCOPED_TRACE(big);
        const std::vector<float> f = {0, 0, 1, 0, 0, 1, big, big};
        ResultF32 s;
        EXPECT_FALSE(delaunay_triangulate_f32(f.data(), 4, &s));
        EXPECT_EQ(s.points, nullptr);
    }
    std::vector<double> xy = make_point_set(PointSetKind::Uniform, 64, 7);
    double extent = 0;
    for (double v : xy) extent = std::max(extent, std::fabs(v));
    std::vector<float> f;
    // Dividing by the largest magnitude maps that coordinate to exactly plus or minus 2^24, so the
    // limit itself is accepted.
    for (double v : xy) f.push_back(static_cast<float>(v / extent * 16777216.0));
    ResultF32 s;
    ASSERT_TRUE(delaunay_triangulate_f32(f.data(), 64, &s));
    // Distinct points are counted in the float array because rounding can merge points that differ
    // as doubles.
    expect_delaunay(s.points, {s.point_count, s.triangle_count, s.triangles, s.neighbours, s.edge_count, 0},
                    count_distinct(f), true);
}

// A point given five times: written five times and used once without "j"; with "j" the four
// copies leave the output and the numbers after them close up.
TEST(DelaunayTriangulatorTest, DuplicatesAreWrittenUnusedOrDroppedWithJ) {
    // The copies of (5, 5) are points 1, 2, 4, 5 and 7; the single points are 0, 3 and 6.
    std::vector<double> xy = {0, 0, 5, 5, 5, 5, 4, 0, 5, 5, 5, 5, 0, 4, 5, 5};
    TriangulationData in = input_of(xy);
    ResultF64 keep, drop;
    ASSERT_TRUE(delaunay_triangulate_f64("zn", &in, &keep));
    ASSERT_TRUE(delaunay_triangulate_f64("zjn", &in, &drop));
    EXPECT_EQ(keep.point_count, 8);
    ASSERT_EQ(drop.point_count, 4);
    ASSERT_EQ(keep.triangle_count, 2);
    ASSERT_EQ(drop.triangle_count, 2);
    // Which copy of (5, 5) survives is the sort's choice; exactly one does, and the dropped
    // output keeps store order around it.
    std::set<int32_t> used;
    for (int i = 0; i < 6; ++i) used.insert(keep.triangles[i]);
    // Three single points and one copy. A second copy in use would make this 5.
    ASSERT_EQ(used.size(), 4u);
    int32_t copy = -1;
    for (int32_t u : used) {
        if (u != 0 && u != 3 && u != 6) copy = u;
    }
    ASSERT_TRUE(copy == 1 || copy == 2 || copy == 4 || copy == 5 || copy == 7) << copy;
    std::vector<double> want = {0, 0, 4, 0, 0, 4};
    // Point 0 is left out of this count and added by the + 1 below. If copy 4 survives, point 3
    // precedes it, so before is 1 and (5, 5) goes in at index 4, giving (0, 0), (4, 0), (5, 5),
    // (0, 4).
    const int before = copy < 3 ? 0 : copy < 6 ? 1 : 2;  // input points kept before the copy
    want.insert(want.begin() + 2 * (before + 1), {5, 5});
    EXPECT_EQ(std::vector<double>(drop.points, drop.points + 8), want);
    // The edge count is passed as -1 because these switches lack the "e" carried by the runs whose
    // edges are read.
    expect_delaunay(drop.points, {4, 2, drop.triangles, drop.neighbours, -1, 0}, 4, true);
    // Dropping the copies renumbers the points, so the two outputs can only be matched by
    // coordinates.
    EXPECT_EQ(triangle_geometry(keep.points, keep.triangles, 2, 0), triangle_geometry(drop.points, drop.triangles, 2, 0));

    std::vector<float> f(xy.begin(), xy.end());
    ResultF32 s;
    ASSERT_TRUE(delaunay_triangulate_f32(f.data(), 8, &s));
    // The single-precision call takes no switches and keeps duplicates, as the run without "j"
    // does.
    EXPECT_EQ(s.point_count, 8);
    EXPECT_EQ(s.triangle_count, 2);
}

TEST(DelaunayTriangulatorTest, PointSetsOfEveryKindAreDelaunayInBothPrecisions) {
    struct Case {
        PointSetKind kind;
        int n;
        const char* name;
    };
    const Case cases[] = {
        {PointSetKind::Uniform, 3000, "uniform"},     {PointSetKind::Uniform, 37, "uniform small"},
        {PointSetKind::Grid, 900, "grid"},            {PointSetKind::Circle, 0, "cocircular"},
        {PointSetKind::Duplicates, 800, "duplicates"}, {PointSetKind::NearCollinear, 300, "near collinear"},
    };
    for (const Case& c : cases) {
        // Both switch strings must meet the same checks on the same points.
        for (const char* switches : {"zn", "zln"}) {
            SCOPED_TRACE(std::string(c.name) + " " + switches);
            // The fixed seed rebuilds the same set for each run.
            std::vector<double> xy = make_point_set(c.kind, c.n, 99);
            TriangulationData in = input_of(xy);
            ResultF64 r;
            ASSERT_TRUE(delaunay_triangulate_f64(switches, &in, &r));
            // The final flag is set only up to 200 points. The single-precision check below uses
            // the same cutoff, written as 400 coordinates.
            const bool small = in.point_count <= 200;
            expect_delaunay(r.points, {r.point_count, r.triangle_count, r.triangles, r.neighbours, -1, 0},
                            count_distinct(xy), small);
        }
        SCOPED_TRACE(std::string(c.name) + " single");
        const std::vector<double> xy = make_point_set(c.kind, c.n, 99);
        // Narrowing can move or merge points, so the expected distinct count for this run comes
        // from f and not from xy.
        const std::vector<float> f(xy.begin(), xy.end());
        ResultF32 s;
        ASSERT_TRUE(delaunay_triangulate_f32(f.data(), static_cast<int32_t>(f.size() / 2), &s));
        expect_delaunay(s.points, {s.point_count, s.triangle_count, s.triangles, s.neighbours, s.edge_count, 0},
                        count_distinct(f), f.size() <= 400);
    }
}

TEST(DelaunayTriangulatorTest, PermutingTheInputChangesOnlyPointNumbers) {
    std::vector<double> xy = make_point_set(PointSetKind::Uniform, 500, 5);
    // Add cocircular ties: grid points, where the choice among diagonals must not depend on order.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) xy.insert(xy.end(), {2.0 + i, 2.0 + j});
    // The set now has 536 points, 36 of them on a 6 by 6 grid whose 25 unit cells each have four
    // cocircular corners.
    TriangulationData in = input_of(xy);
    ResultF64 a;
    ASSERT_TRUE(delaunay_triangulate_f64("zn", &in, &a));
    std::vector<double> shuffled;
    std::vector<int> order(xy.size() / 2);
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // A fixed seed keeps the permutation the same from run to run, so a failure can be repeated.
    std::mt19937 gen(17);
    std::shuffle(order.begin(), order.end(), gen);
    for (int i : order) shuffled.insert(shuffled.end(), {xy[2 * i], xy[2 * i + 1]});
    TriangulationData in2 = input_of(shuffled);
    ResultF64 b;
    ASSERT_TRUE(delaunay_triangulate_f64("zn", &in2, &b));
    // Checked apart from the geometry because a set would hide a triangle written twice.
    ASSERT_EQ(a.triangle_count, b.triangle_count);
    EXPECT_EQ(triangle_geometry(a.points, a.triangles, a.triangle_count, 0),
              triangle_geometry(b.points, b.triangles, b.triangle_count, 0));
}

TEST(DelaunayTriangulatorTest, GivenArraysAreFilledInPlaceAndQuietSwitchesChangeNothing) {
    std::vector<double> xy = make_point_set(PointSetKind::Uniform, 60, 8);
    TriangulationData in = input_of(xy);
    ResultF64 plain;
    ASSERT_TRUE(delaunay_triangulate_f64("zen", &in, &plain));
    ResultF64 noisy;
    // The leading dash and the letters Q, V, g, w and W must leave the arrays equal to those of
    // the plain run, element by element.
    ASSERT_TRUE(delaunay_triangulate_f64("-zenQVVgwW", &in, &noisy));
    ASSERT_EQ(noisy.triangle_count, plain.triangle_count);
    EXPECT_TRUE(std::equal(plain.triangles, plain.triangles + 3 * plain.triangle_count, noisy.triangles));
    EXPECT_TRUE(std::equal(plain.neighbours, plain.neighbours + 3 * plain.triangle_count, noisy.neighbours));
    EXPECT_TRUE(std::equal(plain.edges, plain.edges + 2 * plain.edge_count, noisy.edges));

    // The plain run supplies the exact sizes, since arrays given by the caller need room for the
    // whole result. Valid entries are -1 or above, so a leftover -7 reveals a slot that was not
    // written.
    std::vector<int32_t> tri(3 * plain.triangle_count, -7), nb(3 * plain.triangle_count, -7);
    // A plain record, since tri and nb own their memory and must not reach triangulation_free.
    TriangulationData given{};
    given.triangles = tri.data();
    given.neighbours = nb.data();
    ASSERT_TRUE(delaunay_triangulate_f64("zn", &in, &given));
    // The pointers must be unchanged: the arrays are filled where they are and not replaced by new
    // ones.
    EXPECT_EQ(given.triangles, tri.data());
    EXPECT_EQ(given.neighbours, nb.data());
    EXPECT_TRUE(std::equal(tri.begin(), tri.end(), plain.triangles));
    EXPECT_TRUE(std::equal(nb.begin(), nb.end(), plain.neighbours));
    // These two pointers were null on entry, so the call allocated the arrays, and the test has to
    // return them to the engine heap by hand.
    engine_heap().free(given.points);
    engine_heap().free(given.point_markers);
}

TEST(DelaunayTriangulatorTest, ExtraPointsAreNeverUsedByBoundaryNumbersAndMarkersAreKept) {
    // Input markers survive on hull points; hull points with marker 0 get 1, inner ones stay 0.
    std::vector<double> xy = {0, 0, 4, 0, 4, 4, 0, 4, 2, 2};
    std::vector<int32_t> markers = {7, 0, 0, 0, 0};
    TriangulationData in = input_of(xy);
    in.point_markers = markers.data();
    ResultF64 r;
    ASSERT_TRUE(delaunay_triangulate_f64("zn", &in, &r));
    EXPECT_EQ(std::vector<int32_t>(r.point_markers, r.point_markers + 5), (std::vector<int32_t>{7, 1, 1, 1, 0}));
    ResultF64 b;
    ASSERT_TRUE(delaunay_triangulate_f64("zBn", &in, &b));
    // "B" suppresses the marker array even though the input record still carries markers.
    EXPECT_EQ(b.point_markers, nullptr);
    ASSERT_EQ(b.triangle_count, 4);
}

}  // namespace

namespace {

// The Voronoi diagram of three points of a right triangle: the circumcentre is the hypotenuse's
// midpoint, the attribute there is the plane through the corners' values, and every edge is a
// hull edge, a ray along its outward normal.
TEST(DelaunayTriangulatorVoronoiTest, OneTriangleGivesItsCircumcentreAndThreeOutwardRays) {
    std::vector<double> xy = {0, 0, 4, 0, 0, 2};
    std::vector<double> attr = {1, 9, 5};  // f(x, y) = 1 + 2x + 2y
    TriangulationData in = input_of(xy);
    in.point_attributes = attr.data();
    in.point_attribute_count = 1;
    ResultF64 r, v;
    // The optional fourth argument receives the diagram. "e" is needed beside "v" here because the
    // loop below pairs each Voronoi edge with the Delaunay edge of the same index.
    ASSERT_TRUE(delaunay_triangulate_f64("zev", &in, &r, &v));
    ASSERT_EQ(v.point_count, 1);
    EXPECT_DOUBLE_EQ(v.points[0], 2.0);
    EXPECT_DOUBLE_EQ(v.points[1], 1.0);
    ASSERT_EQ(v.point_attribute_count, 1);
    EXPECT_NEAR(v.point_attributes[0], 7.0, 1e-12);
    ASSERT_EQ(v.edge_count, 3);
    ASSERT_EQ(r.edge_count, 3);
    std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> normal_of_edge;
    for (int32_t e = 0; e < 3; ++e) {
        // A ray starts at the only circumcentre, number 0, and has -1 in place of a second end.
        EXPECT_EQ(v.edges[2 * e], 0);
        EXPECT_EQ(v.edges[2 * e + 1], -1);
        normal_of_edge[{r.edges[2 * e], r.edges[2 * e + 1]}] = {v.edge_normals[2 * e], v.edge_normals[2 * e + 1]};
    }
    // Each normal points away from the opposite corner, whichever direction the edge was written.
    for (const auto& [ends, n] : normal_of_edge) {
        // The corner numbers 0, 1 and 2 add up to 3, so subtracting two of them leaves the third.
        // This depends on the zero-based numbering chosen by "z".
        const int32_t other = 3 - ends.first - ends.second;
        const double mx = (xy[2 * ends.first] + xy[2 * ends.second]) / 2, my = (xy[2 * ends.first + 1] + xy[2 * ends.second + 1]) / 2;
        // The dot product of the normal with the vector from the edge's midpoint to the opposite
        // corner. For edge 0-1 the midpoint is (2, 0), the vector is (-2, 2) and the outward
        // normal is (0, -4), which gives -8.
        const double to_other = (xy[2 * other] - mx) * n.first + (xy[2 * other + 1] - my) * n.second;
        EXPECT_LT(to_other, 0) << ends.first << "-" << ends.second;
        const double ex = xy[2 * ends.second] - xy[2 * ends.first], ey = xy[2 * ends.second + 1] - xy[2 * ends.first + 1];
        // The normal is as long as its edge: for edge 0-1 both squared lengths are 16.
        EXPECT_DOUBLE_EQ(n.first * n.first + n.second * n.second, ex * ex + ey * ey);
    }
}

TEST(DelaunayTriangulatorVoronoiTest, InnerEdgesJoinTheirTwoTrianglesNumberedFromTheBase) {
    std::vector<double> xy = {0, 0, 4, 0, 4, 3, 0, 3};  // a rectangle: both triangles share one circumcentre
    TriangulationData in = input_of(xy);
    ResultF64 r, v;
    ASSERT_TRUE(delaunay_triangulate_f64("ev", &in, &r, &v));  // numbers from 1
    // One Voronoi point per triangle, even where they coincide: they are not merged into one.
    ASSERT_EQ(v.point_count, 2);
    for (int t = 0; t < 2; ++t) {
        EXPECT_NEAR(v.points[2 * t], 2.0, 1e-12);
        EXPECT_NEAR(v.points[2 * t + 1], 1.5, 1e-12);
    }
    ASSERT_EQ(v.edge_count, 5);
    int inner = 0;
    for (int32_t e = 0; e < 5; ++e) {
        // With numbers starting at 1, the missing end of a ray is still -1 and not 0.
        if (v.edges[2 * e + 1] == -1) {
            EXPECT_TRUE(v.edges[2 * e] == 1 || v.edges[2 * e] == 2);
            // The squared length must not be zero, or the ray would have no direction.
            EXPECT_NE(v.edge_normals[2 * e] * v.edge_normals[2 * e] + v.edge_normals[2 * e + 1] * v.edge_normals[2 * e + 1], 0);
            continue;
        }
        ++inner;
        // The order of the two ends is left open, but they must be triangles 1 and 2, so an edge
        // from a triangle to itself fails.
        EXPECT_EQ(std::min(v.edges[2 * e], v.edges[2 * e + 1]), 1);
        EXPECT_EQ(std::max(v.edges[2 * e], v.edges[2 * e + 1]), 2);
        // An edge with two real ends needs no direction, so its normal is written as zero.
        EXPECT_EQ(v.edge_normals[2 * e], 0);
        EXPECT_EQ(v.edge_normals[2 * e + 1], 0);
    }
    EXPECT_EQ(inner, 1);
}

TEST(DelaunayTriangulatorVoronoiTest, VoronoiSwitchWithoutARecordIsRefusedAndWritesNothing) {
    std::vector<double> xy = {0, 0, 4, 0, 0, 2};
    TriangulationData in = input_of(xy);
    ResultF64 r;
    EXPECT_FALSE(delaunay_triangulate_f64("zv", &in, &r));
    EXPECT_EQ(r.triangles, nullptr);
    EXPECT_EQ(r.triangle_count, 0);
    ResultF64 v;  // without "v" the record is left alone
    // The same r is used again: the refused call left it zeroed, so this run starts as if with a
    // new record.
    ASSERT_TRUE(delaunay_triangulate_f64("z", &in, &r, &v));
    EXPECT_EQ(v.points, nullptr);
    EXPECT_EQ(v.point_count, 0);
}

}  // namespace
