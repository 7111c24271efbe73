#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/exact_predicates.h"
#include "tests/geometry/exact_oracle.h"

namespace {

template <typename Real>
int sign_of(Real v) {
    return (v > 0) - (v < 0);
}

template <typename Real>
class ExactPredicatesTest : public ::testing::Test {
protected:
    PredicateConstants<Real> k = compute_predicate_constants<Real>();
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ExactPredicatesTest, Precisions);

TEST(ExactPredicateConstantsTest, UnitRoundoffAndSplitterFollowTheSignificand) {
    const auto f = compute_predicate_constants<float>();
    const auto d = compute_predicate_constants<double>();
    EXPECT_EQ(f.epsilon, std::ldexp(1.0f, -24));
    EXPECT_EQ(f.splitter, 4097.0f);
    EXPECT_EQ(d.epsilon, std::ldexp(1.0, -53));
    EXPECT_EQ(d.splitter, 134217729.0);
    EXPECT_EQ(d.orient_bound_a, (3.0 + 16.0 * d.epsilon) * d.epsilon);
    EXPECT_EQ(d.incircle_bound_a, (10.0 + 96.0 * d.epsilon) * d.epsilon);
}

// Points on one line through large coordinates: the products round, the plain determinant
// is not zero, the exact test is.
TYPED_TEST(ExactPredicatesTest, CollinearPointsGiveZeroEvenWhenProductsRound) {
    using Real = TypeParam;
    const Real big = sizeof(Real) == 4 ? Real(1 << 20) : Real(1ll << 45);
    for (int step = 1; step < 60; ++step) {
        const Real a[2] = {big + Real(3), big * Real(0.5) + Real(1)};
        const Real b[2] = {a[0] + Real(7 * step), a[1] + Real(3 * step)};
        const Real c[2] = {a[0] + Real(7 * step * 3), a[1] + Real(3 * step * 3)};
        ASSERT_EQ(exact_orient_sign(a, b, c), 0);
        EXPECT_EQ(orient2d(this->k, true, a, b, c), Real(0)) << step;
        EXPECT_EQ(orient2d(this->k, true, c, a, b), Real(0)) << step;
    }
}

TYPED_TEST(ExactPredicatesTest, RectangleCornersAreCocircular) {
    using Real = TypeParam;
    const Real a[2] = {Real(0.1), Real(0.3)}, b[2] = {Real(0.7), Real(0.3)};
    const Real c[2] = {Real(0.7), Real(0.9)}, d[2] = {Real(0.1), Real(0.9)};
    ASSERT_EQ(exact_incircle_sign(a, b, c, d), 0);
    EXPECT_EQ(incircle(this->k, true, a, b, c, d), Real(0));
    EXPECT_EQ(incircle(this->k, true, b, c, d, a), Real(0));
    const Real inside[2] = {Real(0.4), Real(0.6)}, outside[2] = {Real(2), Real(2)};
    EXPECT_GT(incircle(this->k, true, a, b, c, inside), Real(0));
    EXPECT_LT(incircle(this->k, true, a, b, c, outside), Real(0));
}

// A point one unit in the last place off a line, on either side, and on the line itself,
// for lines through random coordinates: the sign matches the rational oracle every time.
TYPED_TEST(ExactPredicatesTest, NearDegenerateOrientationMatchesTheOracle) {
    using Real = TypeParam;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    int adaptive_needed = 0;
    for (int i = 0; i < 4000; ++i) {
        const Real a[2] = {Real(u(gen)), Real(u(gen))}, b[2] = {Real(u(gen)), Real(u(gen))};
        const double t = std::uniform_real_distribution<double>(-2.0, 3.0)(gen);
        Real c[2] = {Real(a[0] + t * (b[0] - a[0])), Real(a[1] + t * (b[1] - a[1]))};
        const int nudge = i % 3;
        if (nudge == 1) c[1] = std::nextafter(c[1], Real(1e30));
        if (nudge == 2) c[0] = std::nextafter(c[0], Real(-1e30));
        const int want = exact_orient_sign(a, b, c);
        ASSERT_EQ(sign_of(orient2d(this->k, true, a, b, c)), want) << i;
        ASSERT_EQ(sign_of(orient2d(this->k, true, b, c, a)), want) << i;
        if (sign_of(orient2d(this->k, false, a, b, c)) != want) ++adaptive_needed;
    }
    EXPECT_GT(adaptive_needed, 0);  // the set does reach the refinement
}

// A fourth point on or a hair off the circle through three random points: the point is built
// as the image of a circle point and then nudged by one unit in the last place.
TYPED_TEST(ExactPredicatesTest, NearDegenerateInCircleMatchesTheOracle) {
    using Real = TypeParam;
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> ang(0.0, 6.283185307179586);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    int plain_wrong = 0;
    for (int i = 0; i < 3000; ++i) {
        const double cx = u(gen), cy = u(gen), r = 1.0 + std::fabs(u(gen));
        Real p[4][2];
        for (auto& q : p) {
            const double t = ang(gen);
            q[0] = Real(cx + r * std::cos(t));
            q[1] = Real(cy + r * std::sin(t));
        }
        if (i % 2) p[3][0] = std::nextafter(p[3][0], Real(1e30));
        if (exact_orient_sign(p[0], p[1], p[2]) < 0) std::swap(p[1], p[2]);
        const int want = exact_incircle_sign(p[0], p[1], p[2], p[3]);
        ASSERT_EQ(sign_of(incircle(this->k, true, p[0], p[1], p[2], p[3])), want) << i;
        ASSERT_EQ(sign_of(incircle(this->k, true, p[1], p[2], p[0], p[3])), want) << i;
        if (sign_of(incircle(this->k, false, p[0], p[1], p[2], p[3])) != want) ++plain_wrong;
    }
    EXPECT_GT(plain_wrong, 0);
}

// Cocircular points with inexact differences: four corners of a rectangle shifted far from
// the origin, so the translated coordinates round and the raw-coordinate stage decides.
TYPED_TEST(ExactPredicatesTest, ShiftedRectangleStaysCocircular) {
    using Real = TypeParam;
    const Real off = sizeof(Real) == 4 ? Real(3000.3) : Real(7.0e9 + 0.1);
    const Real a[2] = {off + Real(0.1), Real(-0.3)}, b[2] = {off + Real(0.35), Real(-0.3)};
    const Real c[2] = {off + Real(0.35), Real(0.45)}, d[2] = {off + Real(0.1), Real(0.45)};
    ASSERT_EQ(exact_incircle_sign(a, b, c, d), 0);
    EXPECT_EQ(incircle(this->k, true, a, b, c, d), Real(0));
    Real e[2] = {d[0], std::nextafter(d[1], Real(1))};
    EXPECT_EQ(sign_of(incircle(this->k, true, a, b, c, e)), exact_incircle_sign(a, b, c, e));
}

TYPED_TEST(ExactPredicatesTest, PlainSwitchReturnsTheRoundedDeterminantEvenWhenWrong) {
    using Real = TypeParam;
    // Collinear in exact arithmetic, but the plain determinant rounds away from zero.
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    for (int i = 0; i < 200; ++i) {
        const Real a[2] = {Real(u(gen)), Real(u(gen))}, b[2] = {Real(u(gen)), Real(u(gen))};
        const Real c[2] = {Real(0.5) * (a[0] + b[0]), Real(0.5) * (a[1] + b[1])};
        const Real plain = (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
        EXPECT_EQ(orient2d(this->k, false, a, b, c), plain);
        EXPECT_EQ(sign_of(orient2d(this->k, true, a, b, c)), exact_orient_sign(a, b, c));
    }
    const Real a[2] = {Real(0), Real(0)}, b[2] = {Real(1), Real(0)}, c[2] = {Real(0), Real(1)}, d[2] = {Real(1), Real(1)};
    EXPECT_EQ(incircle(this->k, false, a, b, c, d), Real(0));  // the unit square's corners, exactly
}

TYPED_TEST(ExactPredicatesTest, ExpansionSumIsExactAndDropsZeros) {
    using Real = TypeParam;
    const Real big = sizeof(Real) == 4 ? Real(1 << 24) : Real(1ll << 53);
    const Real e[2] = {Real(1), big}, f[2] = {Real(-1), -big};
    Real h[4];
    const int n = expansion_sum(2, e, 2, f, h);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(h[0], Real(0));
    const Real g[1] = {Real(0.5)};
    const int m = expansion_sum(2, e, 1, g, h);  // 0.5 + 1 + 2^p does not fit one real
    mpq_class total(0);
    for (int i = 0; i < m; ++i) total += mpq_class(h[i]);
    EXPECT_EQ(total, mpq_class(big) + mpq_class(3, 2));
    for (int i = 1; i < m; ++i) EXPECT_LT(std::fabs(h[i - 1]), std::fabs(h[i]));
    Real s[4];
    const int sn = expansion_scale(this->k, 2, e, Real(3), s);
    mpq_class sum(0);
    for (int i = 0; i < sn; ++i) sum += mpq_class(s[i]);
    EXPECT_EQ(sum, mpq_class(big) * 3 + 3);
}

}  // namespace
