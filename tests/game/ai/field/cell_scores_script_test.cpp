// Scripts load a choice configuration, turn scored cells into a choice list and draw from it.
#include <gtest/gtest.h>

#include "game/ai/field/cell_scores.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_choice_config_class;
extern LuaBoundClass g_component728_class;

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

}  // namespace
