// Field grid: layout, cell operations, the pyramid, the lane filters against their scalar
// reference, the refresh, rays, sectors and the direction choosers.
#include "game/types/fieldgrid/field_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/ai/direction_records.h"
#include "geometry/random.h"

namespace {

// Checks grids byte by byte, either against values worked out by hand or against a twin grid that
// starts from the same seed and takes the scalar path. A grid is placed in a buffer owned by its
// box, so a box must outlive every use of its grid. Equal seeds give equal bytes, which is what
// makes the twin comparisons meaningful. The later tests build on this to check the full refresh,
// then the ray and sector queries. The direction choosers need no grid: they work on a request, a
// heading, an entity list and a random state that they advance.
struct GridBox {
    std::unique_ptr<uint8_t[]> raw;
    FieldGrid* g;
    GridBox(int32_t w, int32_t h, int32_t n) : raw(new uint8_t[FieldGrid::record_size(w, h, n) + 16]) {
        // An address ending in hex 9 moves up by 7 to the next multiple of 16. The move is at most
        // 15 bytes, which the 16 spare bytes of the buffer cover.
        void* p = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15});
        g = FieldGrid::init(p, w, h, n);
    }
    FieldGrid* operator->() { return g; }
    // The copy covers the base cells and both pyramid layers but not last_update, so two grids can
    // compare equal after refreshes at different times.
    std::vector<uint8_t> bytes() const { return {g->cells(), g->cells() + g->byte_size()}; }
    // The seed is taken by value and advanced locally, so the caller's number stays usable for a
    // second box. The pyramid bytes are randomised too and do not match the base until it is
    // rebuilt.
    void randomise(int32_t seed) {
        for (int32_t i = 0; i < g->byte_size(); ++i) g->cells()[i] = static_cast<uint8_t>(lcg31_next_below(seed, 256));
    }
};

TEST(FieldGridLayout, SizesOffsetsAndNewGrid) {
    // 64 x 32 gives 2048 base bytes, and each layer adds 32 x 16 + 16 x 8 = 640; with the min and
    // the max layer that makes 3328.
    EXPECT_EQ(FieldGrid::byte_size(64, 32, 2), 3328);
    EXPECT_EQ(FieldGrid::byte_size(32, 64, 2), 3328);
    EXPECT_EQ(FieldGrid::byte_size(64, 32, 0), 2048);
    EXPECT_EQ(FieldGrid::record_size(64, 32, 2), 3360u);
    GridBox b(64, 32, 2);
    EXPECT_EQ(b->pyramid_bytes(), 640);
    EXPECT_EQ(b->level_offset(0), 0u);
    EXPECT_EQ(b->level_offset(1), 0u);
    EXPECT_EQ(b->level_offset(2), 512u);
    // The min layer follows the base and the max layer follows the min layer. Cell (1, 1) of level
    // 1 is byte 1 + 1 x 32 = 33 of its layer.
    EXPECT_EQ(b->min_layer_cell(2, 0, 0) - b->cells(), 2048 + 512);
    EXPECT_EQ(b->max_layer_cell(1, 1, 1) - b->cells(), 2048 + 640 + 33);
    EXPECT_EQ(b->last_update, 0);
    for (uint8_t v : b.bytes()) ASSERT_EQ(v, 127);
}

TEST(FieldGridLayout, PyramidOfOddBaseAndFill) {
    GridBox b(5, 5, 1);
    // Values 0..24 in row-major order; the last column and row do not reach level 1.
    for (int i = 0; i < 25; ++i) b->cells()[i] = static_cast<uint8_t>(10 + i);
    b->cells()[24] = 0;    // cell (4, 4): outside every 2 x 2 block
    b->cells()[6] = 200;   // cell (1, 1): in block (0, 0)
    b->build_minmax_pyramid();
    // Five columns halve to two, so the layer has four cells. Block (0, 0) covers base cells 0, 1,
    // 5 and 6 with 10, 11, 15 and 200, hence min 10 and max 200.
    const uint8_t want_min[4] = {10, 12, 20, 22}, want_max[4] = {200, 18, 26, 28};
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(*b->min_layer_cell(1, x, z), want_min[x + 2 * z]);
            EXPECT_EQ(*b->max_layer_cell(1, x, z), want_max[x + 2 * z]);
        }
    GridBox f(64, 32, 2);
    f->fill(200);
    f->build_minmax_pyramid();
    for (uint8_t v : f.bytes()) ASSERT_EQ(v, 200);
    f->fill(0x1FF);
    // Index 3000 lies beyond the 2048 base cells, in the max layer, so fill writes the pyramid as
    // well. It keeps the low byte of its argument.
    EXPECT_EQ(f->cells()[3000], 0xFF);
}

TEST(FieldGridLayout, TwoLevelMinMaxOverBaseArea) {
    GridBox b(16, 16, 2);
    b->fill(100);
    // The low value has to pass through level 1 to reach level 2: base cell (3, 2) feeds level-1
    // cell (1, 1), which feeds level-2 cell (0, 0).
    b->cells()[3 + 2 * 16] = 5;     // under level-2 cell (0, 0)
    b->cells()[12 + 13 * 16] = 250;  // under level-2 cell (3, 3)
    b->build_minmax_pyramid();
    EXPECT_EQ(*b->min_layer_cell(2, 0, 0), 5);
    EXPECT_EQ(*b->max_layer_cell(2, 0, 0), 100);
    EXPECT_EQ(*b->max_layer_cell(2, 3, 3), 250);
    EXPECT_EQ(*b->min_layer_cell(2, 3, 3), 100);
}

TEST(FieldGridCells, SetCellClampsPositionAndValue) {
    GridBox b(16, 8, 0);
    struct Case { int32_t x, z; float v; int32_t col, row; uint8_t byte; };
    // Column and row are the position plus half the size, clamped to the grid. The value is
    // clamped to 0..1 and truncated: 0.25 x 255 = 63.75 becomes 63.
    const Case cases[] = {{0, 0, 0.5f, 8, 4, 127},  {-1000, 0, 2.0f, 0, 4, 255}, {1000, 1000, -3.0f, 15, 7, 0},
                          {-8, -4, 1.0f, 0, 0, 255}, {7, 3, 0.25f, 15, 7, 63}};
    for (const Case& c : cases) {
        b->set_cell(c.x, c.z, c.v);
        EXPECT_EQ(b->base(c.col, c.row), c.byte) << c.x << "," << c.z;
    }
}

TEST(FieldGridCells, SampleIsBilinearInBytes) {
    GridBox b(16, 8, 0);
    b->fill(0);
    b->cells()[8 + 4 * 16] = 100;
    b->cells()[9 + 4 * 16] = 200;
    b->cells()[8 + 5 * 16] = 50;
    b->cells()[9 + 5 * 16] = 51;
    EXPECT_FLOAT_EQ(b->sample(0.0f, 0.0f), 100.0f / 255.0f);
    // Row 4 at tx 0.5 = 150, row 5 = trunc(50.5) = 50; between them at tz 0.5: trunc(100) = 100.
    EXPECT_FLOAT_EQ(b->sample(0.5f, 0.5f), 100.0f / 255.0f);
    // Past the last column the cell itself stands in for its neighbour.
    b->cells()[15 + 0 * 16] = 90;
    // The position clamps to column 15, row 0, which has no right neighbour. Using the cell itself
    // keeps the result at 90 and avoids reading the start of the next row.
    EXPECT_FLOAT_EQ(b->sample(100.0f, -100.0f), 90.0f / 255.0f);
}

TEST(FieldGridCells, HalfTurnMapsCornersAndTwiceRestores) {
    GridBox b(32, 8, 1);
    b.randomise(7);
    const std::vector<uint8_t> before = b.bytes();
    b->rotate_half_turn();
    EXPECT_EQ(b->base(0, 0), before[31 + 7 * 32]);
    EXPECT_EQ(b->base(5, 2), before[(31 - 5) + (7 - 2) * 32]);
    // The first 256 bytes are the base. As the turn leaves the rest alone, the pyramid describes
    // the old orientation until it is rebuilt.
    EXPECT_TRUE(std::equal(before.begin() + 256, before.end(), b.bytes().begin() + 256));  // pyramid untouched
    b->rotate_half_turn();
    EXPECT_EQ(b.bytes(), before);
}

TEST(FieldGridCells, RampZigZagsWithPeriod32AndCheckerboard) {
    GridBox b(64, 64, 1);
    b->fill_ramp(true);
    EXPECT_EQ(b->base(0, 0), static_cast<uint8_t>(2.0f / 32.0f * 255.0f));
    EXPECT_EQ(b->base(15, 0), static_cast<uint8_t>(17.0f / 32.0f * 255.0f));  // 16 up + 1 up
    for (int x = 0; x < 32; ++x) EXPECT_EQ(b->base(x, 3), b->base(x + 32, 3));
    // The checkerboard bytes are not real minima or maxima: this min cell reads 255 although base
    // cell (0, 0) below it holds 15.
    EXPECT_EQ(*b->min_layer_cell(1, 0, 0), 255);
    EXPECT_EQ(*b->max_layer_cell(1, 1, 0), 127);
    EXPECT_EQ(*b->min_layer_cell(1, 1, 1), 0);
}

TEST(FieldGridFilters, BlendIn16BitArithmetic) {
    using field_grid::blend;
    EXPECT_EQ(blend(8, 127, 255, 256), 250);    // 1016 >> 8 = 3, 63240 >> 8 = 247
    EXPECT_EQ(blend(0, 127, 77, 256), 77);
    // The two halves add up to 42 + 255 = 297, and the byte keeps 297 - 256 = 41.
    EXPECT_EQ(blend(300, 255, 2, 256), 41);     // 76500 wraps to 10964 -> 42; 65492 x 2 wraps to 65448 -> 255
    EXPECT_EQ(blend(256, 200, 13, 256), 200);
}

TEST(FieldGridFilters, DecayLanesMatchReferenceAndZeroWeightKeeps) {
    GridBox a(64, 8, 1), b(64, 8, 1);
    a.randomise(11);
    b.randomise(11);
    field_grid::DecayWeights w = field_grid::kDefaultDecay;
    // The eight weights run from 0 to 259, so a byte blended with its neighbour's weight would
    // give a different result.
    for (int i = 0; i < 8; ++i) w.weight.v[i] = static_cast<uint16_t>(i * 37);  // differing lanes
    a->decay(w);
    b->decay_scalar(w);
    EXPECT_EQ(a.bytes(), b.bytes());
    a->fill(255);
    a->decay();
    EXPECT_EQ(a->base(17, 3), 250);
    // With weight 0 the blend returns each byte exactly, without rounding loss, so even random
    // content must survive.
    const field_grid::DecayWeights none = {{}, field_grid::kDefaultDecay.target, field_grid::kDefaultDecay.one};
    a.randomise(3);
    const auto before = a.bytes();
    a->decay(none);
    EXPECT_EQ(a.bytes(), before);
}

TEST(FieldGridFilters, BlurImpulseConstantAndReference) {
    GridBox g(32, 16, 0), s(32, 16, 0);
    g->fill(0);
    g->cells()[20 + 8 * 32] = 160;
    // The second grid is scratch space for the pass between the two directions; the result ends up
    // in the blurred grid itself. Each pass truncates, so 60 x 6 / 16 = 22.5 gives 22.
    g->blur(*s.g);
    // Across rows 1 4 6 4 1 / 16 gives 10 40 60 40 10; down the column 60 x (1 4 6 4 1) / 16.
    const int col[5] = {3, 15, 22, 15, 3};
    for (int d = -2; d <= 2; ++d) EXPECT_EQ(g->base(20, 8 + d), col[d + 2]) << d;
    EXPECT_EQ(g->base(18, 8), 3);   // 10 x 6 / 16
    EXPECT_EQ(g->base(19, 9), 10);  // 40 x 4 / 16
    EXPECT_EQ(g->base(20, 2), 0);
    g->fill(93);
    g->blur(*s.g);
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(g->base(x, z), 93);
    GridBox a(48, 21, 0), b(48, 21, 0), sa(48, 21, 0), sb(48, 21, 0);
    a.randomise(5);
    b.randomise(5);
    a->blur(*sa.g);
    b->blur_scalar(*sb.g);
    EXPECT_EQ(a.bytes(), b.bytes());
    // The scratch grids must match as well, which compares the intermediate pass and not just the
    // final bytes.
    EXPECT_EQ(std::memcmp(sa->cells(), sb->cells(), 48 * 21), 0);
    // Rows 0..3 and those below the last whole group keep their values: groups at 4, 8, 12 (rows 4..15).
    GridBox c(48, 21, 0), sc(48, 21, 0);
    c.randomise(5);
    c->blur(*sc.g);
    GridBox orig(48, 21, 0);
    orig.randomise(5);
    // The kernel reaches two rows each way. A group at row 16 would end at row 19 and need row 21,
    // one past the last row of a 21-row grid.
    for (int z : {0, 3, 16, 20}) EXPECT_EQ(std::memcmp(&c->cells()[z * 48], &orig->cells()[z * 48], 48), 0) << z;
    EXPECT_NE(std::memcmp(&c->cells()[15 * 48], &orig->cells()[15 * 48], 48), 0);
}

TEST(FieldGridFilters, StampStrengthsAndBorders) {
    GridBox g(32, 16, 0);
    struct Case { float x, z, strength; int col, row; uint8_t byte; };
    // Strength -1..1 maps to 0..255, so 0.5 gives trunc(0.75 x 255) = 191. Positions clamp to the
    // border cells. A NaN coordinate lands in column 0 and a NaN strength writes 0, so neither
    // leads to a write outside the grid here.
    const Case cases[] = {{0, 0, -1.0f, 16, 8, 0},        {0, 0, 0.0f, 16, 8, 127},    {2.1f, -2.1f, 1.0f, 17, 6, 255},
                          {0, 0, 5.0f, 16, 8, 255},       {1e9f, -1e9f, 0.5f, 31, 0, 191},
                          {NAN, 0, 0.0f, 0, 8, 127},      {0, 0, NAN, 16, 8, 0}};
    for (const Case& c : cases) {
        const float p[2] = {c.x, c.z};
        // Refilling with 50 before each case keeps one stamp from satisfying the next check, since
        // no expected byte is 50.
        g->fill(50);
        g->stamp_position(p, c.strength);
        EXPECT_EQ(g->base(c.col, c.row), c.byte) << c.x << " " << c.strength;
    }
}

TEST(FieldGridFilters, PaintFalloffRectAndReference) {
    GridBox g(32, 16, 0);
    g->fill(127);
    g->paint_disc(0.0f, 0.0f, 1.0f, 4.0f);
    EXPECT_EQ(g->base(16, 8), 255);  // weight 1 at the centre
    // Halfway out the weight is 32 of 256, not 128, so the disc fades faster than linearly: 31 +
    // 111 = 142.
    EXPECT_EQ(g->base(18, 8), 142);  // t = 0.5, W = 32: 8160 >> 8 + 28448 >> 8
    EXPECT_EQ(g->base(20, 8), 127);  // on the radius: weight L
    EXPECT_EQ(g->base(16, 4), 127);  // row outside the rectangle's rows
    const auto before = g.bytes();
    g->paint_disc(0.0f, 0.0f, 1.0f, 0.2f);   // r = 0
    g->paint_disc(-40.0f, 0.0f, 1.0f, 3.0f);  // clamped flat against the left edge
    EXPECT_EQ(g.bytes(), before);
    // The edges are offsets from the grid's centre, rounded toward zero: 1.6 - 2.4 = -0.8 gives 0,
    // and -0.2 - 2.4 = -2.6 gives -2.
    const DiscCellRect rc = g->disc_cell_rect(1.6f, -0.2f, 2.4f);
    EXPECT_EQ(rc.x0, 0);
    EXPECT_EQ(rc.x1, 4);
    EXPECT_EQ(rc.z0, -2);
    EXPECT_EQ(rc.z1, 2);
    GridBox a(64, 32, 0), b(64, 32, 0);
    a.randomise(9);
    b.randomise(9);
    // The first disc lies inside the grid, the second and third cross its lower and upper rows,
    // and the fourth crosses the right edge. Strength 2.0 also exercises values above 1.
    const float discs[][4] = {{3.3f, 2.2f, 0.8f, 6.0f}, {-20.0f, -9.0f, 2.0f, 11.0f}, {10.0f, 14.0f, -1.0f, 5.0f},
                              {30.0f, 0.0f, 1.0f, 9.5f}};
    for (const auto& d : discs) {
        a->paint_disc(d[0], d[1], d[2], d[3]);
        b->paint_disc_scalar(d[0], d[1], d[2], d[3]);
    }
    EXPECT_EQ(a.bytes(), b.bytes());
}

TEST(FieldGridRefresh, LanesGiveReferenceBytes) {
    GridBox a(256, 128, 3), b(256, 128, 3);
    a.randomise(21);
    b.randomise(21);
    std::vector<float> pos;
    int32_t s = 99;
    for (int i = 0; i < 22; ++i) {
        pos.push_back(lcg31_next_range(s, -300, 300));
        pos.push_back(lcg31_next_range(s, -150, 150));
    }
    // Both grids start from the same bytes and get the same positions and time; just the last
    // argument differs, choosing lanes or the scalar path.
    field_grid_refresh(*a.g, pos.data(), 22, 0.8f, 12345, true);
    field_grid_refresh(*b.g, pos.data(), 22, 0.8f, 12345, false);
    EXPECT_EQ(a.bytes(), b.bytes());
    EXPECT_EQ(a->last_update, 12345);
    EXPECT_EQ(*a->min_layer_cell(3, 0, 0) <= *a->max_layer_cell(3, 0, 0), true);
}

TEST(FieldGridRefresh, ShortGridGetsNoVerticalBlur) {
    GridBox g(32, 8, 1), expect(32, 8, 1);
    g.randomise(4);
    expect.randomise(4);
    const float pos[4] = {0.0f, 0.0f, 4.0f, 2.0f};
    field_grid_refresh(*g.g, pos, 2, -1.0f, 7);
    expect->decay();
    // The zeros are written after the decay, as in the refresh. In the other order the default
    // decay would lift them toward 127 and the bytes would differ.
    expect->cells()[16 + 4 * 32] = 0;
    expect->cells()[18 + 5 * 32] = 0;
    EXPECT_EQ(std::memcmp(g->cells(), expect->cells(), 32 * 8), 0);
    // Level-1 cell (8, 2) covers columns 16 and 17 of rows 4 and 5, so it is 0 only if the pyramid
    // is rebuilt after the stamps.
    EXPECT_EQ(*g->min_layer_cell(1, 8, 2), 0);
}

TEST(FieldGridQueries, RayWalk) {
    GridBox g(16, 16, 1);  // one world unit per cell
    g->fill(200);
    for (int x = 0; x < 16; ++x) g->cells()[x + 8 * 16] = 10;
    const float along_x[4] = {-7.5f, 0.25f, 5.0f, 0.25f};
    // The walk starts in the middle of column 0, so that cell counts for half its length. Columns
    // 1 to 14 count in full, giving 5 + 140 = 145, and column 15 is left out.
    EXPECT_FLOAT_EQ(g->ray_sum(along_x), 0.5f * 10 + 14 * 10);  // the step out of the grid is not added
    for (int z = 0; z < 16; ++z) g->cells()[3 + z * 16] = 20;
    const float along_z[4] = {-4.5f, 7.5f, -4.5f, -20.0f};      // column 3, walking toward -z from row 15
    EXPECT_FLOAT_EQ(g->ray_sum(along_z), 0.5f * 20 + 14 * 20);
    const float outside[4] = {-9.0f, 0.0f, 0.0f, 0.0f};
    const float zero_len[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float far_away[4] = {1e30f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(g->ray_sum(outside), 0.0f);
    EXPECT_EQ(g->ray_sum(zero_len), 0.0f);
    EXPECT_EQ(g->ray_sum(far_away), 0.0f);
    GridBox flat(16, 16, 0);
    // A grid without pyramid levels answers 0, although its cells hold 127 and the same ray
    // crosses it.
    EXPECT_EQ(flat->ray_sum(along_x), 0.0f);
}

TEST(FieldGridQueries, SectorAverageWrapMirrorAndScore) {
    GridBox g(64, 64, 1);
    int32_t seed = 3;
    for (int i = 0; i < 64 * 64; ++i) g->cells()[i] = static_cast<uint8_t>(lcg31_next_below(seed, 256));
    const float origin[2] = {1.5f, -2.0f}, heading[2] = {1.0f, 0.0f};
    // 350 and -10 name the same direction, and both sectors run through 0 to 10. Swapping the ends
    // selects the remaining 340 degrees, so the order of the two angles matters.
    EXPECT_EQ(g->sector_average(origin, heading, false, 350, 10), g->sector_average(origin, heading, false, -10, 10));
    EXPECT_NE(g->sector_average(origin, heading, false, 350, 10), g->sector_average(origin, heading, false, 10, 350));
    // Mirroring about the heading (x axis) equals the unmirrored sector on the grid reflected in z.
    GridBox r(64, 64, 1);
    // Row z takes row 63 - z, which reflects the grid about its centre line; the origin's z
    // changes sign to match.
    for (int z = 0; z < 64; ++z) std::memcpy(&r->cells()[z * 64], &g->cells()[(63 - z) * 64], 64);
    const float origin_r[2] = {1.5f, 2.0f};
    EXPECT_NEAR(g->sector_average(origin, heading, true, 20, 40), r->sector_average(origin_r, heading, false, 20, 40), 2);
    // Position score: rows of one column, skipping unused entries, weighted by kind.
    auto table = std::make_unique<SectorTable>();
    std::memset(table.get(), 0, sizeof(SectorTable));
    // A start of exactly -1 marks an unused entry. Other negative starts are valid angles, such as
    // the -30 below, whereas the entry {-1, 0} is skipped.
    for (auto& e : table->entries[1]) e.start = -1;
    table->row_count[1] = 3;
    // Entries are stored by row with 36 columns each, so column 5 of row 1 is at 36 + 5. Weights
    // use the same layout with the kind as the row.
    table->entries[1][0 * 36 + 5] = {-30, 30, {}};
    table->entries[1][1 * 36 + 5] = {-1, 0, {}};
    table->entries[1][2 * 36 + 5] = {60, 90, {}};
    table->weights[7 * 36 + 5] = 0.5f;
    int32_t out = -1;
    g->score_positions(origin, heading, false, 5, *table, 7, true, &out);
    // Each weighted average is truncated before it is added. Two sectors averaging 101 at weight
    // 0.5 would score 50 + 50 = 100, not 101.
    const int32_t want = static_cast<int32_t>(static_cast<float>(g->sector_average(origin, heading, false, -30, 30)) * 0.5f) +
                         static_cast<int32_t>(static_cast<float>(g->sector_average(origin, heading, false, 60, 90)) * 0.5f);
    EXPECT_EQ(out, want);
    EXPECT_GT(out, 0);
    for (auto [column, kind, second] : {std::tuple{5, 7, false}, {36, 7, true}, {-1, 7, true}, {5, 250, true}}) {
        // Starting from -1 shows that the call really stores 0 for these inputs and does not just
        // return early.
        out = -1;
        g->score_positions(origin, heading, false, column, *table, static_cast<uint8_t>(kind), second, &out);
        EXPECT_EQ(out, 0) << column << " " << kind;
    }
    table->row_count[1] = 100000;  // a damaged count reads only the table's rows
    g->score_positions(origin, heading, false, 5, *table, 7, true, &out);
    EXPECT_EQ(out, want);
}

// The range ends are stored as unit vectors made from degrees. The remaining fields start at zero,
// so the option word is off unless a test sets it.
DirectionRequest request_between(float deg_a, float deg_b) {
    DirectionRequest r{};
    r.sector_range_a[0] = std::cos(deg_a * 3.14159265f / 180.0f);
    r.sector_range_a[1] = std::sin(deg_a * 3.14159265f / 180.0f);
    r.sector_range_b[0] = std::cos(deg_b * 3.14159265f / 180.0f);
    r.sector_range_b[1] = std::sin(deg_b * 3.14159265f / 180.0f);
    return r;
}

float chosen_angle(const DirectionRequest& r) { return std::atan2(r.direction[1], r.direction[0]) * 180.0f / 3.14159265f; }

TEST(FieldGridChoosers, AngleRange) {
    const float heading[2] = {1.0f, 0.0f};
    struct Case { float a, b, lo, hi; };
    // The range is the shorter arc between the two vectors, whichever comes first. 170 and -170
    // give 170..190, so the upper end may pass 180 and lo stays below hi.
    for (const Case& c : {Case{170, -170, 170, 190}, Case{30, -30, -30, 30}, Case{-90, 10, -90, 10}}) {
        float lo = 0, hi = 0;
        sector_angle_range(request_between(c.a, c.b), heading, &lo, &hi);
        EXPECT_NEAR(lo, c.lo, 1e-3) << c.a;
        EXPECT_NEAR(hi, c.hi, 1e-3) << c.a;
    }
}

TEST(FieldGridChoosers, UniformByDistanceAndGap) {
    const float heading[2] = {1.0f, 0.0f};
    const uint8_t info[4] = {0, 0, 0, 0};
    DirectionRequest r = request_between(-40, 40);
    int32_t state = 1234;
    pick_direction_uniform(nullptr, &r, 0, heading, nullptr, &state, info, 0);
    const int32_t s1 = lcg31_step(1234);
    // The uniform choice advances the state exactly once, and the angle is the low end plus that
    // random fraction of the 80 degree width.
    EXPECT_EQ(state, s1);
    EXPECT_EQ(r.direction_set, 1);
    EXPECT_NEAR(chosen_angle(r), -40.0f + lcg31_unit_of(s1) * 80.0f, 1e-3);

    // Nearest eligible entity inside the range; special kinds count only with the option word.
    AngleEntry entries[4] = {};
    entries[0] = {{0, 0}, 25.0f, 8.0f, 1, {}};
    entries[1] = {{0, 0}, -10.0f, 3.0f, 1, {}};
    entries[2] = {{0, 0}, 60.0f, 1.0f, 1, {}};   // outside the range
    entries[3] = {{0, 0}, 5.0f, 0.5f, 13, {}};   // special
    AngleEntryList list{entries, 4};
    r = request_between(-40, 40);
    state = 77;
    pick_direction_by_distance(nullptr, &r, 0, heading, &list, &state, info, 0);
    // The state steps each time a closer entity is found: distance 8 first, then 3. The order of
    // the entries therefore affects the random result. The jitter spans 5 degrees to either side
    // of the entity.
    EXPECT_EQ(state, lcg31_step(lcg31_step(77)));  // two improvements
    EXPECT_NEAR(chosen_angle(r), -10.0f + lcg31_unit_of(state) * 10.0f - 5.0f, 1e-3);
    r = request_between(-40, 40);
    r.code = 1;
    state = 77;
    pick_direction_by_distance(nullptr, &r, 0, heading, &list, &state, info, 0);
    EXPECT_NEAR(chosen_angle(r), 5.0f + lcg31_unit_of(state) * 10.0f - 5.0f, 1e-3);
    // With these bytes the farthest eligible entity wins: 25 degrees at distance 8, not -10
    // degrees at distance 3. The jitter reaches 30 at most, so the limit of 40 does not come into
    // play.
    const uint8_t far_info[4] = {0, 3, 0, 1};
    r = request_between(-40, 40);
    state = 77;
    pick_direction_by_distance(nullptr, &r, 0, heading, &list, &state, far_info, 0);
    EXPECT_NEAR(chosen_angle(r), std::min(25.0f + lcg31_unit_of(state) * 10.0f - 5.0f, 40.0f), 1e-3);

    // Gap: midpoints of neighbours after sorting by angle; one entity falls back to uniform.
    AngleEntry gap[3] = {};
    gap[0] = {{0, 0}, 30.0f, 1.0f, 1, {}};
    gap[1] = {{0, 0}, -30.0f, 1.0f, 1, {}};
    gap[2] = {{0, 0}, 10.0f, 1.0f, 1, {}};
    AngleEntryList gl{gap, 3};
    r = request_between(-40, 40);
    state = 5;
    pick_direction_in_gap(nullptr, &r, 0, heading, &gl, &state, info, 0);
    // The chooser reorders the caller's own array, so code that relies on the original entry order
    // must not reuse the list afterwards.
    EXPECT_EQ(gap[0].angle, -30.0f);  // sorted in place
    const float mids[3] = {-10.0f, 20.0f, 0.0f};  // (-30+10)/2, (10+30)/2, (30-30)/2
    // The first random step picks the gap and the second sets the jitter. The last midpoint pairs
    // the largest angle with the smallest, so three entities give three choices.
    const int32_t k = lcg31_step(5) % 3;
    EXPECT_EQ(state, lcg31_step(lcg31_step(5)));
    EXPECT_NEAR(chosen_angle(r), mids[k] + lcg31_unit_of(state) * 10.0f - 5.0f, 1e-3);
    AngleEntryList one{gap, 1};
    DirectionRequest u = request_between(-40, 40);
    r = u;
    // Equal starting states let the two calls be compared exactly: the fallback must use the same
    // number of random steps and produce the same direction.
    int32_t s_a = 5, s_b = 5;
    pick_direction_in_gap(nullptr, &r, 0, heading, &one, &s_a, info, 0);
    pick_direction_uniform(nullptr, &u, 0, heading, nullptr, &s_b, info, 0);
    EXPECT_EQ(s_a, s_b);
    EXPECT_EQ(r.direction[0], u.direction[0]);
    EXPECT_EQ(r.direction[1], u.direction[1]);
}

}  // namespace
