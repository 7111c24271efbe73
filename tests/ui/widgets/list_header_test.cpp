// The list column header: the column under the pointer with scrolled, pinned and unselectable
// columns, the cursor column, the alternative columns and their shorter walk, the sort highlight,
// the rebuild on column scrolling, the reference on its list and the script class.
#include "ui/widgets/ui_list_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/widgets/widget_fixture.h"

namespace {

// A list view offering one alternative column.
class AltList : public UiListView {
public:
    explicit AltList(UiEnvironment* env) : UiListView(env, 64, 0) { alt.resize(1); alt[0].selectable = 1; }
    std::vector<ColumnSpec>* alternative_columns() override { return offer ? &alt : nullptr; }
    std::vector<ColumnSpec> alt;
    bool offer = true;
};

class ListHeaderTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        list_ = new AltList(&env_);
        list_->set_width(0, 400);
        // Three columns of 100 behind the 48-pixel leading column; the middle one is not selectable.
        list_->add_column(0, 0, 100, true, g_empty_name, 0, 0, 0);
        list_->add_column(1, 0, 100, false, g_empty_name, 0, 0, 0);
        list_->add_column(2, 0, 100, true, g_empty_name, 0, 0, 0);
        list_->first_scrolled_column = 0;
        header_ = new UiListHeader(&env_, list_);
        header_->set_height(0, 30);
    }
    void TearDown() override {
        header_->release();
        list_->release();
        WidgetFixture::TearDown();
    }
    // The reported 1-based index, 0 when the event is not handled; hover and action read back.
    int32_t point(float x, bool action = false, bool* hover = nullptr) {
        const PointerEventState e{x, 10, false, false, action, 0, false};
        const int top = lua_gettop(L);
        if (header_->on_pointer(L, &e) == 0) {
            EXPECT_EQ(lua_gettop(L), top);
            return 0;
        }
        lua_getfield(L, -1, "index");
        lua_getfield(L, -2, "hover");
        lua_getfield(L, -3, "action");
        const auto index = static_cast<int32_t>(lua_tointeger(L, -3));
        if (hover) *hover = lua_toboolean(L, -2) != 0;
        EXPECT_EQ(lua_toboolean(L, -1) != 0, action);
        lua_settop(L, top);
        return index;
    }
    AltList* list_ = nullptr;
    UiListHeader* header_ = nullptr;
};

TEST_F(ListHeaderTest, ReportsTheColumnUnderThePointer) {
    struct Case {
        float x;
        int32_t first_scrolled;
        int32_t expected;
    };
    const Case cases[] = {
        {98, 0, 1},    // column 0
        {20, 0, 1},    // over the leading column: still the first
        {198, 0, 0},   // column 1 is not selectable
        {298, 0, 3},   // column 2
        {390, 0, 3},   // past the columns: the last one
        {450, 0, 0},   // outside the header
        {98, 1, 0},    // scrolled: column 0 is skipped, 1 lies under the pointer
        {198, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        list_->first_scrolled_column = c.first_scrolled;
        EXPECT_EQ(point(c.x), c.expected);
    }
    // A pinned column stays in place when the others scroll.
    list_->first_scrolled_column = 2;
    EXPECT_EQ(point(98), 3);
    list_->columns[0].pinned = 1;
    EXPECT_EQ(point(98), 1);
    EXPECT_EQ(point(198), 3);
}

TEST_F(ListHeaderTest, CursorColumnNeedsTheActionButton) {
    list_->cursor_column = 0;
    bool hover = true;
    EXPECT_EQ(point(98), 0);
    EXPECT_EQ(point(98, true, &hover), 1);
    EXPECT_FALSE(hover);
    EXPECT_EQ(point(298, false, &hover), 3);
    EXPECT_TRUE(hover);
}

TEST_F(ListHeaderTest, AlternativeColumnsFallBackAndWalkTheShorterCount) {
    header_->use_alternative_columns = true;
    EXPECT_EQ(header_->walk_count(), 1);
    EXPECT_EQ(point(298), 1);  // one alternative column: the last one is the first
    list_->offer = false;
    EXPECT_EQ(header_->walk_count(), 3);
    EXPECT_EQ(point(298), 3);
    // More alternative columns than the list has: the walk stops at the list's count.
    list_->offer = true;
    list_->alt.resize(5);
    EXPECT_EQ(header_->walk_count(), 3);
    EXPECT_EQ(header_->column_at(1000), 2);
}

TEST_F(ListHeaderTest, SortHighlightAndRebuildOnColumnScroll) {
    for (int32_t c : {-1, 3, 9}) {
        list_->sort_column = c;
        EXPECT_FALSE(header_->sort_column_highlighted()) << c;
    }
    list_->sort_column = 0;
    EXPECT_TRUE(header_->sort_column_highlighted());
    list_->first_scrolled_column = 1;  // the sorted column scrolled away
    EXPECT_FALSE(header_->sort_column_highlighted());
    header_->highlight_sort_column = false;
    list_->sort_column = 2;
    EXPECT_FALSE(header_->sort_column_highlighted());

    EXPECT_TRUE(header_->refresh_cache_key());
    EXPECT_FALSE(header_->refresh_cache_key());
    list_->first_scrolled_column = 2;
    EXPECT_TRUE(header_->refresh_cache_key());
    EXPECT_EQ(header_->cache_key, 2);
}

TEST_F(ListHeaderTest, WidthAndReferenceOnTheList) {
    EXPECT_FLOAT_EQ(header_->width(), 400.0f);
    header_->widen = true;
    EXPECT_FLOAT_EQ(header_->width(), 400.0f * kHeaderWidthScale);
    const int32_t before = list_->references();
    auto* second = new UiListHeader(&env_, list_);
    EXPECT_EQ(list_->references(), before + 1);
    second->release();
    EXPECT_EQ(list_->references(), before);
}

TEST_F(ListHeaderTest, ScriptClass) {
    ui_list_view_push(L, list_);
    lua_setglobal(L, "view");
    run("h = UiListHeader(env, view); h:set_column_spacing(6); h.no_clip = true; h:set_colour_variant(7)");
    EXPECT_FLOAT_EQ(list_->column_padding, 6.0f);
    EXPECT_TRUE(truth("h.no_clip and h.highlight_sort_column and not h.widen"));
    EXPECT_NE(run_error("UiListHeader(env, env)"), "");
    run("h = nil; view = nil; collectgarbage()");
}

}  // namespace

namespace {

class ListHeaderDrawTest : public ListHeaderTest {
protected:
    void SetUp() override {
        ListHeaderTest::SetUp();
        context_.atlas[kHeaderArrowSprite] = UiAtlasRect{0.25f, 0.5f, 0.25f + 16.0f / 1024.0f, 0.5f + 8.0f / 1024.0f};
        const char* titles[] = {"Name", "Runs", "Wk"};
        const int32_t aligns[] = {1, 0, 3};
        for (int i = 0; i < 3; ++i) {
            Name t(titles[i]);
            name_assign(list_->columns[static_cast<size_t>(i)].title, t.get());
            list_->columns[static_cast<size_t>(i)].align = aligns[i];
        }
        header_->set_width(0, 400);
    }
    void draw() {
        ScissorStack scissor;
        header_->draw_content(&context_, &scissor, nullptr);
    }
    // The x (pixels) of a drawn title, -1 when it is not drawn.
    float title_x(const std::string& t) const {
        if (!header_->draw_list->text_batch) return -1;
        for (const auto& e : header_->draw_list->text_batch->elements())
            if (e.text == t && !e.hidden) return e.x * 1920.0f;
        return -1;
    }
    float title_width(const std::string& t) { return context_.measure_text(t.c_str(), header_->font_slot, 1.0f); }
    // Boxes of the elements textured with the arrow sprite.
    std::vector<ElementBox> arrows() const {
        std::vector<ElementBox> out;
        const DrawList2D& d = *header_->draw_list;
        const UiAtlasRect r = context_.atlas[kHeaderArrowSprite];
        for (int32_t i = 0; i < d.element_count(); ++i) {
            const DrawElement2D& e = d.element(i);
            float u0 = 1e9f;
            for (int32_t k = 0; k < e.vertex_count; ++k) u0 = std::min(u0, e.vertices[k].u);
            if (e.vertex_count && u0 == r.left) out.push_back(element_box(d, i));
        }
        return out;
    }
};

TEST_F(ListHeaderDrawTest, SortedTitlesMakeRoomForTheArrow) {
    const float aw = context_.piece_width(kHeaderArrowSprite), gap = header_->arrow_gap;
    list_->sort_column = 0;  // centred: the title, gap and arrow are centred together
    draw();
    const float tw = title_width("Name");
    const float tx = std::floor(48.0f + (100.0f - tw) * 0.5f - aw * 0.5f - gap * 0.5f);
    EXPECT_NEAR(title_x("Name"), tx, 0.01f);
    ASSERT_EQ(arrows().size(), 1u);
    EXPECT_NEAR(arrows()[0].x0, tx + tw + gap, 0.01f);
    // The sorted column's fill spans the column in the variant colour.
    header_->set_colour_variant(0);
    list_->sort_column = 2;  // right-aligned: the title ends before the gap and the arrow
    header_->invalidate();
    draw();
    const float rw = title_width("Wk");
    const float rx = std::floor(100.0f - rw) + 248.0f - list_->cell_padding - (aw + gap);
    EXPECT_NEAR(title_x("Wk"), rx, 0.01f);
    ASSERT_EQ(arrows().size(), 1u);
    EXPECT_NEAR(arrows()[0].x1, std::floor(100.0f - rw) + rw + 248.0f - list_->cell_padding, 0.01f);
    int32_t fills = 0;
    for (int32_t i = 0; i < header_->draw_list->element_count(); ++i) {
        const ElementBox b = element_box(*header_->draw_list, i);
        fills += element_style(*header_->draw_list, i) == 469 && b.x0 == 248.0f && b.x1 == 348.0f;
    }
    EXPECT_EQ(fills, 1);
    // Unsorted titles: the left-aligned one at the cell padding.
    EXPECT_NEAR(title_x("Runs"), 148.0f + list_->cell_padding, 0.01f);
}

TEST_F(ListHeaderDrawTest, ScrolledColumnsRedrawOnTheirOwnAndUnsortedHasNoArrow) {
    list_->sort_column = -1;
    draw();
    EXPECT_TRUE(arrows().empty());
    EXPECT_GE(title_x("Name"), 0.0f);
    EXPECT_TRUE(header_->is_cache_valid());
    list_->first_scrolled_column = 1;  // the list scrolls; nobody invalidates the header
    list_->sort_column = 0;            // the sorted column is scrolled away: no fill, no arrow
    draw();
    EXPECT_LT(title_x("Name"), 0.0f);
    EXPECT_GE(title_x("Runs"), 0.0f);
    EXPECT_TRUE(arrows().empty());
    // A title too wide for its column is drawn smaller.
    Name wide("A very long column title indeed");
    name_assign(list_->columns[1].title, wide.get());
    header_->invalidate();
    draw();
    float wide_size = 0.0f, plain_size = 0.0f;
    for (const auto& e : header_->draw_list->text_batch->elements()) {
        if (e.hidden || e.text.empty()) continue;
        (e.text == "Wk" ? plain_size : wide_size) = e.size;
    }
    EXPECT_GT(wide_size, 0.0f);
    EXPECT_LT(wide_size, plain_size);
}

}  // namespace
