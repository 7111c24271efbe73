// The column list: grid moves by lines and items, the day/month/year sort, row texts with dashes
// for absent values, kind icons beside the id-2 cell, striped and filler rows, and the script class.
#include "ui/elements/column_list.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/text_render_batch.h"
#include "ui/widgets/ui_item_list.h"

extern LuaBoundClass g_scissor_stack_class;

namespace {

// Textures of a fixed pixel size that load when told to.
class SizedTexture final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return loaded; }
    int32_t width() const override { return 32; }
    int32_t height() const override { return 16; }
    bool loaded = true;
};
class SizedTextures final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        auto& t = made[name];
        if (!t) {
            t = std::make_unique<SizedTexture>();
            t->name = name;
            t->owner = this;
        }
        ++t->references;
        return t.get();
    }
    void release(NamedResourceHandle* h) override { --h->references; }
    int32_t refs(const char* name) { return made.count(name) ? made[name]->references : 0; }
    std::map<std::string, std::unique_ptr<SizedTexture>> made;
};

std::vector<TextRenderBatch::Element> shown_runs(const DrawList2D& list) {
    std::vector<TextRenderBatch::Element> out;
    if (!list.text_batch) return out;
    for (const auto& e : list.text_batch->elements())
        if (!e.hidden) out.push_back(e);
    return out;
}

class ColumnListTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        list_ = new UiColumnList(&env_);
        list_->set_width(0, 800);
        list_->set_height(0, 240);  // ten rows of 24
        list_->show_leading_icon = 0;
        for (int32_t id = 0; id < 4; ++id) list_->add_column(id, 0, 200.0f, false, nullptr, 0, 0, 0);
    }
    void TearDown() override {
        list_->release();
        WidgetFixture::TearDown();
    }
    void add(const char* date, int32_t kind = 0, OptionalInt32 a = {0, 0}, OptionalInt32 b = {0, 0}) {
        NameHandle* t1 = StringPool::instance().intern(date);
        NameHandle* t2 = StringPool::instance().intern("second");
        list_->add_row(t1, t2, kind, a, b);
        name_release(t1);
        name_release(t2);
    }
    std::string text(int32_t row, int32_t id) { return list_->rows[static_cast<size_t>(row)].texts[id]->c_str(); }

    SizedTextures textures_;
    UiColumnList* list_ = nullptr;
};

TEST_F(ColumnListTest, MovesByLinesWrapAndByItemsComeRoundInTheirLine) {
    struct Case {
        int32_t rows, from, delta;
        bool horizontal;
        int32_t want;
    } cases[] = {
        {10, 8, 1, false, 0},  {10, 2, -1, false, 9}, {10, 1, 1, false, 5}, {6, 5, 1, true, 4},
        {6, 3, 1, true, 4},    {6, 0, -1, true, 3},   {6, 1, 1, true, 2},   {6, 4, -1, true, 3},
        {0, -1, 1, true, 0},   {0, -1, 1, false, 0},  {10, 5, 2147483647, false, 0}, {10, 5, -2147483647, true, 0},
    };
    for (const Case& c : cases) {
        list_->clear_rows();
        for (int32_t i = 0; i < c.rows; ++i) add("1/1/2000");
        list_->selected = c.from;
        list_->move_selection_rows(c.delta, c.horizontal);
        EXPECT_EQ(list_->selected_index(), c.want)
            << c.rows << " rows, from " << c.from << " delta " << c.delta << (c.horizontal ? " across" : " down");
    }
}

TEST_F(ColumnListTest, LineWidthBelowOneLeavesTheSelection) {
    for (int32_t i = 0; i < 6; ++i) add("1/1/2000");
    list_->selected = 3;
    for (int32_t w : {0, -2}) {
        list_->columns_per_line = w;
        list_->move_selection_rows(1, true);
        list_->move_selection_rows(-1, false);
        EXPECT_EQ(list_->selected_index(), 3) << w;
    }
}

TEST_F(ColumnListTest, SelectKeepsTheLineInViewAndFeedsNoBarWithoutOne) {
    for (int32_t i = 0; i < 60; ++i) add("1/1/2000");  // 15 lines of 4, ten in view
    list_->select(47);                                  // line 11
    EXPECT_EQ(list_->first_visible_line, 2);
    list_->select(5);  // line 1, above the view
    EXPECT_EQ(list_->first_visible_line, 1);
    list_->select(2);
    EXPECT_EQ(list_->first_visible_line, 0);
}

TEST_F(ColumnListTest, SortsByDayMonthYearOfTheFirstText) {
    NameHandle* n = StringPool::instance().intern("k");
    list_->set_kind_icons(n, n, n);  // leaves column id 0 sortable
    name_release(n);
    list_->cursor_column = 0;
    add("5/3/2020");
    add("12/11/2019");
    add("1/12/2019");
    list_->sort_rows();
    EXPECT_EQ(text(0, 0), "12/11/2019");
    EXPECT_EQ(text(1, 0), "1/12/2019");
    EXPECT_EQ(text(2, 0), "5/3/2020");
    list_->sort_descending = 1;
    list_->sort_rows();
    EXPECT_EQ(text(0, 0), "5/3/2020");
    EXPECT_EQ(text(2, 0), "12/11/2019");

    // The comparison itself: 1 means the first row goes after the second.
    struct Case {
        const char *a, *b;
        bool descending;
        int want;
    } cases[] = {
        {"5/3/2020", "5/3/2020", false, 1}, {"5/3/2020", "5/3/2020", true, 1},  // equal dates
        {"17", "5/0/0", false, 1},          {"17", "17/1", false, 0},           // no '/': the day alone
        {"x", "0/0/0", false, 1},           {"2/1/2000", "1/2/2000", false, 0},
    };
    for (const Case& c : cases) {
        list_->sort_descending = c.descending ? 1 : 0;
        ColumnListRow ra{}, rb{};
        ra.texts[0] = StringPool::instance().intern(c.a);
        rb.texts[0] = StringPool::instance().intern(c.b);
        EXPECT_EQ(list_->compare_rows(ra, rb), c.want) << c.a << " vs " << c.b;
        name_release(ra.texts[0]);
        name_release(rb.texts[0]);
    }
}

TEST_F(ColumnListTest, SortNeedsASortableCursorColumnAndTwoRows) {
    add("5/3/2020");
    add("12/11/2019");
    list_->sort_rows();  // no column sortable yet
    EXPECT_EQ(text(0, 0), "5/3/2020");
    list_->columns[0].selectable = 1;
    list_->sort_column = 4;  // past column_count
    list_->sort_rows();
    EXPECT_EQ(text(0, 0), "5/3/2020");
    list_->sort_column = 0;
    list_->sort_rows();
    EXPECT_EQ(text(0, 0), "12/11/2019");
}

TEST_F(ColumnListTest, RowTextsPerColumnIdWithDashesForAbsentValues) {
    list_->clear_columns();
    list_->add_column(3, 0, 100.0f, true, nullptr, 0, 0, 0);
    list_->add_column(0, 0, 60.0f, false, nullptr, 0, 0, 0);  // fits 60 - 2 x 20 = 20: two characters a line
    list_->add_column(2, 0, 100.0f, true, nullptr, 0, 0, 0);
    add("ab cd", 1, {0, 0}, {7, 1});
    EXPECT_EQ(text(0, 3), "7");
    EXPECT_EQ(text(0, 2), "-");
    // Fitted to the column's 60 less two margins of 20, not to 60 or the default width.
    EXPECT_EQ(text(0, 0), context_.wrap_text("ab cd", 5, 1.0f, 2, 20.0f));
    EXPECT_NE(text(0, 0), context_.wrap_text("ab cd", 5, 1.0f, 2, 60.0f));
    EXPECT_EQ(text(0, 1), "");  // no column with id 1
    NameHandle* n = StringPool::instance().intern("icon");
    list_->set_kind_icons(n, n, n);
    list_->set_kind_icons(n, n, n);
    name_release(n);
    EXPECT_EQ(textures_.refs("icon"), 3) << "a second populate gives the first icons back";
    EXPECT_FALSE(list_->columns[0].selectable);
    EXPECT_TRUE(list_->columns[1].selectable);
    EXPECT_FALSE(list_->columns[2].selectable);
    list_->dispose();
    EXPECT_EQ(textures_.refs("icon"), 0);
}

// Filler rows fill what the canvas (1080 high) shows of the view and keep the stripes' parity: a
// view inside the canvas to its bottom, one that starts far above the canvas (the rows above it
// passed over), and one far taller than any screen.
TEST_F(ColumnListTest, FillerRowsFillWhatTheCanvasShows) {
    add("1/1/2000");
    add("2/1/2000");
    const struct {
        float y, height;
        int32_t fillers;
        float first_filler_top, last_filler_bottom;
    } cases[] = {
        {0, 240, 8, 48, 240},            // to the view's bottom
        {-960, 2400, 45, 0, 1080},       // 38 rows above the canvas passed over
        {600, 1e9f, 43, 648, 1680},      // one canvas's height below the view's top
        {-1e9f, 2e9f, 46, -16, 1088},    // items and fillers far above the canvas
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        list_->set_y(0, c.y);
        list_->set_height(0, c.height);
        list_->invalidate();
        ScissorStack scissor;
        list_->draw_content(&context_, &scissor, nullptr);
        const DrawList2D& dl = *list_->draw_list;
        int32_t fillers = 0, even = 0;
        float first = 1e30f, last = -1e30f;
        for (int32_t i = 0; i < dl.element_count(); ++i) {
            const ElementBox b = element_box(dl, i);
            if (b.x1 - b.x0 != 800.0f || b.y0 < std::floor(c.y) + 48.0f) continue;
            ++fillers;
            first = std::min(first, b.y0);
            last = std::max(last, b.y1);
            // Rows 0 and 1 are the items: a filler row whose index is even lies an even number of
            // rows from the list's top.
            const auto row = static_cast<int64_t>(std::llround((static_cast<double>(b.y0) - std::floor(c.y)) / 24.0));
            const bool even_colour = b.r == list_->stripe_colour_even.r && b.g == list_->stripe_colour_even.g &&
                                     b.b == list_->stripe_colour_even.b;
            if (even_colour) ++even;
            EXPECT_EQ(even_colour, row % 2 == 0) << b.y0;
        }
        EXPECT_EQ(fillers, c.fillers);
        EXPECT_EQ(even, (c.fillers + 1) / 2);
        EXPECT_FLOAT_EQ(first, c.first_filler_top);
        EXPECT_FLOAT_EQ(last, c.last_filler_bottom);
    }
}

TEST_F(ColumnListTest, DrawsStripesKindIconAndFillerRows) {
    NameHandle* n = StringPool::instance().intern("icon");
    list_->set_kind_icons(n, n, n);
    name_release(n);
    add("1/1/2000", 2, {0, 0}, {3, 1});
    add("2/1/2000", 9, {4, 1}, {0, 0});
    list_->select(1);
    list_->set_highlight_mode(kHighlightHidden);
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    const DrawList2D& dl = *list_->draw_list;
    EXPECT_TRUE(list_->is_cache_valid());
    EXPECT_EQ(dl.clip[1], 0);
    EXPECT_EQ(dl.clip[2], 1920);
    EXPECT_EQ(dl.clip[3], 240);
    // Row 0: stripe then its icon (kind 2); row 1 (selected, highlight) ; eight filler rows.
    // Elements: highlight (2 quads) for row 1, stripe for row 0, icon, fillers.
    int32_t stripes = 0, icons = 0;
    for (int32_t i = 0; i < dl.element_count(); ++i) {
        const ElementBox b = element_box(dl, i);
        if (b.x1 - b.x0 == 800.0f) ++stripes;
        else {
            ++icons;
            // 32 x 16 scaled by min(24 / 16, 1): centred 16 left of the id-2 cell at x 420.
            EXPECT_FLOAT_EQ(b.x1 - b.x0, 32.0f);
            EXPECT_FLOAT_EQ((b.x0 + b.x1) * 0.5f, 420.0f - 16.0f);
        }
    }
    EXPECT_EQ(icons, 1) << "kind 9 draws no icon";
    EXPECT_EQ(stripes, 1 + 2 + 8);
    const auto runs = shown_runs(dl);
    bool dash_after_icon = false;
    for (const auto& r : runs)
        if (r.text == "-" && std::abs(r.x * 1920.0f - 452.0f) < 0.01f) dash_after_icon = true;
    EXPECT_TRUE(dash_after_icon) << "value a absent: a dash after the icon";

    textures_.made["icon"]->loaded = false;
    list_->invalidate();
    list_->draw_content(&context_, &scissor, nullptr);
    EXPECT_FALSE(list_->is_cache_valid()) << "an icon still loading keeps the drawing open";
}

class ColumnListScriptTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
    }
    SizedTextures textures_;  // outlives the script's list, collected in TearDown
};

TEST_F(ColumnListScriptTest, FillSortMoveAndDraw) {
    run("l = UiColumnList(env)\n"
        "l:add_column(0, TextAlign.Left, 200, false, 'date')\n"
        "l:add_column(2, TextAlign.Left, 200, false, 'value')\n"
        "l:populate('a', 'b', 'c')\n"
        "l:add_row('5/3/2020', 'x', 0, 1, 12)\n"
        "l:add_row('12/11/2019', 'y', 0, 2, nil, 4)\n"
        "l:add_row('1/1/2021', 'z', 0, 3)\n");
    EXPECT_EQ(number("l.column_count"), 4);
    EXPECT_EQ(number("l.cursor_column"), 1);
    EXPECT_EQ(number("l.icon_scale"), 1);
    auto* l = object<UiColumnList>("l", g_ui_column_list_class);
    ASSERT_NE(l, nullptr);
    run("l:set_data(nil, nil)");
    EXPECT_STREQ(l->rows[0].texts[0]->c_str(), "12/11/2019");
    EXPECT_STREQ(l->rows[0].texts[2]->c_str(), "-");
    EXPECT_STREQ(l->rows[1].texts[2]->c_str(), "12");
    run("l.column_count = 2; l:move_cursor(1, false)");
    EXPECT_EQ(l->selected_index(), 1);
    run("l:move_cursor(1, true)");
    EXPECT_EQ(l->selected_index(), 2) << "right from the end of a line goes on to the next";
    run("l:move_cursor(1, true)");
    EXPECT_EQ(l->selected_index(), 2) << "past the end of a short last line comes round within it";
    LuaBinding::push_object(L, &g_ui_context_class.descriptor, &context_);
    lua_setglobal(L, "ctx");
    ScissorStack scissor;
    LuaBinding::push_object(L, &g_scissor_stack_class.descriptor, &scissor);
    lua_setglobal(L, "scissor");
    l->set_width(0, 400);
    l->set_height(0, 48);
    run("l:draw_content(ctx, scissor)");
    EXPECT_GT(l->draw_list->element_count(), 0);
    EXPECT_NE(run_error("l:add_row('a', 'b', 'not a number', 1)"), "");
    EXPECT_NE(run_error("l:add_row('a', 'b', 0, 1, 'x')"), "");
    run("l = nil");
}

}  // namespace
