// A menu screen from scripts: a column list and an option list filled from fixture rows and
// match documents, sorted and moved, drawn behind a backdrop and under a table header.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/list_backdrop.h"
#include "ui/elements/column_list.h"
#include "ui/elements/option_list.h"
#include "ui/elements/table_header.h"

// Builds three column-list rows and three option-list entries in one Lua chunk, then checks from
// C++ what the native lists made of them. The script leaves its nodes in globals, which the test
// looks up by name to read the sorted rows and the selection. Sizes are set next and each node is
// drawn once, because the element, backdrop and caption checks at the end read the draw lists
// those calls fill.
extern LuaBoundClass g_scissor_stack_class;

namespace {

class MenuListsScriptTest : public WidgetFixture {
protected:
    // The globals hand scripts the same context and scissor stack that the C++ draw calls pass, so
    // a list can be drawn from either side.
    void SetUp() override {
        WidgetFixture::SetUp();
        LuaBinding::push_object(L, &g_ui_context_class.descriptor, &context_);
        lua_setglobal(L, "ctx");
        LuaBinding::push_object(L, &g_scissor_stack_class.descriptor, &scissor_);
        lua_setglobal(L, "scissor");
    }
    ScissorStack scissor_;
};

TEST_F(MenuListsScriptTest, FillSortMoveAndDraw) {
    run("rows = {{'3/1/2021', 'Cup final'}, {'30/12/2020', 'Friendly'}, {'1/1/2021', 'League'}}\n"
        "cl = UiColumnList(env)\n"
        "cl:add_column(0, TextAlign.Left, 200, true, 'Date')\n"
        "cl:add_column(1, TextAlign.Left, 300, false, 'Match')\n"
        "cl:populate('k1', 'k2', 'k3')\n"
        "for i, r in ipairs(rows) do cl:add_row(r[1], r[2], i, 0) end\n"
        "cl:set_data(nil, nil)\n"
        "cl.column_count = 1; cl:move_cursor(1, false); cl:move_cursor(1, false)\n"
        "ol = UiOptionList(env)\n"
        "ol:add_column(1, TextAlign.Left, 300, true, 'Name'); ol:add_column(2, TextAlign.Left, 200, false, 'Rating')\n"
        "ol:set_sort_column(1)\n"
        "entries = {}\n"
        "for i, name in ipairs({'beta', 'Alpha', 'alpha'}) do\n"
        "  local d = MatchDocument(); d.valid = true; d.record.slot = 10 - i; d.record.name = name\n"
        "  entries[i] = {document = d, rating_a = i, rating_b = 1, text_1 = name, text_2 = '', text_3 = '', value = i}\n"
        "end\n"
        "ol:load(entries, OptionFilter())\n"
        "back = UiListBackdrop(env); back:attach_list_view(cl)\n"
        "head = UiTableHeader(env); head.column_names = {'Date', 'Match'}; head.column_widths = {0.1, 0.2}\n");
    auto* cl = object<UiColumnList>("cl", g_ui_column_list_class);
    auto* ol = object<UiOptionList>("ol", g_ui_option_list_class);
    ASSERT_TRUE(cl && ol);
    // The order is by date, not by characters: as plain text '1/1/2021' would come first and
    // '30/12/2020' last. Read as day, month, year, 30 December 2020 precedes 1 and 3 January 2021.
    EXPECT_STREQ(cl->rows[0].texts[0]->c_str(), "30/12/2020");
    EXPECT_STREQ(cl->rows[2].texts[0]->c_str(), "3/1/2021");
    EXPECT_EQ(cl->selected_index(), 1) << "two line moves of one item from nothing selected";
    // Folded 'alpha' twice: slot 7 ('alpha') before slot 8 ('Alpha'), then 'beta'.
    EXPECT_TRUE(truth("ol.selected_row.text_1 == 'alpha' and ol.selected_row.record.slot == 7"));
    EXPECT_STREQ(ol->rows[1].text_1->c_str(), "Alpha");
    EXPECT_STREQ(ol->rows[2].text_1->c_str(), "beta");

    // Sizes come before any drawing. The backdrop gets no size of its own here, so its 600 can
    // only come from the attached column list.
    cl->set_width(0, 600);
    cl->set_height(0, 96);
    ol->set_width(0, 600);
    ol->set_height(0, 96);
    run("cl:draw_content(ctx, scissor)");
    ol->draw_content(&context_, &scissor_, nullptr);
    auto* back = object<UiListBackdrop>("back", g_ui_list_backdrop_class);
    auto* head = object<UiTableHeader>("head", g_ui_table_header_class);
    ASSERT_TRUE(back && head);
    back->draw_content(&context_, &scissor_, nullptr);
    head->draw_content(&context_, &scissor_, nullptr);
    EXPECT_GT(cl->draw_list->element_count(), 0);
    EXPECT_GT(ol->draw_list->element_count(), 0);
    EXPECT_EQ(back->draw_list->element_count(), 1);
    EXPECT_FLOAT_EQ(element_box(*back->draw_list, 0).x1, 600.0f) << "the backdrop follows the column list";
    int32_t captions = 0;
    // The batch can hold hidden entries, so its size would not do as a caption count; each visible
    // entry adds 1.
    for (const auto& e : head->draw_list->text_batch->elements()) captions += !e.hidden;
    EXPECT_EQ(captions, 2);
    run("cl = nil; ol = nil; back = nil; head = nil; entries = nil");
}

}  // namespace
