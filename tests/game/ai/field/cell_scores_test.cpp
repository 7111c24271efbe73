// Cell scoring and the choice lists built, thinned and drawn from the scores.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/ai/direction_records.h"
#include "game/ai/field/cell_scores.h"
#include "game/ai/field/field_kernels.h"
#include "game/ai/pair_stats/pair_values.h"
#include "geometry/random.h"
#include "tests/game/ai/field/pair_fixture.h"

namespace {

using field_test::PairBlock;

// Checks the path from scored cells to a choice. cell_score_kernel fills one cell of a
// Component728, build_choices turns the valid cells into a weighted ChoiceList, and the list
// operations thin, sort and draw from it. The random state is passed by reference, so the pruning
// test can check how far it moved. The kernel tests compare its result with a direct call to the
// grid.
Choice choice(int32_t area, uint8_t band, float weight) { return Choice{area, band, 0, {}, weight}; }

TEST(BuildChoices, CellPlaceAndWeightFallbacks) {
    Component728 t;
    t.init();
    ChoiceConfig c{};
    ChoiceList l;
    build_choices(t, c, l);
    EXPECT_EQ(l.count, 0);  // no valid cell

    t.columns = 6;
    // The column is 13 % 6 = 1 and the row 13 / 6 = 2; the column picks from area_list and the row
    // from band_list.
    t.cells[13].valid = 1;  // column 1, row 2
    t.cells[20].valid = 1;  // column 2, row 3
    c.area_list[1] = 5, c.band_list[2] = 1;
    c.area_list[2] = 12, c.band_list[3] = 7;  // out of range: area 4, band 2
    for (int a = 0; a < 9; ++a) t.area_weights[a] = static_cast<float>(a + 1);
    for (int b = 0; b < 4; ++b) t.band_weights[b] = 10.0f * static_cast<float>(b + 1);
    // Styles are stored from the highest down: style s is at index 4 - s, so style 3 is at index
    // 1.
    t.style_weights[1][4 - 3] = 2.0f;  // band 1: only style 3 has weight
    t.style_weights[2][2] = 1.0f;
    build_choices(t, c, l);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.entries[0].area, 5);
    EXPECT_EQ(l.entries[0].band, 1);
    EXPECT_EQ(l.entries[0].style, 3);
    // Band weight 20 times area weight 6. The style weight of 2 chooses the style but does not
    // enter the product.
    EXPECT_EQ(l.entries[0].weight, 20.0f * 6.0f);
    // The entry keeps the configured 12; only the weight lookup falls back to area 4, giving 30 *
    // 5 below.
    EXPECT_EQ(l.entries[1].area, 12);
    EXPECT_EQ(l.entries[1].weight, 30.0f * 5.0f);

    t.columns = 0;  // no row layout: skipped
    // The list still holds two entries from the last build, so 0 also shows that each build starts
    // afresh.
    build_choices(t, c, l);
    EXPECT_EQ(l.count, 0);
    t.columns = 2;  // cell 13 lies in row 6: beyond the configured rows
    t.cells[20].valid = 0;
    build_choices(t, c, l);
    EXPECT_EQ(l.count, 0);
}

TEST(ChoiceListOps, RemoveSortMaxAndPick) {
    ChoiceList l;
    l.init();
    EXPECT_EQ(l.max_weight(), kWeightFloor);
    int32_t state = 5;
    EXPECT_EQ(l.pick(state), nullptr);
    for (float w : {1.0f, 3.0f, 2.0f}) l.append(choice(1, 2, w));
    l.append(choice(4, 0, 0.5f));
    l.remove_choice(4, 0);
    EXPECT_EQ(l.count, 3);
    l.sort_by_weight();
    EXPECT_EQ(l.entries[0].weight, 3.0f);
    EXPECT_EQ(l.max_weight(), 3.0f);
    l.remove_band(2);  // every entry matches: the first stays
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.entries[0].weight, 3.0f);

    ChoiceList z;
    z.init();
    for (int i = 0; i < 3; ++i) z.append(choice(i, 0, 0.0f));
    // With no weight to draw by, the first entry is picked whatever the state.
    for (int32_t s : {1, 77, 123456}) EXPECT_EQ(z.pick(s), &z.entries[0]);
}

TEST(ChoiceListOps, PruneByPairsStepsOncePerEntry) {
    List36x12 pairs{};
    // Pairs are indexed by 3 * area + band, here 5; a nonzero c marks the pair as taken.
    pairs.items[3 * 1 + 2].c = 1;  // area 1, band 2: taken
    ChoiceList l;
    l.init();
    l.append(choice(1, 2, 5.0f));
    int32_t state = 99;
    prune_by_pairs(l, &pairs, state, 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(l.count, 1);  // the last remaining entry stays
    int32_t once = 99;
    lcg31_advance(once);
    // One entry, one step of the generator, even though the entry was kept.
    EXPECT_EQ(state, once);

    l.append(choice(1, 2, 5.0f));
    l.append(choice(0, 0, 5.0f));
    l.append(choice(0, 1, 0.5f));  // below min_weight
    prune_by_pairs(l, &pairs, state, 1.0f, 10.0f, 10.0f);
    // Two entries are a taken pair and one weighs 0.5, under the minimum of 1, which leaves area
    // 0, band 0.
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.entries[0].area, 0);
    prune_by_pairs(l, nullptr, state, 100.0f, 0.0f, 0.0f);  // no stored list: nothing removed
    EXPECT_EQ(l.count, 1);
}

// Holds a full set of kernel inputs in which cell 3 can be scored; each test changes one part
// before run().
struct CellFixture {
    uint8_t geometry[224] = {};
    ComponentTable* entities = ComponentTable::create(4, 96, 8);
    // Must stay above grids, which is initialised from it, as members are initialised in
    // declaration order. Adding 15 and masking rounds the record size up to a multiple of 16.
    int32_t element = static_cast<int32_t>((FieldGrid::record_size(64, 32, 1) + 15) & ~size_t{15});
    PairBlock grids{16, element};
    MatchContext context{};
    std::unique_ptr<SectorTable> sectors = std::make_unique<SectorTable>();
    Component728 current{}, result{};
    EntityContext job{};
    CellFixture() {
        for (int k = 0; k < 2; ++k) {
            FieldGrid* g = FieldGrid::init(grids.at<FieldGrid>(k), 64, 32, 1);
            // The two grids get different contents, so a score shows which grid was read.
            for (int32_t i = 0; i < g->byte_size(); ++i) g->cells()[i] = static_cast<uint8_t>(k == 0 ? i * 7 : 255 - i);
            g->build_minmax_pyramid();
        }
        // Sets integer fields to -1; only column 3 of the first four rows in table 0 is then
        // filled.
        std::memset(sectors.get(), 0xff, sizeof(SectorTable));
        for (int r = 0; r < 4; ++r) sectors->entries[0][r * kSectorColumns + 3] = SectorEntry{-30 + 10 * r, 10 * r, {}};
        sectors->row_count[0] = 4;
        for (float& w : sectors->weights) w = 1.5f;
        float span = 20.0f;  // origin (0, 10): inside the grid
        std::memcpy(geometry + 44 * 4, &span, 4);
        std::memset(entities->insert(1), 0, 96);
        std::memset(entities->insert(2), 0, 96);
        // The same 7 that direct() passes to score_positions; change both together.
        static_cast<uint8_t*>(entities->element(2))[88] = 7;
        context.clear();
        context.set_number(field_keys::kEntityC, 1);
        context.set_number(field_keys::kEntityA, 2);
        context.set_number(field_keys::kActiveSide, 1);
        context.set_number(field_keys::kGroupId, 1);
        current.init();
        result.init();
        job.argument = 3;
    }
    ~CellFixture() { ComponentTable::destroy(entities); }
    void run() {
        // The kernel tells its inputs apart by position, so the order matters as much as the
        // sizes.
        ComponentRef in[6] = {{224, geometry}, field_test::table_ref(entities), grids.ref(), {1540, &context},
                              {static_cast<int64_t>(sizeof(SectorTable)), sectors.get()}, {728, &current}};
        ComponentRef out[1] = {{728, &result}};
        cell_score_kernel(0.0f, &job, in, nullptr, out);
    }
    // Computes the expected score without the kernel. Its origin, heading and other arguments
    // repeat what the fixture sets up and must be kept in step with it.
    int32_t direct(int grid) {
        const float origin[2] = {0.0f, 10.0f}, heading[2] = {0.0f, -1.0f};
        int32_t s = 0;
        grids.at<FieldGrid>(grid)->score_positions(origin, heading, true, 3, *sectors, 7, false, &s);
        return s;
    }
};

TEST(CellScoreKernel, ScoresAgainstTheOtherSidesGrid) {
    for (int side : {1, 2}) {
        SCOPED_TRACE(side);
        CellFixture f;
        f.context.set_number(field_keys::kActiveSide, side);
        f.run();
        EXPECT_EQ(f.result.cells[3].valid, 1);
        // Side 1 reads grid 1 and side 2 reads grid 0.
        EXPECT_EQ(f.result.cells[3].score, f.direct(2 - side));
        // If both grids scored the same, the check above would pass with the wrong one.
        EXPECT_NE(f.direct(0), f.direct(1));
    }
}

TEST(CellScoreKernel, ValidCellCopiedMissingEntityOrFarIndexWritesNothing) {
    CellFixture f;
    // Already valid in the current table, so the kernel copies the score instead of computing it.
    f.current.cells[3] = CellScore{4242, 1, {}};
    f.run();
    EXPECT_EQ(f.result.cells[3].score, 4242);

    CellFixture g;
    g.context.remove(field_keys::kEntityA);
    // A marker that must survive, since the run writes nothing.
    g.result.cells[3].score = -5;
    g.run();
    EXPECT_EQ(g.result.cells[3].score, -5);
    EXPECT_EQ(g.result.cells[3].valid, 0);

    CellFixture h;
    // One past the last cell, as the indexes run from 0 to 35.
    h.job.argument = 36;
    const Component728 before = h.result;
    h.run();
    EXPECT_EQ(std::memcmp(&before, &h.result, sizeof before), 0);
}

}  // namespace
