// Scripts load a choice configuration, turn scored cells into a choice list and draw from it.
#include <gtest/gtest.h>

#include "game/ai/field/cell_scores.h"
#include "script/hosting/component_table_script.h"
#include "script/modules/quantized_grid.h"
#include "script/modules/script_modules.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_choice_config_class;
extern LuaBoundClass g_component728_class;
extern LuaBoundClass g_choice_list_class;

namespace {

class CellScoresScript : public ScriptFixture {
protected:
    Component728 scored{};  // pushed by reference: outlives the script state
    void load_config(const std::string& band_widths = "{[BandCode.band_0] = 1, [BandCode.band_1] = 2, "
                                                      "[BandCode.band_2] = 3, [BandCode.band_3] = 4}",
                     const std::string& area_list = "{AreaCode.area_5, AreaCode.area_2}") {
        run(R"(
            areas = {}
            for a = 0, 8 do areas[AreaCode["area_" .. a]] = {from = a, to = a + 0.5} end
            config = ChoiceConfig()
            config:load(areas, {[VariantCode.variant_0] = )" + band_widths + R"(,
                                [VariantCode.variant_1] = {[BandCode.band_0] = 0, [BandCode.band_1] = 0,
                                                           [BandCode.band_2] = 0, [BandCode.band_3] = 0}},
                        {area_list = )" + area_list + R"(, band_list = {BandCode.band_3, BandCode.band_1},
                         style_values = {0, 0, 0, 0, 1}})
        )");
    }
};

TEST_F(CellScoresScript, LoadLaysBandsEndToEndAndChecksItsLists) {
    load_config();
    lua_getglobal(L, "config");
    const auto* c = static_cast<const ChoiceConfig*>(LuaBinding::to_native(L, &g_choice_config_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    const float want[4][2] = {{0, 1}, {1, 3}, {3, 6}, {6, 10}};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(c->band_intervals[0][b][0], want[b][0]);
        EXPECT_EQ(c->band_intervals[0][b][1], want[b][1]);
    }
    EXPECT_EQ(c->area_ranges[7][1], 7.5f);
    EXPECT_EQ(c->area_list[0], 5);
    EXPECT_EQ(c->band_list[0], 3);
    EXPECT_EQ(c->style_values[4], 1.0f);

    EXPECT_NE(run_error("config:load(areas, {}, {})"), "");  // a missing band sub-table
    EXPECT_NE(run_error(R"(config:load(areas, {[VariantCode.variant_0] = {}, [VariantCode.variant_1] = {}}, {}))"), "");
    EXPECT_NE(run_error(R"(
        local bands = {}
        for v = 0, 1 do
            bands[VariantCode["variant_" .. v]] = {}
            for b = 0, 3 do bands[VariantCode["variant_" .. v]][BandCode["band_" .. b]] = 1 end
        end
        config:load(areas, bands, {area_list = {0, 0, 0, 0, 0, 0, 0, 0, 0}, band_list = {}, style_values = {}})
    )"), "");
    EXPECT_EQ(c->area_list[0], 5);  // a failed load stores nothing
}

TEST_F(CellScoresScript, ScoredCellsBecomeAChoiceAndAPick) {
    load_config();
    run(R"(
        t = Component728()
        t.columns = 2
        t.area_weight_5 = 2
        t.band_weight_3 = 3
        t.style_weight_3_4 = 1
        cells = 0
        for i, cell in t:entries() do cells = cells + 1 end
        g = Lcg31(7)
        empty = t:build_choices(config, g)
        empty_pick = empty:pick(g)
    )");
    EXPECT_EQ(number("cells"), 36);
    EXPECT_EQ(number("empty.count"), 0);
    EXPECT_TRUE(truth("empty_pick == nil"));
    // Mark cell 0 valid through the copy of a table whose first cell is valid.
    scored.init();
    scored.columns = 2;
    scored.cells[0].valid = 1;
    scored.cells[0].score = 17;
    scored.area_weights[5] = 2.0f;
    scored.band_weights[3] = 3.0f;
    scored.style_weights[3][0] = 1.0f;  // style 4 of band 3
    g_component728_class.descriptor.push(L, &g_component728_class.descriptor, &scored);
    lua_setglobal(L, "scored");
    run(R"(
        t:assign(scored)
        list = t:build_choices(config, g)
        choice = list:pick(g)
    )");
    EXPECT_EQ(number("t:score_at(0)"), 17);
    EXPECT_EQ(number("list.count"), 1);
    EXPECT_EQ(text("choice.area"), text("AreaCode.area_5"));
    EXPECT_EQ(text("choice.band"), text("BandCode.band_3"));
    EXPECT_EQ(text("choice.style"), text("StyleCode.style_4"));
    EXPECT_EQ(number("choice.weight"), 6);
    EXPECT_NE(run_error("t:score_at(36)"), "");
    run("t:clear_scores()");
    EXPECT_FALSE(truth("t:score_at(0) ~= 0"));
    EXPECT_EQ(number("t:instance_size()"), 728);
    EXPECT_EQ(number("list:instance_size()"), 448);
    EXPECT_EQ(number("config:instance_size()"), 296);
}

// The grid maps x to columns and y + 60 to rows, one unit a cell; cell (2, 65) holds 4, all
// others 0. Area 1 spans rows 65..66 (or 54..55 mirrored), band 0 of variant 0 columns 2..3 at
// scale 1: a mean of 1 over the four cells, or 0.5 when each cell is capped at 2.
TEST_F(CellScoresScript, AccumulateAddsTheCappedGridMeanAndMirrorsByEntity) {
    load_config("{[BandCode.band_0] = 1, [BandCode.band_1] = 2, [BandCode.band_2] = 3, [BandCode.band_3] = 4}");
    run("areas[AreaCode.area_1] = {from = 5, to = 6}; config:load(areas, {"
        "[VariantCode.variant_0] = {[BandCode.band_0] = 3, [BandCode.band_1] = 1, [BandCode.band_2] = 1, [BandCode.band_3] = 1},"
        "[VariantCode.variant_1] = {[BandCode.band_0] = 0, [BandCode.band_1] = 0, [BandCode.band_2] = 0, [BandCode.band_3] = 0}},"
        "{area_list = {}, band_list = {}, style_values = {}})");
    // Band 0 now covers 0..3 along x: columns 0..3, so the rectangle holds eight cells.
    QuantizedGrid grid;
    grid.construct();
    grid.area = GridArea{0.0f, -60.0f, 20.0f, 60.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_TRUE(grid.accumulate({2.5f, 5.5f}, 4.0f));
    float v = 0.0f;
    ASSERT_TRUE(grid.cell_value({2.5f, 5.5f}, &v));
    ASSERT_EQ(v, 4.0f);
    ComponentTable* entities = ComponentTable::create(4, 4, 8);
    ASSERT_NE(entities, nullptr);
    static_cast<uint8_t*>(entities->insert(3))[1] = 1;  // entity 3: not mirrored
    static_cast<uint8_t*>(entities->insert(5))[1] = 0;  // entity 5: mirrored
    g_quantized_grid_class.descriptor.push(L, &g_quantized_grid_class.descriptor, &grid);
    lua_setglobal(L, "grid");
    LuaBinding::push_object(L, &g_component_table_class.descriptor, entities);
    lua_setglobal(L, "entities");

    ChoiceList list;
    list.init();
    list.append(Choice{1, 0, 0, {}, 1.0f});
    list.append(Choice{1, 1, 0, {}, 1.0f});  // band 1 covers columns 3..4: nothing there
    list.append(Choice{9, 0, 0, {}, 1.0f});  // an area code out of range adds nothing
    g_choice_list_class.descriptor.push(L, &g_choice_list_class.descriptor, &list);
    lua_setglobal(L, "list");
    // Mean 4 / 8 = 0.5, times 1 / 8 (cap 8) times factor 16: + 1.
    run("list:accumulate(config, grid, entities, VariantCode.variant_0, 1, 3, 16, 8)");
    EXPECT_EQ(list.entries[0].weight, 2.0f);
    EXPECT_EQ(list.entries[1].weight, 1.0f);
    EXPECT_EQ(list.entries[2].weight, 1.0f);
    // Capped at 2: mean 2 / 8 = 0.25, times 1 / 2 times 16: + 2. No entity: no mirror.
    run("list:accumulate(config, grid, entities, VariantCode.variant_0, 1, nil, 16, 2)");
    EXPECT_EQ(list.entries[0].weight, 4.0f);
    // Mirrored onto rows 54..55 (empty), and scale 0 squeezes the band onto column 0: nothing.
    run("list:accumulate(config, grid, entities, VariantCode.variant_0, 1, 5, 16, 8)");
    run("list:accumulate(config, grid, entities, VariantCode.variant_0, 0, 3, 16, 8)");
    EXPECT_EQ(list.entries[0].weight, 4.0f);
    EXPECT_NE(run_error("list:accumulate(config, grid, entities, 2, 1, 3, 16, 8)"), "");
    EXPECT_NE(run_error("list:accumulate(config, config, entities, 0, 1, 3, 16, 8)"), "");
    ScriptState::close(L);  // the values above are pushed by reference
    L = nullptr;
    ComponentTable::destroy(entities);
}

}  // namespace
