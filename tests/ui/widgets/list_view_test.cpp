// The list view: the column cursor with wrapping, skipping and scrolling, sorting, the expanded
// row, column ids, widths, colour variants, the detail cells, and the script classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_list_view.h"

namespace {

// Rows of texts by column id; counts its sorts.
class TableView : public UiListView {
public:
    explicit TableView(UiEnvironment* env) : UiListView(env, 64, 0) {}
    int32_t item_count() override { return static_cast<int32_t>(rows.size()); }
    // Counts the call and leaves the rows in insertion order, so a test can see how often the view
    // asked for a sort without row indices moving under it.
    void sort_rows() override { ++sorts; }
    // The id doubles as the index into the row's texts, and an id past the end gives the shared
    // empty name: after add_row({"a"}), id 1 is empty. The row index is not checked, so it must be
    // below item_count(). The handle is lent; the reference stays with rows.
    NameHandle* cell_text(int32_t row, int32_t id) override {
        auto& r = rows[static_cast<size_t>(row)];
        return id < static_cast<int32_t>(r.size()) ? r[static_cast<size_t>(id)] : g_empty_name;
    }
    // Gives back the reference that intern took for each text in add_row. A text used in two cells
    // was interned twice, so it is released twice.
    ~TableView() override {
        for (auto& r : rows)
            for (NameHandle* n : r) name_release(n);
    }
    void add_row(std::vector<const char*> texts) {
        std::vector<NameHandle*> r;
        for (const char* t : texts) r.push_back(StringPool::instance().intern(t));
        rows.push_back(r);
    }
    std::vector<std::vector<NameHandle*>> rows;
    int sorts = 0;
};

class ListViewTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        view_ = new TableView(&env_);
        view_->set_width(0, 500);
        view_->set_height(0, 300);
    }
    void TearDown() override {
        // Draw references go first, then the test's own one. Both come before the base teardown,
        // because the view was built on env_.
        view_->release_draw_refs();
        view_->release();
        WidgetFixture::TearDown();
    }
    // Clears the old columns first, so that one view can serve a whole table of cases. Each id
    // equals the column's position.
    void columns(std::vector<bool> selectable, float width = 100) {
        view_->clear_columns();
        for (size_t i = 0; i < selectable.size(); ++i)
            view_->add_column(static_cast<int32_t>(i), 0, width, selectable[i], nullptr, -1, -1, 0);
    }
    TableView* view_ = nullptr;
};

TEST_F(ListViewTest, ColumnCursorWrapsSkipsAndStops) {
    struct Case {
        std::vector<bool> selectable;
        bool wrap;
        int32_t start, delta;
        bool result;
        int32_t cursor;
    };
    const Case cases[] = {
        {{true, true, true}, false, 2, 1, false, 2},
        {{true, true, true}, false, 0, -1, false, 0},
        {{true, true, true}, true, 0, -1, true, 2},
        {{true, true, true}, true, 2, 1, true, 0},
        {{true, false, true}, false, 0, 1, true, 2},   // skips an unselectable column
        {{true, true, false}, false, 1, 1, false, 1},  // an unselectable end: nothing changes
        {{false, false, false}, true, 0, 1, false, 0}, // nothing selectable: stops after n steps
    };
    for (const Case& c : cases) {
        columns(c.selectable);
        view_->wrap_columns = c.wrap ? 1 : 0;
        // Written directly because all cases share one view; otherwise a case would start where
        // the previous one left the cursor.
        view_->cursor_column = c.start;
        EXPECT_EQ(view_->move_column_cursor(c.delta), c.result) << c.start << " " << c.delta;
        EXPECT_EQ(view_->cursor_column, c.cursor) << c.start << " " << c.delta;
    }
    // Wrapping past the last column restores the home column; before the first scrolls the last
    // into view (500 px view, 6 columns of 120).
    columns({true, true, true, true, true, true}, 120);
    view_->wrap_columns = 1;
    view_->home_column = 0;
    view_->cursor_column = 5;
    // Starts away from 0, so the 0 expected after the wrap has to come from the move itself.
    view_->first_scrolled_column = 3;
    view_->last_visible_column = 9;
    EXPECT_TRUE(view_->move_column_cursor(1));
    EXPECT_EQ(view_->cursor_column, 0);
    EXPECT_EQ(view_->first_scrolled_column, 0);
    EXPECT_TRUE(view_->move_column_cursor(-1));
    EXPECT_EQ(view_->cursor_column, 5);
    EXPECT_EQ(view_->first_scrolled_column, 2) << "columns 5..2 make 480, column 1 would pass 500";
}

TEST_F(ListViewTest, SortingExpandedRowsIdsWidthsAndVariants) {
    columns({true, true});
    view_->add_row({"a"});
    view_->add_row({"b"});
    view_->selected = 1;
    view_->set_sort_column(1);  // 1-based in scripts; 0-based here
    EXPECT_EQ(view_->sort_column, 1);
    EXPECT_TRUE(view_->cursor_column_selectable);
    view_->set_sort_column(7);
    EXPECT_FALSE(view_->cursor_column_selectable) << "out of range";
    view_->set_sort_column(1);
    // The cursor already stands on the sort column, so this call flips the direction to descending
    // and the next one flips it back.
    view_->sort_by_cursor_column();
    EXPECT_TRUE(view_->sort_descending);
    view_->sort_by_cursor_column();
    EXPECT_FALSE(view_->sort_descending);
    // Takes the cursor off sort column 1, so the next sort switches columns instead of flipping.
    // The selection and scroll_key get other values first, so that their reset to 0 and -1 can be
    // seen.
    view_->cursor_column = 0;
    view_->selected = 1;
    view_->scroll_key = 4;
    view_->sort_by_cursor_column();
    EXPECT_FALSE(view_->sort_descending) << "another column keeps the direction";
    EXPECT_EQ(view_->sort_column, 0);
    EXPECT_EQ(view_->selected, 0);
    EXPECT_EQ(view_->scroll_key, -1);
    // One sort for each of the three sort_by_cursor_column calls; the three set_sort_column calls
    // added none.
    EXPECT_EQ(view_->sorts, 3);

    EXPECT_EQ(view_->item_rows(0, true), 1);
    view_->add_cell_layout(1, 0, 10, 5, nullptr, 80);
    view_->add_cell_layout(7, 0, 10, 5, nullptr, 80);
    // The two cell layouts make the expanded row three rows high. The same row took one before
    // they were added, and still takes one when it is not expanded.
    EXPECT_EQ(view_->item_rows(0, true), 3);
    EXPECT_EQ(view_->item_rows(0, false), 1);
    std::vector<int32_t> ids;
    view_->collect_ids(ids);
    // Id 1 belongs to both a column and a cell layout but is listed once; 7 comes from a layout
    // alone.
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 7}));

    // Widths: the leading icon, padding, proportional scale.
    view_->clear_columns();
    view_->add_column(0, 0, 100, true, nullptr, 1, 0, 0);
    view_->add_column(1, 0, 50, true, nullptr, 0, 1, 0);
    view_->add_column(2, 0, 150, true, nullptr, 0, 1, 0);
    view_->view_width = 500;
    // Column 0 keeps its fixed 100 and the two proportional columns share the rest: (500 - 100) /
    // (50 + 150) = 2.
    EXPECT_FLOAT_EQ(view_->update_column_scale(), 2.0f);
    view_->column_padding = 1;
    // Padding is added after scaling: 100 + 1 = 101, 50 * 2 + 1 = 101 and 150 * 2 + 1 = 301.
    EXPECT_FLOAT_EQ(view_->total_width(), kLeadingColumnWidth + 101 + 101 + 301);
    view_->first_scrolled_column = 2;
    EXPECT_FLOAT_EQ(view_->extent_sum(3), kLeadingColumnWidth + 101 + 301) << "pinned 0 kept, 1 scrolled away";
    // Takes an id and returns a position, or -1 when no column has that id.
    EXPECT_EQ(view_->find_column(2), 2);
    EXPECT_EQ(view_->find_column(9), -1);

    struct Variant {
        int32_t v;
        int32_t a, b;
        uint32_t c;
    };
    const Variant variants[] = {{0, 469, 472, kListTextColourAlt}, {1, 470, 473, kListTextColourAlt},
                                {2, 471, 474, kListTextColour}};
    for (const Variant& v : variants) {
        view_->set_colour_variant(v.v);
        EXPECT_EQ(view_->variant_colour_a, test_style_word(v.a));
        EXPECT_EQ(view_->variant_colour_b, test_style_word(v.b));
        EXPECT_EQ(view_->variant_colour_c, v.c);
        EXPECT_EQ(view_->variant_colour_d, kListTextColour);
    }
    // Variant 2 was set last, so its 469 + 2 = 471 has to survive, while the number 5 itself is
    // still stored.
    view_->set_colour_variant(5);
    EXPECT_EQ(view_->variant_colour_a, test_style_word(471)) << "other variants change no colour";
    EXPECT_EQ(view_->colour_variant, 5);
}

TEST_F(ListViewTest, DetailCellsSkipEmptyTextsAndLabels) {
    view_->add_row({"", "value1", "value2"});
    NameHandle* label = StringPool::instance().intern("Lbl");
    view_->add_cell_layout(0, 0, 200, 10, label, 100);  // empty text: neither label nor value
    view_->add_cell_layout(1, 0, 200, 40, label, 100);  // label (ends at 192) and value
    view_->add_cell_layout(2, 3, 300, 70, nullptr, 0);  // value only, ending at its anchor
    // The test gives up its own reference before drawing, so the label has to live on through the
    // layouts that use it.
    name_release(label);
    view_->fade_level = 1.0f;
    view_->draw_item_cells(nullptr, &context_, 10, 100, 480, 1.0f, 1.0f, 0);
    ASSERT_NE(view_->draw_list->text_batch, nullptr);
    const auto& runs = view_->draw_list->text_batch->elements();
    // Layout 0 adds no run, layout 1 adds its label and value, and layout 2 adds its value: 0 + 2
    // + 1 = 3.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "Lbl");
    // The label ends at its anchor. "Lbl" measures 30, so it starts at 10 + 192 - 30 = 172, where
    // 10 is the x the cells are drawn from. Runs hold fractions of the 1920 wide target, hence the
    // factor.
    EXPECT_FLOAT_EQ(runs[0].x * 1920, 10 + 192 - 30);
    EXPECT_EQ(runs[1].text, "value1");
    EXPECT_FLOAT_EQ(runs[1].x * 1920, 210);
    EXPECT_EQ(runs[2].text, "value2");
    EXPECT_FLOAT_EQ(runs[2].x * 1920, 310 - 60);
    EXPECT_EQ(runs[2].colour[0], 0x20);
}

TEST_F(ListViewTest, ScriptClasses) {
    // Script and test work on the same object, so the checks below can read in C++ what the script
    // changed.
    ui_list_view_push(L, view_);
    lua_setglobal(L, "view");
    run(R"(
        view:add_column(1, TextAlign.Right, 120, true, "Name")
        view:add_column_ex(2, 0, 80, true, false, nil, true, 9)
        view:add_cell_layout(2, 0, 100, 5, "Runs", 60)
        view:set_sort_column(1)
        col = ColumnSpec(); col.title = "T"; col.width = 3; col.align = TextAlign.Top; col.pinned = true
    )");
    ASSERT_EQ(view_->columns.size(), 2u);
    EXPECT_EQ(std::string(view_->columns[0].title->c_str()), "Name");
    EXPECT_EQ(view_->columns[0].align, 2);
    EXPECT_TRUE(view_->columns[1].proportional);
    EXPECT_FALSE(view_->columns[1].selectable);
    EXPECT_TRUE(view_->columns[1].pinned);
    EXPECT_EQ(view_->columns[1].user_value, 9);
    EXPECT_FLOAT_EQ(view_->cell_layouts[0].label_x, 100 - kLabelGap);
    EXPECT_TRUE(truth("view.sort_column == 1 and view.cursor_column == 1 and view.cursor_column_selectable"));
    // A position past the last column answers false instead of raising an error.
    EXPECT_TRUE(truth("view:is_column_selectable(0) and not view:is_column_selectable(1) and not view:is_column_selectable(5)"));
    EXPECT_TRUE(truth("col.title == 'T' and col.width == 3 and col.align == TextAlign.Top and col.pinned"));
    run("view.list_mode = UiListViewMode.mode_c");
    EXPECT_EQ(view_->list_mode, 2);
    EXPECT_TRUE(truth("view.list_mode == UiListViewMode.mode_c and view:cell_object(0, 1) == nil"));
    // Scripts can read this property, but assigning to it makes the chunk fail.
    EXPECT_FALSE(script_run_string(L, "view.cursor_column_selectable = false", "=test", 0));
    EXPECT_NE(run_error("view:add_column('x', 0, 1, true)").find("number"), std::string::npos);
    // Drops the script's hold on the view before TearDown releases it.
    run("view = nil");
}

}  // namespace
