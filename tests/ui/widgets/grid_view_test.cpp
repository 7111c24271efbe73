// The grid view: measures from placed cells, cursor moves across spans, blocked cells and edges,
// hand-over between grids, pointer rows, option cycling, the opening animation, the shared pan
// state and the script class.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/widgets/counting_textures.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_grid_view.h"
#include "ui/widgets/ui_image_panel.h"
#include "ui/widgets/ui_item_list.h"

namespace {

// The time test_clock returns. SetUp puts it back to 50 for each test, so no test starts at a time
// another one reached.
double g_now = 50.0;
double test_clock() { return g_now; }

// Coordinates and spans are signed here although the cell stores them unsigned: place casts them,
// so -1 becomes 0xFFFFFFFF. blocked ends up in the cell's locked field.
struct CellPlace {
    int32_t row, column, rows, columns;
    bool blocked;
};

class GridViewTest : public WidgetFixture {
protected:
    // The base fixture comes first because the grid is built on env_. The clock is swapped before
    // any test can start a tween.
    void SetUp() override {
        WidgetFixture::SetUp();
        saved_clock_ = UiTween::g_clock;
        UiTween::g_clock = test_clock;
        g_now = 50.0;
        grid_ = new UiGridView(&env_);
    }
    // Undoes SetUp in reverse order. grid_ must point at a live grid here, so a test that replaces
    // it has to leave a new one behind.
    void TearDown() override {
        grid_->release();
        UiTween::g_clock = saved_clock_;
        WidgetFixture::TearDown();
    }
    // Advances the grid and the clock its keyframes read.
    void step(float dt) {
        // The clock moves before the update, so that keyframes evaluated inside update already see
        // the new time.
        g_now += dt;
        grid_->update(dt);
    }
    UiTween::Clock saved_clock_;
    // Takes the grid as a parameter because some tests fill a second one. The result of add_item
    // is used unchecked, so a grid must have fewer than 16 cells before the call. The returned
    // cell belongs to the grid.
    static UiGridItem* place(UiGridView* g, const CellPlace& p) {
        UiGridItem* c = g->add_item();
        c->row = static_cast<uint32_t>(p.row);
        c->column = static_cast<uint32_t>(p.column);
        c->row_span = static_cast<uint32_t>(p.rows);
        c->column_span = static_cast<uint32_t>(p.columns);
        c->locked = p.blocked ? 1 : 0;
        // A new cell has scale 0, which would give it an empty rectangle.
        c->scale = 1.0f;
        return c;
    }
    // Appends to the cells already there and keeps the order of the list: the third place given to
    // an empty grid becomes cells[2].
    void layout(std::initializer_list<CellPlace> cells) {
        for (const CellPlace& p : cells) place(grid_, p);
    }
    // Reads as (-1, -1) when the grid has no cursor.
    std::pair<int32_t, int32_t> cursor() const { return {grid_->cursor_row, grid_->cursor_column}; }
    UiGridView* grid_ = nullptr;
};

TEST_F(GridViewTest, MeasuresComeFromPlacedCellsOnly) {
    EXPECT_EQ(grid_->row_count(), 0);
    EXPECT_EQ(grid_->column_count(), 0);
    EXPECT_EQ(grid_->width(), 0.0f);
    EXPECT_EQ(grid_->height(), 0.0f);
    ScissorStack scissor;
    // Even a grid without cells marks its cache valid after drawing, though the draw list stays
    // empty.
    grid_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(grid_->draw_list->element_count(), 0);
    EXPECT_TRUE(grid_->is_cache_valid());

    // Row 0, column 1, two rows by one column: 2 x 2 units, 2 x 570 + 10 by 2 x 150 + 10.
    layout({{0, 1, 2, 1, false}});
    // A count is the furthest end of a placed cell, not the number of cells: row 0 + span 2 gives
    // 2 rows, column 1 + span 1 gives 2 columns, although column 0 is empty.
    EXPECT_EQ(grid_->row_count(), 2);
    EXPECT_EQ(grid_->column_count(), 2);
    EXPECT_FLOAT_EQ(grid_->width(), 1150.0f);
    EXPECT_FLOAT_EQ(grid_->height(), 310.0f);
    EXPECT_EQ(grid_->cell_at(1, 1), &grid_->cells[0]) << "the lower unit of the span";
    EXPECT_EQ(grid_->cell_at(0, 0), nullptr);

    // Cells still unplaced (the new-cell -1s), with a negative span or with an empty span take no
    // share in the counts and no position.
    layout({{-1, -1, -1, -1, false}, {3, 0, -1, 1, false}, {0, 0, 1, 0, false}, {5, 5, 1, 2000, false}});
    // The cell at (5, 5) is left out as well because of its span of 2000; counting it would give 6
    // rows and 2005 columns.
    EXPECT_EQ(grid_->row_count(), 2);
    EXPECT_EQ(grid_->column_count(), 2);
    for (int32_t r : {0, 3, 5})
        EXPECT_EQ(grid_->cell_at(r, 0), nullptr) << r;
    // The unplaced cell stores these same -1 values, so a plain comparison of coordinates would
    // find it.
    EXPECT_EQ(grid_->cell_at(-1, -1), nullptr);
    // A move over them ends (a 2^32-turn walk would not).
    EXPECT_FALSE(grid_->move_cursor(true, false, true, false, true, true));
}

TEST_F(GridViewTest, FullGridAndItemsOutsideTheCountGiveNothing) {
    for (int i = 0; i < UiGridView::kMaxCells; ++i) ASSERT_NE(grid_->add_item(), nullptr);
    EXPECT_EQ(grid_->add_item(), nullptr);
    EXPECT_EQ(grid_->cell_count, 16);
    // Native indices run from 0 to cell_count - 1, whereas the script's g:item counts from 1.
    EXPECT_EQ(grid_->item_at(-1), nullptr);
    EXPECT_EQ(grid_->item_at(16), nullptr);
    EXPECT_EQ(grid_->item_at(15), &grid_->cells[15]);
}

// One cursor move: the cells, the starting unit, the six flags in the order move_cursor takes
// them, then the expected result and final cursor.
struct MoveCase {
    const char* name;
    std::vector<CellPlace> cells;
    std::pair<int32_t, int32_t> from;
    bool left, right, up, down, wrap_columns, wrap_rows;
    bool moved;
    std::pair<int32_t, int32_t> to;
};

// The cursor names a unit of the lattice, not a cell. Leaving the tall cell from its lower unit
// (1, 0) therefore leads to (1, 1), and a move right inside the wide cell skips (0, 1), which is
// still the same cell, and reaches (0, 2).
TEST_F(GridViewTest, CursorMovesAcrossSpansEdgesAndBlockedCells) {
    const std::vector<CellPlace> square = {{0, 0, 1, 1, false}, {0, 1, 1, 1, false}, {1, 0, 1, 1, false}, {1, 1, 1, 1, false}};
    const std::vector<CellPlace> tall = {{0, 0, 2, 1, false}, {0, 1, 1, 1, false}, {1, 1, 1, 1, false}};
    // In the case with only blocked neighbours, column wrap is on: the search passes the blocked
    // (0, 1), comes back to its own cell and reports no move.
    const MoveCase cases[] = {
        {"edge without wrap", square, {0, 1}, false, true, false, false, false, false, false, {0, 1}},
        {"edge with column wrap", square, {0, 1}, false, true, false, false, true, false, true, {0, 0}},
        {"up from the top wraps rows", square, {0, 0}, false, false, true, false, false, true, true, {1, 0}},
        {"out of a tall cell", tall, {1, 0}, false, true, false, false, false, false, true, {1, 1}},
        {"into a tall cell lands on its first tried unit", tall, {0, 1}, true, false, false, false, false, false, true, {0, 0}},
        {"past a wide cell", {{0, 0, 1, 2, false}, {0, 2, 1, 1, false}}, {0, 0}, false, true, false, false, false, false, true, {0, 2}},
        // Blocked at (1, 1): the row above that column (empty), then the row below, before column 2.
        {"around a blocked cell",
         {{1, 0, 1, 1, false}, {1, 1, 1, 1, true}, {2, 1, 1, 1, false}, {1, 2, 1, 1, false}},
         {1, 0}, false, true, false, false, false, false, true, {2, 1}},
        {"only blocked neighbours", {{0, 0, 1, 1, false}, {0, 1, 1, 1, true}}, {0, 0}, false, true, false, false, true, false, false, {0, 0}},
        {"row moves keep the column", square, {1, 1}, false, false, true, false, false, false, true, {0, 1}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new grid, since place only appends and cells of the previous case would
        // otherwise stay in the way. The last grid is left for TearDown to release.
        grid_->dispose();
        grid_->release();
        grid_ = new UiGridView(&env_);
        for (const CellPlace& p : c.cells) place(grid_, p);
        // The start is written straight into the fields, so move_cursor is the one cursor
        // operation a case exercises.
        grid_->cursor_row = c.from.first;
        grid_->cursor_column = c.from.second;
        EXPECT_EQ(grid_->move_cursor(c.left, c.right, c.up, c.down, c.wrap_columns, c.wrap_rows), c.moved);
        EXPECT_EQ(cursor(), c.to);
    }
}

TEST_F(GridViewTest, SelectReselectEnsureAndClear) {
    layout({{0, 0, 1, 1, true}, {0, 1, 1, 1, true}, {1, 0, 1, 1, true}});
    grid_->ensure_cursor();
    EXPECT_EQ(cursor(), std::make_pair(-1, -1)) << "every cell blocked";
    EXPECT_FALSE(grid_->select(4, 4, false)) << "no cell there";
    // This leaves the cursor on the blocked cell (0, 1), the state the next ensure_cursor call has
    // to get out of.
    EXPECT_TRUE(grid_->select(0, 1, false)) << "select itself ignores blocking";

    grid_->cells[2].locked = 0;
    grid_->ensure_cursor();
    EXPECT_EQ(cursor(), std::make_pair(1, 0)) << "off the blocked cell, first right then down";

    UiGridItem& cell = grid_->cells[2];
    EXPECT_FALSE(grid_->select(1, 0, false)) << "the cursor cell itself";
    // One second is enough for the pulse to climb from 0.4 to 1.0, so a restart shows as a drop
    // back to 0.4.
    step(1.0f);
    EXPECT_FLOAT_EQ(cell.pulse, 1.0f);
    // select refuses the cell that already holds the cursor; reselect is the way to run its pulse
    // again.
    grid_->reselect();
    EXPECT_FLOAT_EQ(cell.pulse, 0.4f) << "the pulse starts again";

    grid_->clear_cursor();
    EXPECT_EQ(cursor(), std::make_pair(-1, -1));
    // Without a cursor cell there is no page index to read or change: the option reads 0 and
    // cycling reports false.
    EXPECT_EQ(grid_->current_option(), 0);
    EXPECT_FALSE(grid_->cycle_option(false, true));
}

TEST_F(GridViewTest, EnterFromHandsTheCursorOver) {
    // The fixture knows nothing of this second grid, so the test releases it itself at the end.
    auto* other = new UiGridView(&env_);
    place(other, {0, 0, 1, 1, false});
    place(other, {1, 0, 1, 1, false});
    ASSERT_TRUE(other->select(1, 0, false));
    layout({{0, 0, 1, 1, false}, {1, 0, 1, 1, false}, {1, 1, 1, 1, false}, {1, 2, 1, 1, false}});
    // The target combines both grids: row 1 from the other grid's cursor, column 2 from this
    // grid's three columns.
    grid_->enter_from(other, true, true);
    EXPECT_EQ(cursor(), std::make_pair(1, 2)) << "the other grid's row, the last column";
    // The hand-over clears the source, so the two grids do not both show a cursor.
    EXPECT_EQ(other->cursor_row, -1);
    EXPECT_EQ(other->cursor_column, -1);

    // A blocked cell at the entry point: the cursor steps inward to the first free cell.
    grid_->cells[3].locked = 1;
    // The first hand-over cleared this cursor, so it is set again before the second. With (1, 2)
    // blocked, the entry moves left to (1, 1).
    other->cursor_row = 1;
    other->cursor_column = 0;
    grid_->clear_cursor();
    grid_->enter_from(other, true, true);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    grid_->clear_cursor();
    grid_->enter_from(nullptr, false, false);
    EXPECT_EQ(cursor(), std::make_pair(-1, -1)) << "no select: nothing moves";
    other->release();
}

TEST_F(GridViewTest, CycleOptionWrapsAndTakesTheNames) {
    UiGridItem* c = place(grid_, {0, 0, 1, 1, false});
    for (const char* t : {"one", "two", "three"}) {
        c->title_pages.push(StringPool::instance().intern(t));
        c->subtitle_pages.push(StringPool::instance().intern((std::string(t) + "!").c_str()));
    }
    // The index wraps at page_count: from 2, the next of 3 pages is 0, and the previous of 0 is 2.
    // The title and subtitle follow from the page lists.
    c->page_count = 3;
    c->page_index = 2;
    // cycle_option works on the cursor cell, so a cell has to be selected first.
    ASSERT_TRUE(grid_->select(0, 0, false));
    EXPECT_TRUE(grid_->cycle_option(false, true));
    EXPECT_EQ(c->page_index, 0);
    EXPECT_STREQ(c->title->c_str(), "one");
    EXPECT_STREQ(c->subtitle->c_str(), "one!");
    EXPECT_TRUE(grid_->cycle_option(true, false));
    EXPECT_EQ(grid_->current_option(), 2);
    EXPECT_STREQ(c->title->c_str(), "three");
    EXPECT_FALSE(grid_->cycle_option(false, false));
    c->page_count = 1;
    c->page_index = 0;
    EXPECT_FALSE(grid_->cycle_option(false, true)) << "one option: the index stays";
}

TEST_F(GridViewTest, PointerPicksTheUnitAndItsGap) {
    layout({{0, 0, 1, 1, false}, {0, 1, 1, 1, false}});
    // Puts the grid's left edge at x 100 and its top at y 50; the pointer positions below are
    // measured from there.
    grid_->set_layout(0, 100, 0, 50, 0, 0, 0, 0);
    // x 100 + 575 lies in the gap after column 0 (570 wide, 10 gap).
    PointerEventState over_gap{675.0f, 60.0f, false, false, false, 0, false};
    // The return value is the number of Lua results. The pointer is 575 into a pitch of 580, so it
    // still counts as column 0.
    ASSERT_EQ(grid_->on_pointer(L, &over_gap), 1);
    lua_getfield(L, -1, "selected");
    EXPECT_TRUE(lua_toboolean(L, -1));
    // Two values go: the field just read and the result table below it. Leaving them would shift
    // the stack for later calls.
    lua_pop(L, 2);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    // The same unit again selects nothing; without the activating flag the event is not taken.
    EXPECT_EQ(grid_->on_pointer(L, &over_gap), 0);
    PointerEventState activate = over_gap;
    activate.flag2 = true;
    ASSERT_EQ(grid_->on_pointer(L, &activate), 1);
    lua_getfield(L, -1, "activated");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 2);
    PointerEventState outside{50.0f, 60.0f, false, false, true, 0, false};
    EXPECT_EQ(grid_->on_pointer(L, &outside), 0);
    // Units of 10 with a gap of -10: a pitch of 0 (the grid still 10 x 10 wide) is not handled
    // instead of searching without end.
    grid_->cell_width = 10.0f;
    // The width is now 2 x 10 - 10 = 10, so a pointer 5 in from the left and the top still hits
    // the grid.
    grid_->cell_height = 10.0f;
    grid_->spacing = -10.0f;
    PointerEventState inside{105.0f, 55.0f, false, false, true, 0, false};
    // Asserted first, so that the 0 below comes from the zero pitch and not from a pointer outside
    // the grid.
    ASSERT_TRUE(grid_->hit_test(inside.x, inside.y));
    EXPECT_EQ(grid_->on_pointer(L, &inside), 0);
}

TEST_F(GridViewTest, AnimateRunsOnlyWhenEnabledAndHoldsTheCells) {
    UiGridItem* c = place(grid_, {0, 0, 1, 1, false});
    // Each key is a pair of time in seconds and value: width 300 and height 100, both reached
    // after 1 s.
    UiGridKeyframes keys;
    keys.width_keys.append({1.0f, 300.0f});
    keys.height_keys.append({1.0f, 100.0f});
    grid_->animate(keys);
    EXPECT_EQ(grid_->tweens.count(), 0) << "the default mode is no value of the enumeration";

    grid_->animate_mode = kGridAnimateEnabled;
    ASSERT_TRUE(grid_->select(0, 0, false));
    grid_->animate(keys);
    ASSERT_EQ(grid_->tweens.count(), 3);
    EXPECT_FLOAT_EQ(grid_->alpha, kGridFadeStartAlpha) << "no delay: the start opacity at once";
    // Halfway through the 5 s fade and well past the size keys at 1 s, so one step shows the fade
    // under way and the sizes at their final values.
    step(2.5f);
    EXPECT_FLOAT_EQ(c->pulse, 0.4f) << "the cells stand still while the grid's tweens run";
    // Easing 12 is no kind: the fade is linear, halfway at half its duration.
    EXPECT_NEAR(grid_->alpha, 0.5f, 1e-5f);
    EXPECT_FALSE(grid_->is_cache_valid());
    EXPECT_FLOAT_EQ(grid_->cell_width, 300.0f) << "the width key lay 1 s after the start";
    // The total is now 5.1 s, past the end of the fade, and the finished tweens leave the list.
    step(2.6f);
    EXPECT_EQ(grid_->tweens.count(), 0);
    // With the grid's tweens gone, the cells are updated again and the held pulse runs to its end.
    step(1.0f);
    EXPECT_FLOAT_EQ(c->pulse, 1.0f);
}

TEST_F(GridViewTest, PanStartsShareOneRandomState) {
    layout({{0, 0, 1, 1, false}, {1, 0, 1, 1, false}});
    grid_->start_pan();
    EXPECT_EQ(grid_->cells[0].pan_image.tween, nullptr) << "no pan image: nothing";
    CountingTextures textures;
    NamedResourceHandle* h = textures.acquire("clouds");
    grid_->set_pan_image(h, 2000.0f, 1000.0f, 0.5f, 40.0f);
    // Gives up the test's own reference. The grid keeps one, so one texture stays live and h can
    // still be used until the grid is disposed.
    named_resource_release(h);
    EXPECT_EQ(textures.live(), 1);
    grid_->start_pan();
    ASSERT_NE(grid_->cells[1].pan_image.tween, nullptr);
    // Both cells draw from one random sequence; with a freshly seeded state for each, the two
    // starts would be equal.
    EXPECT_NE(grid_->cells[0].pan_image.pan_v0, grid_->cells[1].pan_image.pan_v0);
    EXPECT_FALSE(grid_->is_ready()) << "the pan image has not loaded";
    static_cast<TestTexture*>(h)->loaded = true;
    EXPECT_TRUE(grid_->is_ready());
    grid_->dispose();
    EXPECT_EQ(textures.live(), 0);
    EXPECT_EQ(grid_->cell_count, 0);
}

TEST_F(GridViewTest, ReadyOnceEveryShownCellPanelHasLoaded) {
    CountingTextures textures;
    // env_ keeps a bare pointer to this local object, so the entry is set back to null before the
    // test returns.
    env_.set(kEnvTextureService, &textures);
    layout({{0, 0, 1, 1, false}, {0, 1, 1, 1, false}});
    EXPECT_TRUE(grid_->is_ready()) << "cells without panels";
    auto* panel = new UiImagePanel(&env_);
    panel->set_image(&env_, "tile");
    grid_->cells[1].set_content_panel(panel);
    EXPECT_FALSE(grid_->is_ready()) << "the second cell's picture is loading";
    // Clears just the flag; the panel is still loading, so the change to ready comes from the flag
    // alone.
    grid_->cells[1].has_content_panel = 0;
    EXPECT_TRUE(grid_->is_ready()) << "a panel the cell does not show does not count";
    grid_->cells[1].has_content_panel = 1;
    textures.made[0]->loaded = true;
    EXPECT_TRUE(grid_->is_ready());
    // The cell lets go of its panel reference here; the one from creation is the test's own and
    // goes with the release below.
    grid_->dispose();
    panel->dispose();
    panel->release();
    EXPECT_EQ(textures.live(), 0);
    env_.set(kEnvTextureService, nullptr);
}

TEST_F(GridViewTest, ScriptClass) {
    CountingTextures textures;
    env_.set(kEnvTextureService, &textures);
    // The callback places items by a running count: calls 1 to 4 give columns 1, 2, 1, 2, so the
    // second round made by refresh_items puts both cells back where they were.
    run(R"(
        g = UiGridView(env)
        r0, c0 = g:get_cursor()
        g.new_item_text_flag = true
        g.new_item_text_flag_b = false
        placed = 0
        g.on_item_added = function(c) placed = placed + 1; c:set_cell(1, (placed - 1) % 2 + 1, 1, 1) end
        a = g:add_item(); b = g:add_item(); g:refresh_items()
        g:set_pan_image(env, 'sky', 100, 100, 1, 10)
        ok = g:select(1, 1)
        moved = g:move_cursor(false, true, false, false, false, false)
        r, c = g:get_cursor()
    )");
    // Scripts count rows and columns from 1, and a missing cursor, -1 in native code, reads as 0.
    EXPECT_TRUE(truth("r0 == 0 and c0 == 0 and ok and moved and r == 1 and c == 2"));
    EXPECT_TRUE(truth("placed == 4 and g:row_count() == 1 and g:column_count() == 2"))
        << "refresh runs the placement again";
    EXPECT_TRUE(truth("g:item(0) == nil and g:item(3) == nil and g:item(2) ~= nil and g:current_item() ~= nil"));
    EXPECT_TRUE(truth("g.new_item_text_flag == true and g.animate_mode ~= UiGridAnimateMode.enabled"));
    auto* g = object<UiGridView>("g", g_ui_grid_view_class);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->cells[0].single_line, 0) << "the second text flag wins";
    EXPECT_EQ(textures.live(), 1);

    ScissorStack scissor;
    // Makes the cache valid, so that the checks below can tell which member writes invalidate it.
    g->draw_content(&context_, &scissor, nullptr);
    run("g.spacing = 30");
    EXPECT_TRUE(g->is_cache_valid()) << "member writes only store";
    run("g.cell_width = 300");
    EXPECT_FALSE(g->is_cache_valid()) << "the unit size redraws at once";
    // The spacing stored earlier takes part although it did not invalidate the cache: 600 + 30 =
    // 630.
    EXPECT_FLOAT_EQ(g->width(), 2 * 300.0f + 30.0f);

    // An empty list of width keys does not reduce the number of tweens.
    run("k = UiGridKeyframes(); k.width_keys = Vec2Array(); g.animate_mode = UiGridAnimateMode.enabled; g:animate(k)");
    EXPECT_EQ(g->tweens.count(), 3);
    EXPECT_NE(run_error("g.on_item_added = 5; g:add_item()").find("function"), std::string::npos);
    // An item native code adds outside a script call: the callback's error is reported, and the
    // item is added; one whose callback disposes the grid is not handed out.
    run("g.on_item_added = function() error('the item callback says no') end");
    // Read here instead of assumed, because the failing add above may have changed it.
    const int32_t before = g->cell_count;
    EXPECT_NE(g->add_item(), nullptr);
    EXPECT_EQ(g->cell_count, before + 1);
    EXPECT_NE(last_script_error().find("the item callback says no"), std::string::npos) << last_script_error();
    // The callback empties the grid while add_item is still running, so the new item no longer
    // exists when the call returns.
    run("g.on_item_added = function() g:dispose() end");
    EXPECT_EQ(g->add_item(), nullptr);
    EXPECT_TRUE(truth("g:add_item() == nil")) << "a script's add likewise";
    EXPECT_NE(run_error("g:enter_from(5, true, true)").find("UiGridView"), std::string::npos);
    run("g:dispose(); g = nil; a = nil; b = nil");
    // Lua frees an object with a finalizer in a cycle after the one that ran the finalizer, hence
    // two collections before the textures are counted.
    run("collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures.live(), 0);
    env_.set(kEnvTextureService, nullptr);
}

}  // namespace
