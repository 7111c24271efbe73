// The paged tile grid: cursor moves across pages, paging with and without wrap, selection by
// index, the cells drawn, pointer reports and the textures given back.
#include <gtest/gtest.h>

#include "tests/ui/widgets/counting_textures.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_tile_grid.h"

namespace {

class TileGridTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        run("g = UiTileGrid(env); g.cell_width = 100; g.cell_height = 50; g.column_gap = 10; g.row_gap = 5");
        run("function fill(n) g:clear_items() for i = 1, n do g:add_item('t' .. i) end end");
        grid_ = object<UiTileGrid>("g", g_ui_tile_grid_class);
    }
    // Runs a script move from the 1-based tile `from` and answers the selected tile after it.
    int after(int from, const std::string& move) {
        run("g.selected = " + std::to_string(from) + "; g:" + move);
        return static_cast<int>(number("g.selected"));
    }
    CountingTextures textures_;
    UiTileGrid* grid_ = nullptr;
};

TEST_F(TileGridTest, MovesCrossPagesAndWrap) {
    run("fill(10)");  // 3 x 3: pages at rows 0 and 3 (tile 10 alone on the second)
    EXPECT_EQ(grid_->last_page_start(), 3);
    struct Case {
        int from;
        const char* move;
        int to;
    } cases[] = {
        {9, "move_columns(1)", 10},  // forward from tile 8 (0-based): page 2, tile 9
        {10, "move_columns(1)", 1},  // forward again wraps to the first page
        {1, "move_columns(-1)", 10}, // back from the first tile: the last page's last tile
        {10, "move_columns(-1)", 9},
        {8, "move_rows(1)", 10},     // bottom row, middle column: page 2 top row, clamped to its tile
        {10, "move_rows(1)", 1},     // bottom row of the last page: first page, same column
        {2, "move_rows(-1)", 10},    // top row of the first page: the last page, clamped
        {5, "move_rows(-1)", 2},
        {2, "move_rows(1)", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(after(c.from, c.move), c.to) << c.from << " " << c.move;
    // With 3 pages the top row of page 2 goes up to page 1's bottom row.
    run("fill(25)");
    EXPECT_EQ(after(11, "move_rows(-1)"), 8);
}

TEST_F(TileGridTest, PagingWithAndWithoutWrap) {
    run("fill(10); g.selected = 10");
    EXPECT_TRUE(truth("g.can_page_back and not g.can_page_forward"));
    EXPECT_FALSE(truth("g:page_forward()"));
    EXPECT_TRUE(truth("g:page_forward_wrap()"));
    EXPECT_EQ(number("g.selected"), 1);  // cursor 0 keeps its place on the page
    run("g.selected = 6");
    EXPECT_TRUE(truth("g:page_back_wrap()"));
    EXPECT_EQ(number("g.selected"), 10);  // cursor 5 clamped to the last page's only tile
    EXPECT_TRUE(truth("g:page_back() and not g:page_back()"));
    // Fewer tiles beyond the page: refresh brings the cursor back to the last page's last tile.
    run("fill(20); g.selected = 20; fill(4); g:refresh_selection()");
    EXPECT_EQ(number("g.selected"), 4);
    run("g:clear_items(); g:refresh_selection()");
    EXPECT_EQ(number("g.selected"), 0);  // nothing selected
    EXPECT_FALSE(truth("g:move_columns(1) or g:move_rows(1) or g:page_forward_wrap()"));
    // A page of no columns or rows moves and draws nothing.
    run("fill(4); g.columns = 0; g.selected = 2");
    EXPECT_FALSE(truth("g:move_columns(1) or g:move_rows(1) or g:page_forward()"));
    ScissorStack scissor;
    grid_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(grid_->draw_list->element_count(), 0);
}

TEST_F(TileGridTest, DrawsTheCellsOfThePageWithTheCursorIcon) {
    run("fill(5); g.columns = 2; g.rows = 2; g:set_layout(0, 20, 0, 30, 0, 0, 0, 0)");
    run("g:set_frame_textures('h1', 'h2', 'h3', 'h4', 'n1', 'n2', 'n3', 'n4'); g.selected = 2");
    EXPECT_EQ(grid_->width(), 210.0f);
    EXPECT_EQ(grid_->height(), 105.0f);
    ScissorStack scissor;
    grid_->draw_content(&context_, &scissor, nullptr);
    // Four cells of five quads and the cursor's input icon.
    const int32_t with_icon = grid_->draw_list->element_count();
    EXPECT_GE(with_icon, 4 * 5);
    // The tile image of cell 3 (second row, first column) is inset by the 10-pixel border.
    const ElementBox image = element_box(*grid_->draw_list, 2 * 5 + (with_icon - 20) + 2);
    EXPECT_EQ(image.x0, 30.0f);
    EXPECT_EQ(image.y0, 30.0f + 55.0f + 10.0f);
    EXPECT_EQ(image.x1 - image.x0, 80.0f);
    run("g:set_marked(2)");  // the marked tile's cursor cell shows no icon
    grid_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(grid_->draw_list->element_count(), 20);
    // Replaced frame layers and owned tiles are given back once.
    run("g:set_frame_textures('a', 'b', 'c', 'd', 'e', 'f', 'g', 'h')");
    EXPECT_EQ(textures_.live(), 5 + 8);
    run("g:dispose()");
    EXPECT_EQ(textures_.live(), 0);
    EXPECT_EQ(textures_.over_released, 0);
    // Without a resource service nothing gets a texture, and the cells still draw.
    env_.set(kEnvTextureService, nullptr);
    run("h = UiTileGrid(env); h:set_frame_textures('a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'); h:add_item('x'); h.selected = 1");
    auto* bare = object<UiTileGrid>("h", g_ui_tile_grid_class);
    EXPECT_EQ(bare->tiles[0].handle, nullptr);
    EXPECT_EQ(bare->highlight_frame.layers[0], nullptr);
    bare->draw_content(&context_, &scissor, nullptr);
    EXPECT_GE(bare->draw_list->element_count(), 5);
}

TEST_F(TileGridTest, PointerReportsTilesAndPagesWithTheWheel) {
    run("fill(10); g:set_layout(0, 0, 0, 0, 0, 0, 0, 0); g.selected = 1");
    auto report = [&](float x, float y, bool press, int32_t wheel) {
        PointerEventState e{x, y, false, false, press, wheel, false};
        const int32_t handled = grid_->on_pointer(L, &e);
        if (handled) lua_setglobal(L, "r");
        return handled;
    };
    EXPECT_EQ(report(150, 20, false, 0), 1);  // over tile 1 (0-based), not pressed: hover only
    EXPECT_TRUE(truth("r.hover and r.index == 2 and not r.action"));
    EXPECT_EQ(number("g.selected"), 1);  // the cursor stays
    EXPECT_EQ(report(50, 20, false, 0), 0);  // the cursor cell itself, not pressed
    EXPECT_EQ(report(270, 120, true, 0), 1);  // third row, third column: tile 8, pressed
    EXPECT_TRUE(truth("r.hover and r.index == 9 and r.action"));
    EXPECT_EQ(number("g.selected"), 9);
    EXPECT_EQ(report(50, 20, false, 1), 1);  // the wheel pages forward, wrapping
    EXPECT_TRUE(truth("r.hover and r.index == 10 and r.action"));
    EXPECT_EQ(report(150, 20, true, 0), 0);  // past the last page's only tile
    EXPECT_EQ(report(900, 20, true, 0), 0);  // outside the node
}

}  // namespace
