// The span tile grid: fixed lists, covering, navigation with and without wrap, focus entering
// from another grid, pointer reports, and the tile frame drawn in the variant's colours.
#include <gtest/gtest.h>

#include "online/player_service.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/ui_span_tile_grid.h"

namespace {

// The smallest u of an element's vertices: the left edge of the sprite it shows.
float element_box_u(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    float u = e.vertices[0].u;
    for (int32_t k = 1; k < e.vertex_count; ++k) u = std::min(u, e.vertices[k].u);
    return u;
}

class SpanTileGridTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        run("g = UiSpanTileGrid(env)");
        run("function tile(r, c, rs, cs) local t = g:add_tile(); t:set_cell(r, c, rs, cs); return t end");
        grid_ = object<UiSpanTileGrid>("g", g_ui_span_tile_grid_class);
    }
    // Rows and columns 1-based, as scripts see them:
    //   row 1: A A B     row 3: . F .     row 5: J . K
    //   row 2: C D E     row 4: G H .
    void build_layout() {
        run("A = tile(1,1,1,2); B = tile(1,3,1,1); C = tile(2,1,1,1); D = tile(2,2,1,1); E = tile(2,3,1,1)");
        run("F = tile(3,2,1,1); G = tile(4,1,1,1); H = tile(4,2,1,1); J = tile(5,1,1,1); K = tile(5,3,1,1)");
    }
    UiSpanTileGrid* grid_ = nullptr;
};

TEST_F(SpanTileGridTest, ListsHoldSixteenAndCoverBySpans) {
    EXPECT_EQ(number("g.column_width"), 280.0);
    EXPECT_EQ(number("g.row_height"), 50.0);
    EXPECT_EQ(number("g.column_gap"), 10.0);
    EXPECT_EQ(grid_->width(), 0.0f);  // no tiles: 0 x 0
    EXPECT_EQ(grid_->height(), 0.0f);
    run("seen = {}; g.on_new_tile = function(t) seen[#seen + 1] = t end");
    run("n = g:add_tile()");
    EXPECT_EQ(number("n.row_span"), -1);  // a new tile covers nothing
    EXPECT_EQ(grid_->find_tile(0, 0), nullptr);
    run("n:set_cell(1, 1, 2, 3)");
    EXPECT_EQ(grid_->find_tile(1, 2), &grid_->tiles[0]);
    EXPECT_EQ(grid_->find_tile(2, 0), nullptr);
    EXPECT_EQ(grid_->find_tile(0, 3), nullptr);
    EXPECT_EQ(grid_->rows(), 2);
    EXPECT_EQ(grid_->columns(), 3);
    EXPECT_EQ(grid_->width(), 3 * 280.0f + 2 * 10.0f);
    run("n:set_cell(1, 1, -1, -1)");  // negative spans cover nothing
    EXPECT_EQ(grid_->find_tile(0, 0), nullptr);
    run("for i = 2, 17 do last = g:add_tile() end; for i = 1, 17 do lastb = g:add_back_tile() end");
    EXPECT_EQ(grid_->tile_count, 16);
    EXPECT_EQ(grid_->back_tile_count, 16);
    EXPECT_TRUE(truth("last == nil and lastb == nil and #seen == 16"));  // back tiles call nothing
    EXPECT_TRUE(truth("g:tile_at(0) == nil and g:tile_at(17) == nil and g:tile_at(16) ~= nil"));
    run("seen = {}; g:announce_tiles()");
    EXPECT_EQ(number("#seen"), 16);
    run("g.on_new_tile = 5");
    EXPECT_NE(run_error("g:announce_tiles()").find("function"), std::string::npos);
    run("g.on_new_tile = nil; g:clear_back_tiles()");
    EXPECT_EQ(grid_->back_tile_count, 0);
}

TEST_F(SpanTileGridTest, NavigationTable) {
    build_layout();
    run("D.blocked = true");
    struct Case {
        int r, c;  // start, 1-based
        const char* move;
        bool moved;
        int to_r, to_c;
    } cases[] = {
        {1, 1, "true, false, false, false, false, false", false, 1, 1},  // left at column 1, no wrap
        {1, 1, "false, true, false, false, false, false", true, 1, 3},   // a two-column tile skipped whole
        {1, 3, "false, true, false, false, false, false", false, 1, 3},  // last column, no wrap
        {1, 3, "false, true, false, false, true, false", true, 1, 1},    // wraps to A
        {2, 1, "false, true, false, false, false, false", true, 2, 3},   // blocked D skipped
        {3, 2, "true, false, false, true, false, false", true, 4, 1},    // left+down searches column 1
        {4, 2, "false, false, false, true, false, false", true, 5, 3},   // empty cell: scan from H's column
        {5, 3, "false, false, false, true, false, true", true, 1, 3},    // down wraps to the top row
        {2, 3, "false, false, true, false, false, false", true, 1, 3},
    };
    for (const Case& c : cases) {
        grid_->selected_row = c.r - 1;
        grid_->selected_column = c.c - 1;
        const std::string label = std::to_string(c.r) + "," + std::to_string(c.c) + " " + c.move;
        EXPECT_EQ(truth(std::string("g:move(") + c.move + ")"), c.moved) << label;
        EXPECT_EQ(grid_->selected_row, c.to_r - 1) << label;
        EXPECT_EQ(grid_->selected_column, c.to_c - 1) << label;
    }
    // A cell no tile covers can be selected; selecting the same tile again is refused.
    EXPECT_TRUE(truth("g:select(6, 6)"));
    EXPECT_TRUE(truth("g:selected_tile() == nil"));
    EXPECT_TRUE(truth("select(2, g:get_selection()) == 6"));
    EXPECT_TRUE(truth("g:select(1, 1) and not g:select(1, 2) and g:select(1, 2, true)"));
}

TEST_F(SpanTileGridTest, EnsureSelectionAndFocusFromAnotherGrid) {
    run("X = tile(1,1,1,1); X.navigable = false; Y = tile(1,2,1,1); Z = tile(2,2,1,1)");
    run("g:ensure_selection()");  // (1,1) not navigable: the search moves right
    EXPECT_EQ(grid_->selected_row, 0);
    EXPECT_EQ(grid_->selected_column, 1);
    run("o = UiSpanTileGrid(env); o:select(2, 1, true)");  // forced: o has no tiles
    run("g:enter_from(o, true, false)");  // without apply nothing happens
    EXPECT_EQ(grid_->selected_row, 0);
    run("g:enter_from(o, true, true)");  // from the right: the last column, the other's row
    EXPECT_EQ(grid_->selected_row, 1);
    EXPECT_EQ(grid_->selected_column, 1);
    run("Z.blocked = true; g:enter_from(nil, true, true)");  // row 0, column 1 = Y
    EXPECT_EQ(grid_->selected_row, 0);
    run("Y.blocked = true; X.navigable = true; g:enter_from(o, true, true)");  // blocked: steps left
    EXPECT_EQ(grid_->selected_row, 1);
    EXPECT_EQ(grid_->selected_column, 1);  // nothing navigable left of Z in row 2: stays
    run("q = UiSpanTileGrid(env); q:ensure_selection()");
    EXPECT_TRUE(truth("select(1, q:get_selection()) == 0"));  // nothing navigable: none
}

TEST_F(SpanTileGridTest, PointerReportsChangeAndClick) {
    build_layout();
    run("g:select(1, 1)");
    struct Case {
        float x, y;
        bool click;
        const char* result;  // nil or "changed,clicked"
    } cases[] = {
        {10, 10, false, "nil"},        // still A
        {300, 10, true, "false,true"}, // column 2 is A too: a click alone
        {590, 10, false, "true,false"},
        {300, 60, false, "false,false_blocked"},
    };
    run("D.blocked = true");
    for (const Case& c : cases) {
        const std::string call = "r = g:pointer(" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                 ", false, false, " + (c.click ? "true" : "false") + ", 0, false)";
        run(call);
        const std::string want = c.result;
        if (want == "nil" || want == "false,false_blocked") {
            EXPECT_TRUE(truth("r == nil")) << call;
        } else {
            EXPECT_EQ(truth("r.selection_changed"), want.rfind("true", 0) == 0) << call;
            EXPECT_EQ(truth("r.clicked"), c.click) << call;
        }
    }
    EXPECT_EQ(grid_->selected_column, 2);  // the blocked tile did not take the selection
    // A stride not above zero hits no cell, whatever the hit test says.
    grid_->column_gap = -grid_->column_width;
    PointerEventState e{1000, 10, false, false, true, 0, false};
    grid_->min_columns = 8;
    EXPECT_EQ(grid_->on_pointer(L, &e), 0);
}

TEST_F(SpanTileGridTest, FrameFollowsVariantAndWidth) {
    PlayerService players;
    players.records.resize(1);
    players.current = 0;
    env_.set(kPlayerServiceName, &players);
    run("p = UiSpanTileGrid(env); t = p:add_tile(); t:set_cell(1, 1, 1, 1); t.label = ''");
    auto* p = object<UiSpanTileGrid>("p", g_ui_span_tile_grid_class);
    // Every frame piece 20 x 10 pixels, with a left UV that names the sprite.
    for (int32_t i = 600; i < 700; ++i)
        context_.atlas[i] = {i / 1024.0f, 0.0f, (i + 20) / 1024.0f, 10 / 1024.0f};
    struct Case {
        int variant;
        float width;
        bool selected;
        int first_sprite;  // top-left of the set drawn
        int frame_style;   // -1: the no-colour value
        int elements;      // frame pieces plus decoration
    } cases[] = {
        {0, 280, false, 639 + 7, 472, 9 + 3},   // plain set in the edge colour, shadow
        {1, 280, true, 648 + 7, 470, 9 + 3},    // selected set in the frame colour of variant 1
        {2, 280, true, 648 + 7, 471, 9 + 8},    // glow round the selected tile
        {3, 280, false, 639 + 7, -1, 9},        // no colour, no decoration
        {3, 15, false, 639 + 7, -1, 3},         // narrower than the top-left piece: left column only
    };
    DrawBuffer* none = nullptr;
    for (const Case& c : cases) {
        players.records[0].nested.colour_variant = c.variant;
        p->column_width = c.width;
        p->selected_row = c.selected ? 0 : -1;
        p->selected_column = c.selected ? 0 : -1;
        p->invalidate();
        p->draw_content(&context_, nullptr, none);
        const DrawList2D& list = *p->draw_list;
        ASSERT_GE(list.element_count(), c.elements) << c.variant;
        int frame = 0;
        for (int32_t i = 0; i < list.element_count(); ++i)
            if (list.element(i).vertex_count > 0) ++frame;
        EXPECT_EQ(frame, c.elements) << c.variant << " w" << c.width;
        EXPECT_FLOAT_EQ(element_box_u(list, 0), c.first_sprite / 1024.0f) << c.variant;
        EXPECT_EQ(element_style(list, 0), c.frame_style) << c.variant;
    }
    env_.set(kPlayerServiceName, nullptr);
}

}  // namespace
