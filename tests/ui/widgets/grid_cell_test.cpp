// Grid cells in the least grid view: lattice rectangles, cursor pulses and highlights, panels,
// the tween array, the four effects, and the painting of the four layouts with their colours,
// strips, pieces, page dots and the pan texture gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/core/ui_panel_element.h"
#include "ui/widgets/ui_grid_effects.h"
#include "ui/widgets/ui_grid_view.h"

extern LuaBoundClass g_ui_tween_class;

namespace {

double g_now = 100.0;
double test_clock() { return g_now; }

class GridTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        saved_clock_ = UiTween::g_clock;
        UiTween::g_clock = test_clock;
        g_now = 100.0;
        // Sprite n sits at u = n / 1000, 16 x 16 pixels: an element's u tells its sprite.
        for (int32_t n = 0; n < kUiAtlasCount; ++n)
            context_.atlas[n] = {n / 1000.0f, 0.0f, n / 1000.0f + 16.0f / 2048.0f, 16.0f / 2048.0f};
        grid_ = new UiGridView(&env_);
    }
    void TearDown() override {
        grid_->release();
        UiTween::g_clock = saved_clock_;
        WidgetFixture::TearDown();
    }
    UiGridItem* cell(uint32_t row, uint32_t column, uint32_t rows = 1, uint32_t columns = 1) {
        UiGridItem* c = grid_->add_item();
        c->row = row;
        c->column = column;
        c->row_span = rows;
        c->column_span = columns;
        c->scale = 1.0f;
        return c;
    }
    // The sprites drawn, by their u coordinate; solid fills (u 0..1) count as -1.
    std::multiset<int32_t> sprites(const DrawList2D& list) {
        std::multiset<int32_t> out;
        for (int32_t i = 0; i < list.element_count(); ++i) {
            const DrawElement2D& e = list.element(i);
            float u = e.vertices[0].u, u1 = u;
            for (int32_t k = 1; k < e.vertex_count; ++k) {
                u = std::min(u, e.vertices[k].u);
                u1 = std::max(u1, e.vertices[k].u);
            }
            out.insert(u1 - u > 0.5f ? -1 : static_cast<int32_t>(std::lround(u * 1000.0f)));
        }
        return out;
    }
    UiTween::Clock saved_clock_;
    UiGridView* grid_ = nullptr;
};

TEST_F(GridTest, LatticeRectanglesAndTheCursor) {
    run("grid = nil");
    UiGridItem* c = grid_->add_item();
    g_ui_grid_item_class.descriptor.push(L, &g_ui_grid_item_class.descriptor, c);
    lua_setglobal(L, "cell");
    run("cell:set_cell(1, 1, 2, 3)");
    EXPECT_EQ(c->row, 0u);
    EXPECT_EQ(c->column_span, 3u);
    float x = 0, y = 0, w = 0, h = 0;
    c->rect(x, y, w, h);
    EXPECT_FLOAT_EQ(w, 0) << "a new cell has scale 0";
    EXPECT_FLOAT_EQ(x, 865);
    c->scale = 1.0f;
    c->rect(x, y, w, h);
    EXPECT_FLOAT_EQ(w, 1730);
    EXPECT_FLOAT_EQ(h, 310);
    c->scale = 1.2f;
    c->rect(x, y, w, h);
    EXPECT_FLOAT_EQ(w, 1730 * 1.2f);
    EXPECT_FLOAT_EQ(x + w / 2, 865);
    run("cell:update_rect()");
    EXPECT_NEAR(number("cell.rect_w"), 1730 * 1.2, 1e-3);
    // A cell the grid does not hold keeps the rectangle passed in.
    UiGridItem stray;
    stray.scale = 1.0f;
    float sx = 5, sy = 6, sw = 7, sh = 8;
    stray.rect(sx, sy, sw, sh);
    EXPECT_FLOAT_EQ(sx, 5);
    EXPECT_FLOAT_EQ(sw, 7);

    // Cursor containment compares unsigned: -1 is never inside.
    EXPECT_FALSE(c->contains_cursor());
    grid_->cursor_row = 1;
    grid_->cursor_column = 2;
    EXPECT_TRUE(c->contains_cursor());
    grid_->cursor_column = 3;
    EXPECT_FALSE(c->contains_cursor());
    // At most sixteen cells.
    for (int i = 1; i < 16; ++i) ASSERT_NE(grid_->add_item(), nullptr);
    EXPECT_EQ(grid_->add_item(), nullptr);
    run("cell = nil");
}

TEST_F(GridTest, PulseHighlightAndPanels) {
    UiGridItem* c = cell(0, 0);
    c->start_pulse(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(c->pulse, 0.4f);
    EXPECT_FLOAT_EQ(c->pulse_delayed, 0.0f);
    c->tweens.update(0.05f);
    EXPECT_GT(c->pulse, 0.4f);
    EXPECT_FLOAT_EQ(c->pulse_delayed, 0.0f) << "waits for its delay";
    c->tweens.update(0.1f);
    EXPECT_GT(c->pulse_delayed, 0.0f);
    c->tweens.update(0.06f);
    EXPECT_FLOAT_EQ(c->pulse, 1.0f);
    EXPECT_FLOAT_EQ(c->pulse_delayed, 1.0f);
    EXPECT_EQ(c->tweens.count(), 0);

    // Losing the cursor at highlight 1.0 adds no tween but tells the effects (a bar fades).
    auto* bar = new UiGridItemBar(0.5f, c);
    c->add_tween(bar);
    bar->set_state(2);
    c->start_highlight(0.1f);
    EXPECT_EQ(c->tweens.count(), 1);
    EXPECT_EQ(bar->state, UiGridItemBar::kFading);
    c->highlight = 0.5f;
    c->start_highlight(0.1f);
    EXPECT_EQ(c->tweens.count(), 2);

    // Panels: one reference per slot; setting the held panel again keeps it.
    auto* panel = new UiPanelElement(&env_, 0, 0);
    c->set_content_panel(panel);
    EXPECT_EQ(panel->references(), 2);
    c->set_content_panel(panel);
    EXPECT_EQ(panel->references(), 2);
    c->set_overlay_panel(panel);
    EXPECT_EQ(panel->references(), 3);
    c->release_panels();
    EXPECT_EQ(panel->references(), 1);
    EXPECT_FALSE(c->has_content_panel);
    panel->release();
}

TEST_F(GridTest, TweenArrayChecksAndOwnership) {
    UiGridItem* c = cell(0, 0);
    g_ui_grid_item_class.descriptor.push(L, &g_ui_grid_item_class.descriptor, c);
    lua_setglobal(L, "cell");
    run(R"(
        a = UiGridItemFade.create(cell, 1)
        b = UiGridItemBar.create(cell, 1)
        cell:add_tween(a)
        t = cell.tweens
        t:insert(b, 1)
    )");
    EXPECT_EQ(c->tweens.count(), 2);
    EXPECT_TRUE(truth("t.length == 2 and t:get(1).state == UiGridItemBarState.bar_hidden and t:at(2).minimum == 0"));
    run("w = UiGridItemWave.create(cell, 1)");
    EXPECT_NE(run_error("t:insert(w, 4)").find("outside 1-3"), std::string::npos);
    run("t:append(w)");
    EXPECT_EQ(c->tweens.count(), 3);
    EXPECT_NE(run_error("t:get(4)").find("outside 1-3"), std::string::npos);
    EXPECT_NE(run_error("t:set(0, a)").find("outside 1-3"), std::string::npos);
    run("n = 0; for i, tw in t:iterate() do n = n + i end; tab = t.to_table");
    EXPECT_DOUBLE_EQ(number("n"), 6);
    EXPECT_TRUE(truth("#tab == 3"));
    run("held = t:get(1)");
    run("t:clear()");
    EXPECT_EQ(c->tweens.count(), 0);
    // The value read before the list deleted its tween is cleared, not left pointing at it.
    EXPECT_NE(run_error("return held.state").find("destroyed"), std::string::npos);
    run("cell = nil; t = nil; a = nil; b = nil; w = nil; tab = nil; held = nil");
}

// Counts the deletions of the tween it is the listener of.
struct DeletionCounter : TweenListener {
    explicit DeletionCounter(int* n) : count(n) {}
    ~DeletionCounter() override { ++*count; }
    void on_value(float, float) override {}
    int* count;
};

TEST_F(GridTest, ScriptValuesOwnOrLetGoOfTheirTweens) {
    UiGridItem* c = cell(0, 0);
    g_ui_grid_item_class.descriptor.push(L, &g_ui_grid_item_class.descriptor, c);
    lua_setglobal(L, "cell");
    int deleted = 0;
    auto watch = [&](const char* name) {
        lua_getglobal(L, name);
        auto* tween = static_cast<UiTween*>(LuaBinding::to_native(L, &g_ui_tween_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        tween->set_listener(new DeletionCounter(&deleted));
    };
    // Made by create or a constructor and never handed over: collected with the value.
    run("lone = UiGridItemFade.create(cell, 1); built = UiGridItemWave(2)");
    watch("lone");
    watch("built");
    run("lone = nil; built = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(deleted, 2);

    // Handed over: the value lets go (its reads fail), the cell keeps and later deletes it.
    run("kept = UiGridItemZoom.create(cell, 1)");
    watch("kept");
    run("cell:add_tween(kept)");
    EXPECT_NE(run_error("return kept.minimum").find("destroyed"), std::string::npos);
    run("kept = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(deleted, 2);
    ASSERT_EQ(c->tweens.count(), 1);

    // A value read from the list borrows: one value per tween, collecting it keeps the tween,
    // and it cannot be handed to another list.
    EXPECT_TRUE(truth("cell.tweens:get(1) == cell.tweens:get(1) and cell.tweens:get(1).cell == cell"));
    EXPECT_NE(run_error("cell:add_tween(cell.tweens:get(1))").find("handed over"), std::string::npos);
    EXPECT_NE(run_error("cell:add_tween(FrameTweens)").find("UiTween"), std::string::npos);
    // An effect works on one cell: it joins that cell only (one made without a cell takes it).
    run("other = UiGridItemBar.create(cell, 1)");
    UiGridItem* stranger = cell(1, 0);
    g_ui_grid_item_class.descriptor.push(L, &g_ui_grid_item_class.descriptor, stranger);
    lua_setglobal(L, "stranger");
    EXPECT_NE(run_error("stranger:add_tween(other)").find("joins the cell"), std::string::npos);
    run("free = UiGridItemBar(1); stranger.tweens:append(free)");
    EXPECT_TRUE(truth("stranger.tweens:get(1).cell == stranger"));
    run("other = nil; stranger = nil");
    run("collectgarbage(); collectgarbage()");
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(c->tweens.count(), 1);
    run("late = cell.tweens:get(1)");
    c->reset();
    EXPECT_EQ(deleted, 3);
    EXPECT_NE(run_error("return late.minimum").find("destroyed"), std::string::npos);
    run("cell = nil; late = nil");
}

TEST_F(GridTest, CellValuesAreClearedWhenTheGridDropsTheCell) {
    run(R"(
        g = UiGridView(env)
        c = g:add_item()
        c.title = "Tile"
        t = c.tweens
        c = nil
        collectgarbage(); collectgarbage()
    )");
    // The tween array keeps its cell's value alive, so it still reaches the cell.
    EXPECT_TRUE(truth("t.length == 0"));
    run("c = g:item(1); fade = UiGridItemFade.create(c, 1); t:append(fade)");
    EXPECT_TRUE(truth("t.length == 1 and c.title == 'Tile'"));
    // An effect waiting outside any list drops its cell once the cell is destroyed.
    run("waiting = UiGridItemZoom.create(c, 1); later = UiGridItemBar(1); later.cell = c");
    EXPECT_TRUE(truth("waiting.cell == c and later.cell == c"));
    run("g:dispose()");
    EXPECT_NE(run_error("return c.title").find("destroyed"), std::string::npos);
    EXPECT_NE(run_error("return t.length").find("live cell"), std::string::npos);
    run("waiting:set_state(UiTweenState.Focused); waiting:OnUpdate(0.1); waiting:snap_to_min(); later:OnUpdate(0.1)");
    EXPECT_TRUE(truth("waiting.cell == nil and later.cell == nil"));
    run("g = nil; c = nil; t = nil; fade = nil; waiting = nil; later = nil");
}

TEST_F(GridTest, Effects) {
    UiGridItem* c = cell(0, 0);
    // A fade of 1 s with minimum 0.2 rests at 0.2.
    auto* fade = new UiGridItemFade(1.0f, c);
    fade->minimum = 0.2f;
    c->add_tween(fade);
    fade->set_state(1);
    for (int i = 0; i < 60; ++i) fade->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(c->alpha_factor, 0.2f);
    // Four wave bars over 2 s sit at x 0, 0.5, 1.0, 1.5 after state 2.
    UiGridItemWave wave(2.0f, c);
    wave.points.resize(4);
    wave.set_state(2);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(wave.points[static_cast<size_t>(i)].x, 0.5f * i);
    wave.update(0.0f);
    EXPECT_EQ(wave.state, UiGridItemWave::kRunning);
    g_now += 1.0;  // half way: the hump's window is [0.5, 1.5], its top at 1.0
    wave.update(0.0f);
    EXPECT_FLOAT_EQ(wave.points[0].y, 0.0f);
    EXPECT_NEAR(wave.points[1].y, 0.0f, 1e-5);
    EXPECT_NEAR(wave.points[2].y, 1.0f, 1e-5);
    EXPECT_NEAR(wave.points[3].y, 0.0f, 1e-5);
    DrawList2D list(16, 0);
    wave.draw(&context_, &list);
    EXPECT_EQ(list.element_count(), 4);
    UiGridItemWave empty(2.0f, c);
    empty.draw(&context_, &list);
    EXPECT_EQ(list.element_count(), 4) << "no bars: nothing";
    // A zoom on a cell the grid does not hold (no tile height) does not zoom.
    UiGridItem stray;
    stray.scale = 1.0f;
    UiGridItemZoom zoom(0.5f, &stray);
    zoom.set_state(1);
    EXPECT_FLOAT_EQ(zoom.maximum, 1.0f);
    // Zooming the focused cursor cell grows it towards kZoomHeight / 150.
    grid_->cursor_row = 0;
    grid_->cursor_column = 0;
    c->grid_focused = 1;
    UiGridItemZoom grow(0.5f, c);
    grow.set_state(1);
    EXPECT_FLOAT_EQ(grow.maximum, kZoomHeight / 150.0f);
    for (int i = 0; i < 40; ++i) grow.update(0.05f);
    EXPECT_FLOAT_EQ(c->scale, kZoomHeight / 150.0f);
    // Effects without a cell do nothing.
    UiGridItemFade lone(1.0f);
    lone.set_state(1);
    lone.update(0.5f);
    UiGridItemBar lone_bar(1.0f);
    lone_bar.draw(&context_, &list);
    EXPECT_EQ(list.element_count(), 4);
    EXPECT_EQ(ui_effect_progress(0.0f, 0.0f), 1.0f);
}

TEST_F(GridTest, PaintingColoursStripsPiecesDotsAndGate) {
    struct Variant {
        int32_t v;
        bool same;
        uint32_t fs, f, ts, t;
    };
    const Variant variants[] = {
        {0, false, test_style_word(469), test_style_word(472), test_style_word(481), test_style_word(478)},
        {2, false, test_style_word(471), test_style_word(474), test_style_word(483), test_style_word(480)},
        {-1, false, test_style_word(469), test_style_word(472), test_style_word(481), test_style_word(478)},
        {1, true, test_style_word(470), test_style_word(473), test_style_word(482), test_style_word(482)},
        {3, false, kUiNoStyleColour, kUiNoStyleColour, kUiNoStyleColour, kUiNoStyleColour}};
    UiGridItem* c = cell(0, 0);
    for (const Variant& v : variants) {
        c->same_text_colour = v.same;
        UiGridPaintInputs in = grid_->paint_inputs(&context_, false);
        in.style_variant = v.v;
        grid_->draw_list->clear();
        EXPECT_TRUE(c->draw(in));
        EXPECT_EQ(c->colour_frame_selected, v.fs) << v.v;
        EXPECT_EQ(c->colour_frame, v.f) << v.v;
        EXPECT_EQ(c->colour_text_selected, v.ts) << v.v;
        EXPECT_EQ(c->colour_text, v.t) << v.v;
    }
    c->same_text_colour = 0;

    auto paint = [&](UiGridItem* cell_, UiGridPaintInputs in) {
        grid_->draw_list->clear();
        const bool done = cell_->draw(in);
        return std::make_pair(done, sprites(*grid_->draw_list));
    };
    UiGridPaintInputs in = grid_->paint_inputs(&context_, false);
    in.option_bottom_strip = true;
    in.option_piece_a = true;
    auto [done, one_row] = paint(c, in);
    EXPECT_TRUE(done);
    EXPECT_EQ(one_row.count(44), 1u);
    EXPECT_EQ(one_row.count(46), 0u);
    // Piece a is the context's own piece, drawn over the tile.
    DrawList2D piece_list(16, 0);
    context_.draw_list_item_piece_a(&piece_list, 0, 0, 1, 100, 100);
    const std::multiset<int32_t> piece_a = sprites(piece_list);
    ASSERT_GT(piece_a.count(34), 0u);
    for (int32_t n : {34, 37, 38}) EXPECT_EQ(one_row.count(n), piece_a.count(n)) << "piece a sprite " << n;
    EXPECT_EQ(one_row.count(359), 1u) << "the background panel";
    for (int32_t n = 613; n <= 621; ++n) EXPECT_EQ(one_row.count(n), 1u) << "frame piece " << n;
    UiGridItem* tall = cell(1, 0, 2, 1);
    EXPECT_EQ(paint(tall, in).second.count(46), 1u);
    c->content_kind = 1;
    EXPECT_EQ(paint(c, in).second.count(34), 0u) << "content kind 1 drops piece a";
    c->content_kind = kGridItemContentDefault;

    // Pieces b, c and d (the unselected frame bars) are the context's own pieces too.
    {
        UiGridPaintInputs pieces = grid_->paint_inputs(&context_, false);
        pieces.option_piece_b = pieces.option_piece_c = pieces.option_frame_bars = true;
        const auto drawn = paint(c, pieces).second;
        DrawList2D ref(16, 0);
        context_.draw_list_item_piece_b(&ref, 0, 0, 1, 100, 100, 0.05f);
        context_.draw_list_item_piece_c(&ref, 0, 0, 100, 100, 1);
        context_.draw_list_item_piece_d(&ref, 0, 0, 1, 100, 100, kUiPieceColourA);
        const auto expected = sprites(ref);
        for (int32_t n : {13, 14, 53, 55, 56, 21, 22, 23})
            EXPECT_EQ(drawn.count(n), expected.count(n)) << "piece sprite " << n;
        EXPECT_GT(expected.count(21), 0u);
    }

    // The subtitle of a two-line cell is wrapped to the tile once and kept wrapped in the cell;
    // a single-line cell leaves it alone.
    {
        std::string words;
        for (int i = 0; i < 40; ++i) words += "word ";
        UiGridItem* texts = cell(0, 1);
        name_release(texts->subtitle);
        texts->subtitle = StringPool::instance().intern(words.c_str());
        paint(texts, grid_->paint_inputs(&context_, false));
        EXPECT_EQ(texts->subtitle_wrapped, 0);
        EXPECT_EQ(std::string(texts->subtitle->c_str()), words);
        texts->single_line = 0;
        paint(texts, grid_->paint_inputs(&context_, false));
        EXPECT_EQ(texts->subtitle_wrapped, 1);
        const std::string wrapped = texts->subtitle->c_str();
        EXPECT_NE(wrapped.find('\n'), std::string::npos);
        paint(texts, grid_->paint_inputs(&context_, false));
        EXPECT_EQ(std::string(texts->subtitle->c_str()), wrapped) << "wrapped once";
    }

    // Page dots: one page is one dot and no input icon; none draws nothing.
    in = grid_->paint_inputs(&context_, false);
    c->page_count = 1;
    auto dots = paint(c, in).second;
    EXPECT_EQ(dots.count(634), 1u);
    EXPECT_EQ(dots.count(633), 0u);
    const size_t with_one = dots.size();
    c->page_count = 0;
    EXPECT_EQ(paint(c, in).second.size(), with_one - 1);
    c->page_count = 3;
    auto three = paint(c, in).second;
    EXPECT_EQ(three.count(633), 2u);
    EXPECT_EQ(three.size(), with_one + 2 + 1) << "two more dots and the page icon";
    c->page_count = 0;

    // An unready pan texture stops the painting before anything is drawn.
    in.pan_texture = reinterpret_cast<TextureResource*>(0x1);
    in.pan_ready = false;
    grid_->draw_list->clear();
    EXPECT_FALSE(c->draw(in));
    EXPECT_EQ(grid_->draw_list->element_count(), 0);
    in.pan_texture = nullptr;

    // The four layouts: 2 and 3 fill the tile instead of the frame and add the top strip; 1 has
    // neither; other values draw nothing and report true.
    struct Layout {
        int32_t layout;
        bool frame, strip;
    };
    const Layout layouts[] = {{0, true, false}, {1, true, false}, {2, false, true}, {3, false, true}};
    for (const Layout& l : layouts) {
        c->layout = l.layout;
        auto [ok, s] = paint(c, in);
        EXPECT_TRUE(ok);
        EXPECT_EQ(s.count(620), l.frame ? 1u : 0u) << l.layout;
        EXPECT_EQ(s.count(439), l.strip ? 1u : 0u) << l.layout;
        EXPECT_EQ(s.count(-1), l.frame ? 0u : 1u) << l.layout;
    }
    c->layout = 7;
    auto [ok7, s7] = paint(c, in);
    EXPECT_TRUE(ok7);
    EXPECT_TRUE(s7.empty());
    c->layout = 0;
    // A locked cell shows the lock icon without text by default.
    c->locked = 1;
    c->lock_text = StringPool::instance().intern("Locked");
    EXPECT_EQ(paint(c, in).second.count(129), 1u);
    EXPECT_FALSE(grid_->draw_list->text_batch && !grid_->draw_list->text_batch->elements().empty() &&
                 grid_->draw_list->text_batch->elements().back().text == "Locked");
}

TEST_F(GridTest, GridCursorFocusAndDrawOrder) {
    UiGridItem* a = cell(0, 0);
    UiGridItem* b = cell(0, 1);
    auto* bar_a = new UiGridItemBar(0.2f, a);
    a->add_tween(bar_a);
    EXPECT_TRUE(grid_->select(0, 0, false));
    EXPECT_FLOAT_EQ(a->pulse, 0.4f);
    EXPECT_EQ(bar_a->state, UiGridItemBar::kShown);
    EXPECT_FALSE(grid_->select(0, 0, false));
    EXPECT_TRUE(grid_->select(0, 1, false));
    EXPECT_FLOAT_EQ(b->pulse, 0.4f);
    EXPECT_EQ(bar_a->state, UiGridItemBar::kFading);
    grid_->set_broadcast_flag(true);
    EXPECT_TRUE(a->grid_focused && b->grid_focused);
    grid_->update(1.0f);
    EXPECT_FLOAT_EQ(b->pulse, 1.0f);
    // The cursor cell paints last: its frame is the selected colour (without the three-part
    // overlay that item_flag_4 lays over every cell by default).
    grid_->item_flag_4 = 0;
    ScissorStack scissor;
    grid_->draw_content(&context_, &scissor, nullptr);
    EXPECT_TRUE(grid_->is_cache_valid());
    const DrawList2D& dl = *grid_->draw_list;
    ASSERT_GT(dl.element_count(), 0);
    EXPECT_EQ(element_style(dl, dl.element_count() - 1), 469);
}

}  // namespace

namespace {

TEST_F(GridTest, ScriptGridCellsAndEffects) {
    run(R"(
        g = UiGridView(env)
        seen = 0
        g.on_item_added = function(c) seen = seen + 1 end
        c = g:add_item()
        c:set_cell(1, 1, 1, 2)
        c.layout = UiGridItemLayout.layout_caption
        c.title = "Tile"
        zoom = UiGridItemZoom.create(c, 0.5)
        c:add_tween(zoom)
        c:add_title_page("one"); c:add_title_page("two")
        c.page_count = 2
        moved = g:select(1, 1)
        g:cycle_option(false, true)
    )");
    EXPECT_TRUE(truth("seen == 1 and moved and g:item(1).title == 'two'"));
    EXPECT_TRUE(truth("c.layout == UiGridItemLayout.layout_caption and c.column_span == 2 and c.tweens.length == 3"));
    EXPECT_TRUE(truth("c:get_content_panel() == nil and c.tweens:get(1).cell == c"));
    EXPECT_NE(run_error("c.layout = 4").find("outside"), std::string::npos);
    EXPECT_NE(run_error("c:set_content_panel(5)").find("UiPanelElement"), std::string::npos);
    run("g:dispose(); c = nil; zoom = nil; g = nil");
}

}  // namespace
