// The entry list from scripts: filtered loads, page-edge moves, the first row and scroll bar, the
// entry under the pointer and textures that keep the drawing open until they load.
#include <gtest/gtest.h>

#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/entry_list.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_scroll_bar.h"

namespace {

class EntryListTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        run("l = UiEntryList(env); l:set_grid(3, 4); f = UiEntryFilter()");
        run("function rows(n) local t = {} for i = 1, n do t[i] = {filter_value = i % 2, line_1 = 'e' .. i} end"
            " return t end");
    }
    FakeTextures textures_;
};

TEST_F(EntryListTest, FilterPicksTheEntriesTaken) {
    EXPECT_EQ(number("f.filter_value"), 0);
    EXPECT_TRUE(truth("f.filter_flag_a and f.filter_flag_b"));
    run("f.filter_value = -1; rs = rows(5); rs[6] = {line_1 = 'no value'}; l:load_entries(f, rs)");
    EXPECT_EQ(number("l:item_count()"), 5);  // the table without filter_value is skipped
    run("f.filter_value = 0; l:load_entries(f, rows(5))");
    EXPECT_EQ(number("l:item_count()"), 2);
    EXPECT_EQ(text("l:entry_at(1).line_1 .. l:entry_at(2).line_1"), "e2e4");
    EXPECT_TRUE(truth("l:entry_at(1).id == 0 and l.selected == 1 and l:entry_at(3) == nil"));
    // A table with its own iterator is walked through it.
    run("l:load_entries(f, setmetatable({}, {__pairs = function() return next, {{filter_value = 0}} end}))");
    EXPECT_EQ(number("l:item_count()"), 1);
    // Checked reads; set copies another filter.
    EXPECT_NE(run_error("l:load_entries(f, {{filter_value = 0, line_2 = 4}})").find("line_2"), std::string::npos);
    EXPECT_NE(run_error("l:load_entries(f, {{filter_value = 'x'}})").find("filter_value"), std::string::npos);
    run("g = UiEntryFilter(); g.filter_value = 7; g.filter_name = 'n'; g.filter_flag_b = false; f:set(g)");
    EXPECT_TRUE(truth("f.filter_value == 7 and f.filter_name == 'n' and not f.filter_flag_b and f.filter_flag_a"));
    EXPECT_EQ(number("EntryListKind.text_12:value()"), 3);
}

TEST_F(EntryListTest, MovesGoFromThePageEdge) {
    run("f.filter_value = -1; l:load_entries(f, rows(10)); l.selected = 3");  // entry 2, first row 0
    EXPECT_TRUE(truth("l:move_rows(1)"));
    EXPECT_EQ(number("l.selected"), 5);  // from the last visible (3) on to 4
    EXPECT_EQ(number("l.first_row"), 1);
    run("bar = UiScrollBar(env); l:attach_scroll_bar(bar); l.selected = 10");
    EXPECT_EQ(number("l.first_row"), 6);
    auto* bar = object<UiScrollBar>("bar", g_ui_scroll_bar_class);
    EXPECT_EQ(bar->steps, 6);  // 10 entries, 4 visible
    EXPECT_EQ(bar->position, 6);
    EXPECT_TRUE(truth("l:move_rows(1)"));  // from the last entry: wraps to 0
    EXPECT_EQ(number("l.selected"), 1);
    EXPECT_TRUE(truth("l:move_rows(-1)"));  // from the first: the last
    EXPECT_EQ(number("l.selected"), 10);
    run("l:clear()");
    EXPECT_FALSE(truth("l:move_rows(1)"));
    EXPECT_TRUE(truth("l:selected_item() == nil and l:selected_entry_or_none() == nil"));
}

TEST_F(EntryListTest, PointerFollowsTheDrawnRowsAndTexturesKeepTheDrawOpen) {
    run("f.filter_value = -1; l:load_entries(f, rows(6))");
    run("l:set_layout(0, 0, 0, 0, 0, 300, 0, 400); l.secondary_size = 300; l.row_height = 100");
    auto* list = object<UiEntryList>("l", g_ui_entry_list_class);
    // Row 2 is entry 2 (one per row), whatever the list view's three columns say.
    PointerEventState e{250, 250, false, false, false, 0, false};
    ASSERT_EQ(list->on_pointer(L, &e), 1);
    lua_setglobal(L, "r");
    EXPECT_TRUE(truth("r.hover and r.index == 3"));
    run("l:add_textured_entry(9, 'pic', 'a', 'b', 'c', 'd')");
    EXPECT_EQ(text("l:entry_at(7).line_4"), "d");
    run("l.selected = 7");
    ScissorStack scissor;
    list->draw_content(&context_, &scissor, nullptr);
    EXPECT_FALSE(list->is_cache_valid());  // the loading texture is drawn once it is ready
    textures_.make_ready();
    list->draw_content(&context_, &scissor, nullptr);
    EXPECT_TRUE(list->is_cache_valid());
    run("l:clear()");
    EXPECT_EQ(textures_.live(), 0);
}

}  // namespace
