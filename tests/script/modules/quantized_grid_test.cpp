// Value quantiser vectors, the grid's cell mapping and its script classes.
#include <gtest/gtest.h>

#include <cmath>

#include "script/modules/quantized_grid.h"
#include "tests/support/script_fixture.h"

namespace {

// The fourth quantiser field selects the rounding: 0 takes the nearest step, 1 the next step up
// unless the value already sits on one. Under up, 2.1 therefore gives bucket 3 while 2.0 stays in
// bucket 2.
TEST(ValueQuantizer, BucketsClampRoundAndRoundUp) {
    const ValueQuantizer plain{0.0f, 10.0f, 1.0f, 0};
    const ValueQuantizer up{0.0f, 10.0f, 1.0f, 1};
    const ValueQuantizer offset{-2.0f, 2.0f, 0.5f, 0};  // 8 buckets
    // Values outside the range go to the end buckets, NaN goes to bucket 0, and an exact half goes
    // up. With offset, -1.75 lies 0.25 above min, which is 0.5 steps and becomes 1, while -1.8 is
    // 0.4 steps and becomes 0.
    struct Case {
        const ValueQuantizer* q;
        float value;
        uint64_t bucket;
    } cases[] = {
        {&plain, -1.0f, 0}, {&plain, NAN, 0},    {&plain, 11.0f, 10}, {&plain, 2.5f, 3},  {&plain, 2.49f, 2},
        {&plain, 10.0f, 10}, {&up, 2.1f, 3},     {&up, 2.0f, 2},      {&up, 9.9f, 10},    {&offset, 0.0f, 4},
        {&offset, -1.75f, 1}, {&offset, -1.8f, 0}, {&offset, 5.0f, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(ValueQuantizer::bucket_of(c.value, *c.q), c.bucket) << c.value;
    EXPECT_FLOAT_EQ(ValueQuantizer::value_of(3, plain), 3.0f);
    EXPECT_FLOAT_EQ(ValueQuantizer::value_of(99, plain), 10.0f) << "clamped to max";
    EXPECT_FLOAT_EQ(ValueQuantizer::value_of(3, offset), -0.5f);

    // A range below one step has no buckets besides min: never 0/0.
    const ValueQuantizer narrow{1.0f, 1.5f, 1.0f, 1};
    const ValueQuantizer empty{5.0f, 5.0f, 1.0f, 0};
    // The range of 0.5 holds no whole step of 1, so 1.3 stays in bucket 0 although this quantiser
    // rounds up.
    EXPECT_EQ(ValueQuantizer::bucket_of(1.3f, narrow), 0u);
    EXPECT_EQ(ValueQuantizer::value_of(0, narrow), 1.0f);
    // With bucket 0 the only one, a larger index also decodes to min, not to max as it does for
    // plain.
    EXPECT_EQ(ValueQuantizer::value_of(4, narrow), 1.0f);
    EXPECT_EQ(ValueQuantizer::bucket_of(5.0f, empty), 0u);
    EXPECT_EQ(ValueQuantizer::value_of(0, empty), 5.0f);
}

TEST(QuantizedGrid, CellsEdgesAndCommit) {
    auto* g = new QuantizedGrid;
    g->construct();
    const GridArea& a = g->area;
    // The area stores cells per unit of distance, so the reciprocals give the size of one cell and
    // let positions be written as columns and rows.
    const float w = 1.0f / a.inv_cell_w, h = 1.0f / a.inv_cell_h;
    // Column 20 and row 120 are outside; half a cell before the origin still lands in cell (0, 0).
    EXPECT_FALSE(g->accumulate({a.min_x + 20.0f * w + 0.01f, a.min_y}, 5.0f));
    EXPECT_FALSE(g->accumulate({a.min_x, a.min_y + 120.0f * h + 0.01f}, 5.0f));
    EXPECT_FALSE(g->accumulate({NAN, a.min_y}, 5.0f));
    // Refused points must leave the grid untouched. The expected content is the bucket for 0.0
    // rather than a literal 0, because the grid's quantiser decides which bucket that is.
    for (uint64_t c : g->cells) ASSERT_EQ(c, ValueQuantizer::bucket_of(0.0f, g_grid_quantizer));
    EXPECT_TRUE(g->accumulate({a.min_x - 0.5f * w, a.min_y - 0.5f * h}, 3.0f));
    float v = 0;
    EXPECT_TRUE(g->cell_value({a.min_x + 0.1f, a.min_y + 0.1f}, &v));
    EXPECT_FLOAT_EQ(v, 3.0f);
    EXPECT_TRUE(g->accumulate({a.min_x + 19.5f * w, a.min_y + 119.5f * h}, 2.0f));
    // Cells are stored row by row, 20 to a row, so column 19 of row 119 is 19 + 2380 = 2399, the
    // last of 2400.
    EXPECT_EQ(g->cells[19 + 20 * 119], ValueQuantizer::bucket_of(2.0f, g_grid_quantizer));
    EXPECT_FALSE(g->contains({a.max_x + 0.01f, a.min_y}));
    EXPECT_TRUE(g->contains({a.max_x, a.max_y}));

    auto* pair = new QuantizedGridPair;
    pair->construct();
    pair->pending.copy(*g);
    // Marked after the copy from g, so only commit can bring the 7 into active.
    pair->pending.area.spare_a = 7.0f;
    pair->commit();
    EXPECT_EQ(pair->active.area.spare_a, 7.0f) << "the area is copied with the cells";
    EXPECT_EQ(pair->active.cells[0], g->cells[0]);
    delete pair;
    delete g;
}

class GridScriptTest : public ScriptFixture {};

TEST_F(GridScriptTest, GridMethodsAndPair) {
    const GridArea& a = g_default_grid_area;
    // Builds the script source for a point from a column and a row. The fraction picks a place
    // inside the cell, so (3.5, 7.5) and (3.2, 7.9) address the same cell.
    auto at = [&](float col, float row) {
        return "Float2ValueA(" + std::to_string(a.min_x + col / a.inv_cell_w) + ", " +
               std::to_string(a.min_y + row / a.inv_cell_h) + ")";
    };
    run("g = QuantizedGrid()");
    EXPECT_EQ(number("g:value_at(" + at(3.5f, 7.5f) + ")"), 0.0);
    EXPECT_TRUE(truth("g:accumulate(" + at(3.5f, 7.5f) + ", 24)"));
    EXPECT_EQ(number("g:value_at(" + at(3.2f, 7.9f) + ")"), 24.0);
    EXPECT_TRUE(truth("g:value_at(" + at(20.5f, 1.0f) + ") == nil"));
    EXPECT_FALSE(truth("g:accumulate(" + at(1.0f, 120.5f) + ", 1)"));
    // One cell: min(cell, cap); beyond opposite corners: the whole grid.
    EXPECT_EQ(number("g:average(" + at(3.1f, 7.1f) + ", " + at(3.9f, 7.9f) + ", 10)"), 10.0);
    EXPECT_EQ(number("g:average(" + at(3.1f, 7.1f) + ", " + at(3.9f, 7.9f) + ", 50)"), 24.0);
    // Corners outside are clamped to the grid, so the divisor is 20 x 120 = 2400 cells, not the
    // larger rectangle that was asked for.
    EXPECT_NEAR(number("g:average(" + at(-3, -3) + ", " + at(25, 130) + ", 100)"), 24.0 / 2400.0, 1e-6);
    // Two columns by two rows: (24 + 0 + 0 + 0) / 4.
    EXPECT_NEAR(number("g:average(" + at(4.5f, 8.5f) + ", " + at(3.5f, 7.5f) + ", 100)"), 6.0, 1e-5);
    EXPECT_TRUE(truth("g:contains(Float2ValueA(0, 0)) and not g:contains(Float2ValueA(0, 1000))"));
    run("g:fill(2) h = QuantizedGrid() h:copy_from(g)");
    EXPECT_EQ(number("h:value_at(" + at(0.5f, 0.5f) + ")"), 2.0);
    run("g:bind(h)");
    EXPECT_NE(run_error("g:bind(3)").find("bound object"), std::string::npos);
    EXPECT_NE(run_error("g:accumulate(3, 1)").find("Float2ValueA"), std::string::npos);

    // The fill on q reaches the pair only through the assignment back to p.pending, and active
    // still reads 0 until commit.
    run("p = QuantizedGridPair() local q = p.pending q:fill(4) p.pending = q");
    EXPECT_EQ(number("p.active:value_at(" + at(1, 1) + ")"), 0.0);
    run("p:commit()");
    EXPECT_EQ(number("p.active:value_at(" + at(1, 1) + ")"), 4.0);
    run("p.active:fill(9)");  // a read is a copy: the pair is unchanged
    EXPECT_EQ(number("p.active:value_at(" + at(1, 1) + ")"), 4.0);
}

}  // namespace
