// The label grid and the text tile grid from scripts: loading with specials, row and column moves,
// paging of the first row, the scroll bar range, pointer reports and the visible tiles.
#include <gtest/gtest.h>

#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/label_grid.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_scroll_bar.h"

namespace {

class LabelGridTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        const std::string table = text_table_file(
            {{kGridSpecialKeyA, "More"}, {kGridSpecialKeyB, "New item"}, {kGridSpecialKeyC, "Random"}});
        ASSERT_TRUE(TextTable::load_bytes(table.data(), int64_t(table.size()), false));
        run("function entries(n) local t = {} for i = 1, n do t[i] = {first_text = 'a' .. i, second_text = 'b' .. i} end"
            " return t end");
    }
    // Fills a grid of `n` entries, `c` columns and `v` visible rows under the global `name`.
    void make(const char* cls, const char* name, int n, int c, int v) {
        run(std::string(name) + " = " + cls + "(env); " + name + ":set_grid(" + std::to_string(c) + ", " +
            std::to_string(v) + "); " + name + ":load_entries(entries(" + std::to_string(n) + "))");
    }
    void TearDown() override {
        WidgetFixture::TearDown();
        TextTable::unload();
    }
    FakeTextures textures_;
};

TEST_F(LabelGridTest, RowAndColumnMovesFollowTheGridWrapRules) {
    make("UiLabelGrid", "g", 10, 4, 3);
    struct Case {
        const char* move;
        int from, delta, to;
    } cases[] = {
        {"move_rows", 5, 1, 9},     // target 9 is the last entry
        {"move_rows", 9, 1, 1},     // from the last row: same column, top row
        {"move_rows", 7, 1, 9},     // past the end, not in the last row: the last entry
        {"move_rows", 4, 2, 8},     // two rows past the end: the last row's entry in that column
        {"move_rows", 6, 2, 9},     // ... clamped to the last entry
        {"move_rows", 1, -1, 9},    // above the top: the last row, clamped to the entries
        {"move_rows", 2, -1, 9},    // column 2 of the last row does not exist: the last entry
        {"move_columns", 9, 1, 0},  // wraps forward
        {"move_columns", 0, -1, 9},
        {"move_columns", 0, -23, 7},  // several lengths back still lands inside
    };
    for (const Case& c : cases) {
        run("g.selected = " + std::to_string(c.from + 1));
        run(std::string("moved = g:") + c.move + "(" + std::to_string(c.delta) + ")");
        EXPECT_EQ(number("g.selected"), c.to + 1) << c.move << " " << c.from << " by " << c.delta;
        EXPECT_EQ(truth("moved"), c.from != c.to);
    }
}

TEST_F(LabelGridTest, SpecialsFollowTheEntriesAndEntryReadsAreChecked) {
    run("g = UiLabelGrid(env); g.add_special_b = true; g.add_special_c = true; g.special_texture = 'spark'");
    run("g:load_entries({{first_text = 'x', second_text = 'one', flag = true}, {first_text = 'y'}})");
    EXPECT_EQ(number("g:item_count()"), 4);
    EXPECT_EQ(number("g.selected"), 1);
    EXPECT_TRUE(truth("g:entry_at(1).flag and not g:entry_at(2).flag"));  // absent flag: false
    EXPECT_EQ(text("g:entry_at(2).text_b"), "");
    EXPECT_TRUE(truth("g:entry_at(3).special_b and not g:entry_at(3).special_c"));
    EXPECT_TRUE(truth("g:entry_at(4).special_c and not g:entry_at(4):is_special_a()"));
    EXPECT_EQ(text("g:entry_at(3).text_b"), "New item");
    EXPECT_EQ(text("g:entry_at(4).text_b"), "Random");
    EXPECT_EQ(textures_.live(), 2);  // one texture per special entry
    EXPECT_TRUE(truth("g:entry_at(0) == nil and g:entry_at(5) == nil"));
    EXPECT_FALSE(truth("g:is_special_selected()"));
    EXPECT_TRUE(truth("g:select_by_text('one') and not g:select_by_text('none')"));
    run("g.selected = 4");
    EXPECT_TRUE(truth("g:is_special_selected() and g:is_last_selected()"));
    run("g:clear()");
    EXPECT_EQ(textures_.live(), 0);
    EXPECT_TRUE(truth("g:selected_entry() == nil and g:selected_entry_or_none() == nil"));
    EXPECT_FALSE(truth("g:is_special_selected()"));
    // Checked reads: a text that is not a string, a missing first text, an entry that is no table.
    EXPECT_NE(run_error("g:load_entries({{first_text = 'x', second_text = 5}})").find("second_text"), std::string::npos);
    EXPECT_NE(run_error("g:load_entries({{second_text = 'x'}})").find("first_text"), std::string::npos);
    EXPECT_NE(run_error("g:load_entries({7})").find("table"), std::string::npos);
}

TEST_F(LabelGridTest, SelectionKeepsItsRowInViewAndFeedsTheScrollBar) {
    make("UiLabelGrid", "g", 10, 4, 2);
    run("bar = UiScrollBar(env); g:attach_scroll_bar(bar)");
    auto* bar = object<UiScrollBar>("bar", g_ui_scroll_bar_class);
    run("g.selected = 10");
    EXPECT_EQ(number("g.first_row"), 1);
    EXPECT_EQ(bar->steps, 1);  // 3 rows - 2 + 1 positions: one step
    EXPECT_EQ(bar->position, 1);
    run("g.selected = 5");
    EXPECT_EQ(number("g.first_row"), 1);  // row 1 is still in view
    run("g.selected = 2");
    EXPECT_EQ(number("g.first_row"), 0);
}

TEST_F(LabelGridTest, GridsWithoutColumnsOrRowsNeitherMoveNorDraw) {
    run("g = UiLabelGrid(env); g:set_grid(4, 2)");
    EXPECT_FALSE(truth("g:move_columns(1) or g:move_rows(1)"));  // empty
    make("UiLabelGrid", "g", 5, 0, 2);
    EXPECT_FALSE(truth("g:move_rows(1)"));
    EXPECT_EQ(number("g.first_row"), 0);
    auto* grid = object<UiLabelGrid>("g", g_ui_label_grid_class);
    EXPECT_EQ(grid->visible_range().end, 0);
    run("g:set_grid(3, 0); g.selected = 5");
    EXPECT_EQ(grid->visible_range().end, 0);
    EXPECT_EQ(number("g.first_row"), 0);
}

TEST_F(LabelGridTest, PointerReportsTheCellUnderIt) {
    make("UiLabelGrid", "g", 10, 4, 2);
    run("g:set_layout(0, 100, 0, 200, 0, 400, 0, 200); g.secondary_size = 100; g.row_height = 100");
    auto* grid = object<UiLabelGrid>("g", g_ui_label_grid_class);
    run("g.selected = 10");  // first row 1
    struct Case {
        float x, y;
        bool action;
        int returned;
        const char* report;  // checked on the pushed table
    } cases[] = {
        {250, 250, false, 1, "r.hover and r.index == 6 and not r.action"},  // row 0 + first row 1, column 1
        {250, 350, true, 1, "r.hover == nil and r.action"},                 // the selected entry 10
        {350, 350, false, 0, ""},                                           // past the last entry, no action
        {250, 250, true, 1, "r.hover and r.index == 6 and r.action"},
    };
    for (const Case& c : cases) {
        PointerEventState e{c.x, c.y, false, false, c.action, 0, false};
        const int top = lua_gettop(L);
        EXPECT_EQ(grid->on_pointer(L, &e), c.returned) << c.x << "," << c.y;
        if (c.returned == 1) {
            lua_setglobal(L, "r");
            EXPECT_TRUE(truth(c.report)) << c.report;
        }
        lua_settop(L, top);
    }
    // The wheel moves by pages of rows.
    run("g.selected = 2");
    PointerEventState wheel{150, 250, false, false, false, 1, false};
    EXPECT_EQ(grid->on_pointer(L, &wheel), 0);
    EXPECT_EQ(number("g.selected"), 10);  // 1 + 2 rows x 4, clamped to the last entry
}

TEST_F(LabelGridTest, TextTilesDrawTheVisibleRowsAndThePictureWhenReady) {
    make("UiTextTileGrid", "t", 7, 3, 2);
    run("t.secondary_size = 60; t.row_height = 50; t.row_spacing = 10");
    auto* grid = object<UiTextTileGrid>("t", g_ui_text_tile_grid_class);
    EXPECT_EQ(grid->visible_range().first, 0);
    EXPECT_EQ(grid->visible_range().end, 6);
    run("t.selected = 7");
    EXPECT_EQ(number("t.first_row"), 1);
    EXPECT_EQ(grid->visible_range().first, 3);
    EXPECT_EQ(grid->visible_range().end, 7);
    std::vector<std::pair<float, float>> pens;
    grid->for_each_visible(5, 7, 70, 60, [&](int32_t, float x, float y) { pens.push_back({x, y}); });
    const std::vector<std::pair<float, float>> expected = {{5, 7}, {75, 7}, {145, 7}, {5, 67}};
    EXPECT_EQ(pens, expected);
    run("t.selected = 0");
    EXPECT_EQ(grid->visible_range().end, 0);
    ScissorStack scissor;
    grid->invalidate();
    grid->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(grid->draw_list->element_count(), 0);  // no selection: not even the boxes

    // The special tile: keyed text, a picture that is drawn once it has loaded.
    run("t.add_special_tile = true; t.special_picture = 'pic'; t:load_entries({{second_text = 'one'}})");
    EXPECT_EQ(number("t:item_count()"), 2);
    EXPECT_TRUE(truth("t:entry_at(2).special_a and t:entry_at(2):is_special_a() and t:entry_at(1).text == 'one'"));
    EXPECT_EQ(text("t:entry_at(2).text"), "More");
    grid->draw_content(&context_, &scissor, nullptr);
    const int32_t without_picture = grid->draw_list->element_count();
    EXPECT_GT(without_picture, 0);
    EXPECT_FALSE(grid->is_cache_valid());  // the loading picture keeps the geometry open
    textures_.make_ready();
    grid->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(grid->draw_list->element_count(), without_picture + 1);
    EXPECT_TRUE(grid->is_cache_valid());
    run("t.selected = 2");
    EXPECT_TRUE(truth("t:is_special_selected() and t:current_entry().special_a"));
    run("t:clear()");
    EXPECT_EQ(textures_.live(), 0);
    EXPECT_TRUE(truth("t:selected_entry_or_none() == nil and not t:is_special_selected()"));
}

}  // namespace
