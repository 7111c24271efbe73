#pragma once
// Checks a triangulation written by the triangulator against exact rational arithmetic: corners
// counterclockwise, neighbours mutual across a shared edge, every circumcircle empty, and the
// counts that a triangulation of n distinct points with h hull edges must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/geometry/exact_oracle.h"

struct TriangulationView {
    int32_t point_count = 0;
    int32_t triangle_count = 0;
    const int32_t* triangles = nullptr;  // 3 per triangle
    const int32_t* neighbours = nullptr; // 3 per triangle, may be null
    int32_t edge_count = -1;             // -1: not checked
    int32_t base = 0;
};

// `all_points` true: every written point is tested against every circumcircle (small sets);
// otherwise the local test across every inner edge, which is equivalent for a triangulation.
// `constrained` (zero-based pairs, smaller first) lists segment edges, which need not be locally
// Delaunay; the count checks are then skipped, since carving may leave any outline.
template <typename Real>
void expect_delaunay(const Real* xy, const TriangulationView& v, int32_t distinct_points, bool all_points,
                     const std::set<std::pair<int32_t, int32_t>>* constrained = nullptr) {
    auto p = [&](int32_t number) { return xy + 2 * (number - v.base); };
    int32_t hull = 0;
    std::set<int32_t> used;
    for (int32_t t = 0; t < v.triangle_count; ++t) {
        const int32_t* c = v.triangles + 3 * t;
        for (int i = 0; i < 3; ++i) {
            ASSERT_GE(c[i], v.base);
            ASSERT_LT(c[i], v.base + v.point_count);
            used.insert(c[i]);
        }
        ASSERT_GT(exact_orient_sign(p(c[0]), p(c[1]), p(c[2])), 0) << "triangle " << t << " not counterclockwise";
        if (!v.neighbours) continue;
        for (int e = 0; e < 3; ++e) {
            const int32_t n = v.neighbours[3 * t + e];
            if (n == -1) {
                ++hull;
                continue;
            }
            ASSERT_GE(n - v.base, 0);
            ASSERT_LT(n - v.base, v.triangle_count);
            const int32_t* d = v.triangles + 3 * (n - v.base);
            const int32_t a = c[(e + 1) % 3], b = c[(e + 2) % 3];
            int back = -1;
            for (int f = 0; f < 3; ++f)
                if (d[(f + 1) % 3] == b && d[(f + 2) % 3] == a) back = f;
            ASSERT_NE(back, -1) << "neighbour " << n << " of " << t << " does not share the edge";
            ASSERT_EQ(v.neighbours[3 * (n - v.base) + back], t + v.base);
            if (constrained && constrained->count(std::minmax(a, b))) continue;
            if (!all_points) {
                ASSERT_LE(exact_incircle_sign(p(c[0]), p(c[1]), p(c[2]), p(d[back])), 0)
                    << "edge between " << t << " and " << n << " is not locally Delaunay";
            }
        }
        if (all_points) {
            for (int32_t q = 0; q < v.point_count; ++q) {
                ASSERT_LE(exact_incircle_sign(p(c[0]), p(c[1]), p(c[2]), xy + 2 * q), 0)
                    << "point " << q << " inside the circumcircle of " << t;
            }
        }
    }
    if (v.triangle_count == 0 || constrained) return;
    EXPECT_EQ(static_cast<int32_t>(used.size()), distinct_points) << "a distinct point is missing";
    if (v.neighbours) {
        EXPECT_EQ(v.triangle_count, 2 * distinct_points - hull - 2);
        if (v.edge_count >= 0) {
            EXPECT_EQ(v.edge_count, (3 * v.triangle_count + hull) / 2);
        }
    }
}

// Point sets of every kind the triangulator must survive.
enum class PointSetKind { Uniform, Grid, Circle, Duplicates, NearCollinear };

inline std::vector<double> make_point_set(PointSetKind kind, int n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> xy;
    switch (kind) {
        case PointSetKind::Uniform:
            for (int i = 0; i < n; ++i) xy.insert(xy.end(), {u(gen), u(gen)});
            break;
        case PointSetKind::Grid: {
            const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j) xy.insert(xy.end(), {0.25 * i, 0.25 * j});
            break;
        }
        case PointSetKind::Circle:
            // Integer points on one circle (Pythagorean triples of 5^4) and its centre.
            xy.insert(xy.end(), {0.0, 0.0});
            for (int a = -625; a <= 625; ++a) {
                const int b2 = 625 * 625 - a * a;
                const int b = static_cast<int>(std::lround(std::sqrt(static_cast<double>(b2))));
                if (b * b != b2) continue;
                xy.insert(xy.end(), {double(a), double(b)});
                if (b != 0) xy.insert(xy.end(), {double(a), double(-b)});
            }
            break;
        case PointSetKind::Duplicates:
            for (int i = 0; i < n / 4; ++i) {
                const double x = std::floor(u(gen) * 8), y = std::floor(u(gen) * 8);
                for (int r = 0; r < 4; ++r) xy.insert(xy.end(), {x, y});
            }
            break;
        case PointSetKind::NearCollinear:
            // Points a few units in the last place off one line, the predicates' hard case.
            for (int i = 0; i < n; ++i) {
                const double t = u(gen);
                double x = 0.5 + t * 1e3, y = 0.25 + t * 3e3;
                for (int s = static_cast<int>(gen() % 5); s > 0; --s) y = std::nextafter(y, 1e30);
                xy.insert(xy.end(), {x, y});
            }
            break;
    }
    return xy;
}

template <typename Real>
int32_t count_distinct(const std::vector<Real>& xy) {
    std::set<std::pair<Real, Real>> s;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) s.insert({xy[i], xy[i + 1]});
    return static_cast<int32_t>(s.size());
}
