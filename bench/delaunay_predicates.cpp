// Exact predicates against a plain robust reference (a floating-point filter with an exact
// rational fallback through GMP), on the same random inputs in one run; and the triangulator
// alone on uniform point sets.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/delaunay_triangulator.h"
#include "geometry/exact_predicates.h"

namespace {

// Points on a coarse grid, so that a fair share of the tests are degenerate and reach the
// refinement or the exact fallback.
std::vector<double> predicate_points(size_t n) {
    std::mt19937_64 gen(1);
    std::uniform_int_distribution<int> u(0, 15);
    std::vector<double> xy(2 * n);
    for (double& v : xy) v = u(gen) * 0.1;
    return xy;
}

double reference_orient(const double* a, const double* b, const double* c) {
    const double l = (a[0] - c[0]) * (b[1] - c[1]), r = (a[1] - c[1]) * (b[0] - c[0]);
    const double det = l - r;
    if (std::fabs(det) > 1e-15 * (std::fabs(l) + std::fabs(r))) return det;
    const mpq_class ax(a[0]), ay(a[1]), bx(b[0]), by(b[1]), cx(c[0]), cy(c[1]);
    return sgn((ax - cx) * (by - cy) - (ay - cy) * (bx - cx));
}

double reference_incircle(const double* a, const double* b, const double* c, const double* d) {
    const double adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1];
    const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    const double det = al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady);
    const double perm = al * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) + bl * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                        cl * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
    if (std::fabs(det) > 1e-14 * perm) return det;
    const mpq_class dx(d[0]), dy(d[1]);
    const mpq_class qa = mpq_class(a[0]) - dx, qb = mpq_class(a[1]) - dy, qc = mpq_class(b[0]) - dx;
    const mpq_class qd = mpq_class(b[1]) - dy, qe = mpq_class(c[0]) - dx, qf = mpq_class(c[1]) - dy;
    return sgn((qa * qa + qb * qb) * (qc * qf - qe * qd) + (qc * qc + qd * qd) * (qe * qb - qa * qf) +
               (qe * qe + qf * qf) * (qa * qd - qc * qb));
}

constexpr size_t kPoints = 1 << 12;

void BM_Orient2dExact(benchmark::State& state) {
    const auto xy = predicate_points(kPoints);
    const auto k = compute_predicate_constants<double>();
    size_t i = 0;
    for (auto _ : state) {
        const double* p = xy.data() + 2 * (i % (kPoints - 2));
        benchmark::DoNotOptimize(orient2d(k, true, p, p + 2, p + 4));
        ++i;
    }
}
void BM_Orient2dReference(benchmark::State& state) {
    const auto xy = predicate_points(kPoints);
    size_t i = 0;
    for (auto _ : state) {
        const double* p = xy.data() + 2 * (i % (kPoints - 2));
        benchmark::DoNotOptimize(reference_orient(p, p + 2, p + 4));
        ++i;
    }
}
void BM_InCircleExact(benchmark::State& state) {
    const auto xy = predicate_points(kPoints);
    const auto k = compute_predicate_constants<double>();
    size_t i = 0;
    for (auto _ : state) {
        const double* p = xy.data() + 2 * (i % (kPoints - 3));
        benchmark::DoNotOptimize(incircle(k, true, p, p + 2, p + 4, p + 6));
        ++i;
    }
}
void BM_InCircleReference(benchmark::State& state) {
    const auto xy = predicate_points(kPoints);
    size_t i = 0;
    for (auto _ : state) {
        const double* p = xy.data() + 2 * (i % (kPoints - 3));
        benchmark::DoNotOptimize(reference_incircle(p, p + 2, p + 4, p + 6));
        ++i;
    }
}

void BM_TriangulateUniform(benchmark::State& state) {
    std::mt19937_64 gen(2);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> xy(2 * static_cast<size_t>(state.range(0)));
    for (double& v : xy) v = u(gen);
    TriangulationData in{};
    in.points = xy.data();
    in.point_count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        TriangulationData out{};
        delaunay_triangulate_f64("zQN", &in, &out);
        benchmark::DoNotOptimize(out.triangles);
        triangulation_free(&out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Orient2dExact);
BENCHMARK(BM_Orient2dReference);
BENCHMARK(BM_InCircleExact);
BENCHMARK(BM_InCircleReference);
BENCHMARK(BM_TriangulateUniform)->Arg(8)->Arg(128)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
