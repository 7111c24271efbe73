/*
 * Checks natural neighbour weights over a Delaunay mesh under both values of the global
 * g_natural_neighbour_rule, first in C++ and then through the script class. A query returns point
 * ids and weights, and the main check is that the weights sum to one and blend the points back
 * into the query position. Queries outside the hull are moved, so the comparison uses the position
 * after the call. The rule is process-wide state, which is why the fixtures set it back to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "geometry/natural_neighbour.h"

namespace {

class NaturalNeighbourTest : public ::testing::Test {
protected:
    // Call once per test: a second call would overwrite the mesh and interpolator pointers without
    // destroying the old objects. The points stay in xy because the returned ids index into it.
    void make(std::vector<double> points) {
        xy = std::move(points);
        mesh = DelaunayMesh2D::build(static_cast<int32_t>(xy.size() / 2), xy.data(), 0, nullptr);
        nn = NaturalNeighbourInterpolator::create(mesh);
    }
    void TearDown() override {
        // The interpolator was created from the mesh, so it goes first.
        NaturalNeighbourInterpolator::destroy(nn);
        DelaunayMesh2D::destroy(mesh);
        g_natural_neighbour_rule = 0;
    }
    // Weights sum to one and reproduce the (possibly moved) query as a blend of the points.
    void expect_linear(double* q, bool non_negative) {
        const int32_t* ids;
        const double* w;
        // weights_at may write a moved position into q, and the checks below compare with that new
        // value.
        const int32_t n = nn->weights_at(q, &ids, &w);
        ASSERT_GT(n, 0);
        double sum = 0, x = 0, y = 0;
        std::set<int32_t> seen;
        for (int32_t i = 0; i < n; ++i) {
            // insert reports false for an id already present, so a point listed twice fails here
            // even if its weights add up correctly.
            EXPECT_TRUE(seen.insert(ids[i]).second);
            // Only rule 0 is held to non-negative weights. The small allowance covers rounding.
            if (non_negative) {
                EXPECT_GE(w[i], -1e-12);
            }
            sum += w[i];
            x += w[i] * xy[2 * ids[i]];
            y += w[i] * xy[2 * ids[i] + 1];
        }
        EXPECT_NEAR(sum, 1.0, 1e-9);
        EXPECT_NEAR(x, q[0], 1e-7);
        EXPECT_NEAR(y, q[1], 1e-7);
    }
    std::vector<double> xy;
    DelaunayMesh2D* mesh = nullptr;
    NaturalNeighbourInterpolator* nn = nullptr;
};

std::vector<double> uniform(int n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> xy;
    for (int i = 0; i < n; ++i) xy.insert(xy.end(), {u(gen), u(gen)});
    // These corners enclose the unit square, so the queries drawn from 0.05 to 0.95 are inside the
    // hull and are not moved.
    xy.insert(xy.end(), {-0.1, -0.1, 1.1, -0.1, 1.1, 1.1, -0.1, 1.1});  // a square hull
    return xy;
}

TEST_F(NaturalNeighbourTest, BothRulesSumToOneAndReproduceLinearFunctions) {
    make(uniform(80, 5));
    std::mt19937_64 gen(8);
    std::uniform_real_distribution<double> u(0.05, 0.95);
    for (int rule : {0, 1}) {
        g_natural_neighbour_rule = rule;
        for (int i = 0; i < 40; ++i) {
            double q[2] = {u(gen), u(gen)};
            SCOPED_TRACE(rule);
            expect_linear(q, rule == 0);
        }
    }
}

TEST_F(NaturalNeighbourTest, ADataPointGetsTheWholeWeight) {
    make(uniform(40, 2));
    for (int rule : {0, 1}) {
        g_natural_neighbour_rule = rule;
        double q[2] = {xy[20], xy[21]};  // point 10
        const int32_t* ids;
        const double* w;
        const int32_t n = nn->weights_at(q, &ids, &w);
        // Stays 0 if point 10 is not among the returned ids, which fails the check below.
        double own = 0;
        for (int32_t i = 0; i < n; ++i)
            if (ids[i] == 10) own = w[i];
        EXPECT_NEAR(own, 1.0, 1e-9) << rule;
    }
}

TEST_F(NaturalNeighbourTest, OutsideQueriesMoveOntoTheNearestEdge) {
    make({0, 0, 2, 0, 2, 2, 0, 2, 1, 0.8});
    for (int rule : {0, 1}) {
        g_natural_neighbour_rule = rule;
        // Below the bottom edge y = 0, so the nearest hull point is straight up at (1.2, 0). The
        // second query, (5, 1.5), moves left onto the edge x = 2 in the same way.
        double q[2] = {1.2, -3.0};
        expect_linear(q, rule == 0);
        EXPECT_NEAR(q[0], 1.2, 1e-6);
        EXPECT_EQ(q[1], 0.0);
        double r[2] = {5.0, 1.5};
        expect_linear(r, rule == 0);
        EXPECT_EQ(r[0], 2.0);
    }
}

TEST_F(NaturalNeighbourTest, DegenerateQueriesAverageTwoOffsetPoints) {
    // A grid: a query on a grid line lies on the line through two neighbours, which the
    // non-Sibsonian rule cannot weigh directly.
    std::vector<double> grid;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) grid.insert(grid.end(), {double(i), double(j)});
    make(grid);
    for (int rule : {1, 0}) {
        g_natural_neighbour_rule = rule;
        // Midway between grid points (1, 2) and (2, 2), exactly on the line y = 2.
        double q[2] = {1.5, 2.0};
        const int32_t* ids;
        const double* w;
        const int32_t n = nn->weights_at(q, &ids, &w);
        ASSERT_GT(n, 0) << rule;
        double sum = 0, x = 0, y = 0;
        for (int32_t i = 0; i < n; ++i) {
            sum += w[i];
            x += w[i] * grid[2 * ids[i]];
            y += w[i] * grid[2 * ids[i] + 1];
        }
        EXPECT_NEAR(sum, 1.0, 1e-9);
        // Looser than the 1e-7 used elsewhere, because the result is averaged from two points
        // slightly off the query.
        EXPECT_NEAR(x, 1.5, 1e-3);
        EXPECT_NEAR(y, 2.0, 1e-3);
    }
}

}  // namespace

#include "tests/support/script_fixture.h"

namespace {

class NaturalNeighbourFieldScriptTest : public ScriptFixture {
protected:
    void TearDown() override { g_natural_neighbour_rule = 0; }
};

TEST_F(NaturalNeighbourFieldScriptTest, WeightsClampIntoTheBoundsAndSumToOne) {
    run("f = NaturalNeighbourField() f:build({{x = 0, y = 0}, {x = 10, y = 0}, {x = 10, y = 10}, {x = 0, y = 10}, {x = 4, y = 6}})");
    run("w = {} used = f:weights(Vec2(-5, 5), w)");
    EXPECT_EQ(number("used.x"), 1.0);  // clamped one unit inside
    EXPECT_EQ(number("used.y"), 5.0);
    // Sums with pairs because the weights are keyed by point number and need not form a sequence.
    EXPECT_NEAR(number("(function() local s = 0 for _, v in pairs(w) do s = s + v end return s end)()"), 1.0, 1e-6);
    // Script keys count from 1, so px[k] is the x of the k-th point passed to build. The blend
    // must give the clamped x of 1, not the requested -5.
    EXPECT_NEAR(number("(function() local x = 0 local px = {0, 10, 10, 0, 4} for k, v in pairs(w) do x = x + v * px[k] end return x end)()"),
                1.0, 1e-4);
    // Flips the same global that the C++ tests set. The second toggle below must bring it back to
    // 0.
    run("NaturalNeighbours.toggle_weight_rule()");
    EXPECT_EQ(g_natural_neighbour_rule, 1);
    run("w = {} f:weights(Vec2(5, 5), w)");
    EXPECT_NEAR(number("(function() local s = 0 for _, v in pairs(w) do s = s + v end return s end)()"), 1.0, 1e-6);
    run("NaturalNeighbours.toggle_weight_rule()");
    EXPECT_EQ(g_natural_neighbour_rule, 0);
    // An empty table leaves no field: weights leave the table alone.
    run("f:build({}) w = {} f:weights(Vec2(5, 5), w)");
    EXPECT_EQ(number("next(w) == nil and 1 or 0"), 1);
}

TEST_F(NaturalNeighbourFieldScriptTest, ClipBlendAndWeightedSums) {
    // Keys above the limit are dropped and the rest rescaled to sum to one: 0.2 / 0.8 = 0.25 and
    // 0.6 / 0.8 = 0.75. A limit of 0 gives an empty table.
    run("c = NaturalNeighbourField.clip_weights(2, {[1] = 0.2, [2] = 0.6, [3] = 0.2})");
    EXPECT_NEAR(number("c[1]"), 0.25, 1e-6);
    EXPECT_NEAR(number("c[2]"), 0.75, 1e-6);
    EXPECT_EQ(number("c[3] == nil and 1 or 0"), 1);
    EXPECT_EQ(number("next(NaturalNeighbourField.clip_weights(0, {[1] = 0.5, [2] = 0.5})) == nil and 1 or 0"), 1);
    run("p1 = Float4ValueA(1, 2, 3, 4) p2 = Float4ValueA(5, 6, 7, 8)");
    // With the second factor at 0, the checked results come from the second value of each pair:
    // p2.x = 5, then 2 and 4. With both factors at 1, they come from the first.
    run("a, b, s, t = NaturalNeighbourField.blend(0.5, 0, p1, p2, p1, p2, 1, 2, 3, 4)");
    EXPECT_EQ(number("a.x"), 5.0);
    EXPECT_EQ(number("s"), 2.0);
    EXPECT_EQ(number("t"), 4.0);
    run("a, b, s, t = NaturalNeighbourField.blend(1, 1, p1, p2, p1, p2, 1, 2, 3, 4)");
    EXPECT_EQ(number("b.w"), 4.0);
    EXPECT_EQ(number("s"), 1.0);
    run("items = {{position = Float4ValueA(0, 2, 0, 0), direction = Float4ValueA(1, -1, 0, 0), scale = 3},"
        "         {position = Float4ValueA(4, 4, 0, 0), direction = Float4ValueA(0, -2, 0, 0)}}");
    // Key 7 has no item and adds nothing. Result a is the weighted position: x = 0.5 * 0 + 0.5 * 4
    // = 2 and y = 0.5 * 2 + 0.5 * 4 = 3. Result b follows each direction from its position down to
    // y = 0, so (0, 2) along (1, -1) lands on (2, 0). The second item has no scale and counts as
    // 0, leaving s = 0.5 * 3 = 1.5.
    run("a, b, s, t = NaturalNeighbourField.weighted_sums({[1] = 0.5, [2] = 0.5, [7] = 1}, items)");
    EXPECT_EQ(number("a.x"), 2.0);
    EXPECT_EQ(number("a.y"), 3.0);
    EXPECT_EQ(number("b.x"), 3.0);  // (2, 0) and (4, 0) halved
    EXPECT_EQ(number("b.y"), 0.0);
    EXPECT_EQ(number("s"), 1.5);
    EXPECT_EQ(number("t"), 1.0);
    // A direction with no y component never reaches y = 0. The result is then a non-finite number
    // and not a script error, so callers have to expect it.
    run("items[1].direction = Float4ValueA(1, 0, 0, 0) a, b = NaturalNeighbourField.weighted_sums({[1] = 1}, items)");
    EXPECT_FALSE(std::isfinite(number("b.x")));
}

}  // namespace
