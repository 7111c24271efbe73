// Exact predicates against a plain robust reference (a floating-point filter with an exact
// rational fallback through GMP), on the same random inputs in one run; and the triangulator
// against CGAL's Delaunay and constrained Delaunay triangulations (exact predicates, inexact
// constructions) on the same doubles, one thread.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/delaunay_triangulator.h"
#include "geometry/exact_predicates.h"

namespace {

// Argument 0: points as users give them, uniform doubles in the unit square (nearly every test is
// settled by the floating-point filter on both sides). Argument 1: points on a coarse grid, so
// that a fair share of the tests are degenerate and reach the refinement or the exact fallback.
std::vector<double> predicate_points(size_t n, int64_t kind) {
    // The seed is fixed, so the exact and reference benchmarks of a pair get the same points on
    // every run and their times can be compared.
    std::mt19937_64 gen(1);
    std::vector<double> xy(2 * n);
    if (kind == 0) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (double& v : xy) v = u(gen);
    } else {
        std::uniform_int_distribution<int> u(0, 15);
        // Sixteen values per axis, 0 to 1.5, give 256 grid positions, so 4096 points must contain
        // duplicates. Since 0.1 has no exact double, 3 * 0.1 is stored as 0.30000000000000004:
        // grid points that look collinear may be off by a rounding, and the exact stage judges the
        // stored doubles.
        for (double& v : xy) v = u(gen) * 0.1;
    }
    return xy;
}

// Only the sign of the result carries meaning: the filter returns a rounded determinant, the
// fallback returns -1, 0 or 1. Positive means a, b, c turn counterclockwise: for (0,0), (1,0),
// (0,1) l is 0, r is -1 and det is 1.
double reference_orient(const double* a, const double* b, const double* c) {
    const double l = (a[0] - c[0]) * (b[1] - c[1]), r = (a[1] - c[1]) * (b[0] - c[0]);
    const double det = l - r;
    // The rounding error of det grows with the size of the two products, not with their
    // difference, so the bound scales with their sum. The comparison is strict, so det = 0 goes on
    // to the exact stage even when both products are zero.
    if (std::fabs(det) > 1e-15 * (std::fabs(l) + std::fabs(r))) return det;
    // A finite double converts to a rational without rounding, so the subtraction is done again
    // here from the raw coordinates; reusing the rounded differences in l and r would carry their
    // error into the exact result.
    const mpq_class ax(a[0]), ay(a[1]), bx(b[0]), by(b[1]), cx(c[0]), cy(c[1]);
    return sgn((ax - cx) * (by - cy) - (ay - cy) * (bx - cx));
}

// Works in the same two stages as reference_orient. With a, b, c counterclockwise, a positive
// result puts d inside their circle: for (1,0), (0,1), (-1,0) and d at the origin, al, bl and cl
// are 1 and det is 1 + 0 + 1 = 2.
double reference_incircle(const double* a, const double* b, const double* c, const double* d) {
    // Moving d to the origin reduces the four-point test to a 3x3 determinant of the differences
    // and their squared lengths.
    const double adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1];
    const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    const double det = al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady);
    // The same expression as det with each product taken by magnitude, so nothing cancels. It
    // measures how large the terms were, which is what the rounding error follows when det itself
    // comes out near zero.
    const double perm = al * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) + bl * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                        cl * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
    if (std::fabs(det) > 1e-14 * perm) return det;
    const mpq_class dx(d[0]), dy(d[1]);
    // The pairs (qa, qb), (qc, qd) and (qe, qf) are a, b and c relative to d, recomputed exactly.
    // The sum below keeps the term order and signs of det, so both stages agree on orientation.
    const mpq_class qa = mpq_class(a[0]) - dx, qb = mpq_class(a[1]) - dy, qc = mpq_class(b[0]) - dx;
    const mpq_class qd = mpq_class(b[1]) - dy, qe = mpq_class(c[0]) - dx, qf = mpq_class(c[1]) - dy;
    return sgn((qa * qa + qb * qb) * (qc * qf - qe * qd) + (qc * qc + qd * qd) * (qe * qb - qa * qf) +
               (qe * qe + qf * qf) * (qa * qd - qc * qb));
}

constexpr size_t kPoints = 1 << 12;

void BM_Orient2dExact(benchmark::State& state) {
    const auto xy = predicate_points(kPoints, state.range(0));
    // The constants are computed once, outside the timed loop, so the loop pays only for the
    // predicate.
    const auto k = compute_predicate_constants<double>();
    size_t i = 0;
    for (auto _ : state) {
        // Slides a window of three consecutive points over the array, two doubles per point. The
        // largest start is 4093, whose window ends at point 4095, the last one; a modulus of
        // kPoints would read past the end.
        const double* p = xy.data() + 2 * (i % (kPoints - 2));
        benchmark::DoNotOptimize(orient2d(k, true, p, p + 2, p + 4));
        ++i;
    }
}
void BM_Orient2dReference(benchmark::State& state) {
    const auto xy = predicate_points(kPoints, state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        // The same window and modulus as the exact benchmark, so the indexing costs both sides
        // alike.
        const double* p = xy.data() + 2 * (i % (kPoints - 2));
        benchmark::DoNotOptimize(reference_orient(p, p + 2, p + 4));
        ++i;
    }
}
void BM_InCircleExact(benchmark::State& state) {
    const auto xy = predicate_points(kPoints, state.range(0));
    const auto k = compute_predicate_constants<double>();
    size_t i = 0;
    for (auto _ : state) {
        // Four points are read here, hence the smaller modulus: the last window starts at 4092 and
        // p + 6 is point 4095.
        const double* p = xy.data() + 2 * (i % (kPoints - 3));
        benchmark::DoNotOptimize(incircle(k, true, p, p + 2, p + 4, p + 6));
        ++i;
    }
}
void BM_InCircleReference(benchmark::State& state) {
    const auto xy = predicate_points(kPoints, state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        const double* p = xy.data() + 2 * (i % (kPoints - 3));
        benchmark::DoNotOptimize(reference_incircle(p, p + 2, p + 4, p + 6));
        ++i;
    }
}

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalDelaunay = CGAL::Delaunay_triangulation_2<Kernel>;
// Vertices that know their input number, so the triangles can be written out as point numbers.
using NumberedVertex = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
using CgalNumbered = CGAL::Delaunay_triangulation_2<
    Kernel, CGAL::Triangulation_data_structure_2<NumberedVertex, CGAL::Triangulation_face_base_2<Kernel>>>;
using CgalConstrained = CGAL::Constrained_Delaunay_triangulation_2<Kernel, CGAL::Default, CGAL::Exact_predicates_tag>;

std::vector<double> uniform_points(size_t n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> xy(2 * n);
    for (double& v : xy) v = u(gen);
    return xy;
}

std::vector<Kernel::Point_2> cgal_points(const std::vector<double>& xy) {
    std::vector<Kernel::Point_2> p;
    p.reserve(xy.size() / 2);
    // Testing i + 1 keeps the pair read in range; a lone trailing coordinate would be dropped.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) p.emplace_back(xy[i], xy[i + 1]);
    return p;
}

// Runs one whole call, including the release of its output, so the callers' timings contain both.
// The count is read before the release, which is handed the whole output struct.
int32_t triangulate_ours(const char* switches, TriangulationData& in) {
    TriangulationData out{};
    delaunay_triangulate_f64(switches, &in, &out);
    const int32_t triangles = out.triangle_count;
    triangulation_free(&out);
    return triangles;
}

// Uniform points, the triangles written out as point numbers on both sides: ours into the array
// it allocates, CGAL's by walking its finite faces into a vector reserved up front (its points
// carry their input numbers and are inserted as one range, which it sorts spatially first).
void BM_TriangulateUniform(benchmark::State& state) {
    std::vector<double> xy = uniform_points(static_cast<size_t>(state.range(0)), 2);
    TriangulationData in{};
    // The input only points into xy, so the vector must stay alive and unresized until the loop
    // ends.
    in.points = xy.data();
    in.point_count = static_cast<int32_t>(state.range(0));
    int64_t written = 0;
    for (auto _ : state) {
        TriangulationData out{};
        delaunay_triangulate_f64("zQN", &in, &out);
        written = out.triangle_count;
        // Reads the last corner of the last triangle, index 5 for two triangles. That needs at
        // least one triangle, which the smallest registered size, 8 random points, supplies.
        benchmark::DoNotOptimize(out.triangles[3 * (out.triangle_count - 1) + 2]);
        triangulation_free(&out);
    }
    state.counters["triangles"] = static_cast<double>(written);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TriangulateUniformCgal(benchmark::State& state) {
    const std::vector<double> xy = uniform_points(static_cast<size_t>(state.range(0)), 2);
    std::vector<std::pair<Kernel::Point_2, int32_t>> points;
    points.reserve(xy.size() / 2);
    // The number stored with a point is its position in the input: xy[6] and xy[7] become point 3.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.emplace_back(Kernel::Point_2(xy[i], xy[i + 1]), static_cast<int32_t>(i / 2));
    std::vector<int32_t> triangles;
    for (auto _ : state) {
        // A new triangulation per iteration, so building and tearing down its structure are timed,
        // as the allocation and release are on the other side.
        CgalNumbered dt;
        dt.insert(points.begin(), points.end());
        // clear keeps the capacity, so after the first iteration the reserve finds the room
        // already there.
        triangles.clear();
        triangles.reserve(3 * dt.number_of_faces());
        // Only finite faces are walked: the others touch CGAL's infinite vertex, which has no
        // input number.
        for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
            for (int c = 0; c < 3; ++c) triangles.push_back(f->vertex(c)->info());
        benchmark::DoNotOptimize(triangles.back());
    }
    state.counters["triangles"] = static_cast<double>(triangles.size() / 3);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 10^5 small calls, sizes 8 to 128 in turn: the shape of the game's mesh builds.
constexpr int kSmallCalls = 100000;
std::vector<std::vector<double>> small_sets() {
    std::vector<std::vector<double>> sets;
    // The division is integral: i = 0 gives 8 points, i = 1 gives 9, i = 32 gives 68 and i = 63
    // gives 128. Each set has its own seed, 10 to 73.
    for (int i = 0; i < 64; ++i) sets.push_back(uniform_points(8 + static_cast<size_t>(i) * 120 / 63, 10 + i));
    return sets;
}

void BM_TriangulateSmallCalls(benchmark::State& state) {
    auto sets = small_sets();
    for (auto _ : state) {
        int64_t triangles = 0;
        for (int c = 0; c < kSmallCalls; ++c) {
            // 100000 calls over 64 sets make 1562 full rounds plus 32 calls, so the first 32 sets
            // are used once more than the rest. The CGAL loop cycles in the same way.
            std::vector<double>& xy = sets[static_cast<size_t>(c) % sets.size()];
            TriangulationData in{};
            in.points = xy.data();
            in.point_count = static_cast<int32_t>(xy.size() / 2);
            triangles += triangulate_ours("zQNE", in);
        }
        benchmark::DoNotOptimize(triangles);
    }
}

void BM_TriangulateSmallCallsCgal(benchmark::State& state) {
    std::vector<std::vector<Kernel::Point_2>> sets;
    // The points are converted before timing starts, so CGAL is not charged for the change of
    // format.
    for (const auto& xy : small_sets()) sets.push_back(cgal_points(xy));
    for (auto _ : state) {
        int64_t triangles = 0;
        for (int c = 0; c < kSmallCalls; ++c) {
            const auto& points = sets[static_cast<size_t>(c) % sets.size()];
            CgalDelaunay dt;
            dt.insert(points.begin(), points.end());
            triangles += static_cast<int64_t>(dt.number_of_faces());
        }
        benchmark::DoNotOptimize(triangles);
    }
}

// Uniform points inside a closed polygon of 256 constrained segments on the unit circle.
struct ConstrainedSet {
    std::vector<double> xy;
    std::vector<int32_t> segments;
};
// The ring points go in first and take numbers 0 to 255, which is what lets the segments name them
// by i; the inner points follow from 256.
ConstrainedSet constrained_set(size_t inner) {
    ConstrainedSet s;
    constexpr int kRing = 256;
    for (int i = 0; i < kRing; ++i) {
        // The ring has radius 0.5 about (0.5, 0.5): i = 64 is a quarter turn and gives about (0.5,
        // 1).
        const double a = 2 * M_PI * i / kRing;
        s.xy.push_back(0.5 + 0.5 * std::cos(a));
        s.xy.push_back(0.5 + 0.5 * std::sin(a));
        s.segments.push_back(i);
        // The modulus closes the ring, the last segment running from point 255 back to 0.
        s.segments.push_back((i + 1) % kRing);
    }
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> u(-0.45, 0.45);
    while (s.xy.size() < 2 * (kRing + inner)) {
        const double x = u(gen), y = u(gen);
        // Points outside the disc of radius 0.45 are drawn again, so about 79 in 100 are kept. The
        // polygon's edges come no nearer the centre than about 0.49996, so the inner points lie
        // strictly inside and none falls on a segment.
        if (x * x + y * y > 0.45 * 0.45) continue;
        s.xy.push_back(0.5 + x);
        s.xy.push_back(0.5 + y);
    }
    return s;
}

void BM_TriangulateConstrained(benchmark::State& state) {
    ConstrainedSet s = constrained_set(static_cast<size_t>(state.range(0)));
    TriangulationData in{};
    in.points = s.xy.data();
    in.point_count = static_cast<int32_t>(s.xy.size() / 2);
    in.segments = s.segments.data();
    in.segment_count = static_cast<int32_t>(s.segments.size() / 2);
    for (auto _ : state) benchmark::DoNotOptimize(triangulate_ours("pzQNEPO", in));
    // The item count includes the ring: for an argument of 100000 it is 100256 points per
    // iteration.
    state.SetItemsProcessed(state.iterations() * in.point_count);
}

void BM_TriangulateConstrainedCgal(benchmark::State& state) {
    ConstrainedSet s = constrained_set(static_cast<size_t>(state.range(0)));
    const auto points = cgal_points(s.xy);
    for (auto _ : state) {
        CgalConstrained cdt;
        cdt.insert(points.begin(), points.end());
        // The points are already in, so each constraint joins two existing vertices. Ring edges
        // meet only at their ends, so no crossing points are created.
        for (size_t i = 0; i < s.segments.size(); i += 2)
            cdt.insert_constraint(points[static_cast<size_t>(s.segments[i])], points[static_cast<size_t>(s.segments[i + 1])]);
        benchmark::DoNotOptimize(cdt.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

}  // namespace

// The argument is the kind passed to predicate_points: 0 for uniform points, 1 for the grid.
BENCHMARK(BM_Orient2dExact)->Arg(0)->Arg(1);
BENCHMARK(BM_Orient2dReference)->Arg(0)->Arg(1);
BENCHMARK(BM_InCircleExact)->Arg(0)->Arg(1);
BENCHMARK(BM_InCircleReference)->Arg(0)->Arg(1);
BENCHMARK(BM_TriangulateUniform)->Arg(8)->Arg(128)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateUniformCgal)->Arg(8)->Arg(128)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// One iteration is the whole batch of 100000 calls, so 1 ms reported here means 10 ns per call.
BENCHMARK(BM_TriangulateSmallCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateSmallCallsCgal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateConstrained)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateConstrainedCgal)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
