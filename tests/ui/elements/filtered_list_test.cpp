// The filtered list: the filter's rules, loading a test catalogue (cells by column id, pictures,
// locks, selection by id), counting, the sort, grid moves, the tile drawing and the script
// classes with their row array.
#include "ui/elements/filtered_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/modules/availability_filter.h"
#include "tests/ui/elements/catalogue_fixture.h"
#include "tests/ui/elements/panel_fixture.h"

extern LuaBoundClass g_id_table_class;

namespace {

class FilteredListTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        cat_.entry({.id = 0, .name = "Alpha", .second = "first", .flag = 2, .detail_a = 7, .detail_b = 8})
            .entry({.id = 1, .name = "Beta", .link_id = 44})
            .entry({.id = 1030, .name = "Gamma"})
            .named("Balanced")   // code 11
            .named("Attacking")  // code 12
            .group_a(12)
            .group_b(11);
        list_ = new UiFilteredList(&env_);
        list_->set_width(0, 5010.0f);  // tiles 500 wide with ten to a line: cell texts fit
        list_->row_height = 80.0f;
        ui_list_view_push(L, list_);
        lua_setglobal(L, "l");
        LuaBinding::push_object(L, &g_id_table_class.descriptor, cat_.table.get());
        lua_setglobal(L, "cat");
    }
    void TearDown() override {
        run("l = nil; cat = nil; collectgarbage(); collectgarbage()");
        list_->release();
        PanelFixture::TearDown();
    }
    FilterCandidate candidate(int32_t id, uint8_t code) const {
        FilterCandidate c{};
        c.id = id;
        c.present = id == -2 ? 0 : 1;
        if (id == -2) c.id = 0;
        c.code = code;
        return c;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ColumnRecord15& r : list_->rows) out.push_back(r.cell_text[1]->c_str());
        return out;
    }

    TestCatalogue cat_;
    UiFilteredList* list_ = nullptr;
    AvailabilityFilter open_;
};

TEST_F(FilteredListTest, FilterRules) {
    auto name = [](const char* s) { return StringPool::instance().intern(s); };
    struct Case {
        const char* what;
        int32_t id;  // -2: a candidate without an id
        uint8_t code;
        void (*setup)(UiListFilter&);
        bool expected;
    };
    const Case cases[] = {
        {"empty admits an entry", 0, 53, [](UiListFilter&) {}, true},
        {"empty admits code 40", -2, 40, [](UiListFilter&) {}, true},
        {"special 41", -2, 41, [](UiListFilter&) {}, false},
        {"special 46", -2, 46, [](UiListFilter&) {}, false},
        {"47 is not special", -2, 47, [](UiListFilter&) {}, true},
        {"special 48", -2, 48, [](UiListFilter&) {}, false},
        {"special 49", -2, 49, [](UiListFilter&) {}, false},
        {"50 admitted", -2, 50, [](UiListFilter&) {}, true},
        {"include_special", -2, 44, [](UiListFilter& f) { f.include_special = {1, 1}; }, true},
        {"include_special set false", -2, 44, [](UiListFilter& f) { f.include_special = {0, 1}; }, false},
        {"flagged_only without entry", -2, 11, [](UiListFilter& f) { f.flagged_only = {1, 1}; }, false},
        {"flagged_only id not in catalogue", 500, 53, [](UiListFilter& f) { f.flagged_only = {1, 1}; }, false},
        {"flagged_only flagged entry", 0, 53, [](UiListFilter& f) { f.flagged_only = {1, 1}; }, true},
        {"flagged_only plain entry", 1, 53, [](UiListFilter& f) { f.flagged_only = {1, 1}; }, false},
        {"flagged_only unset value true", 1, 53, [](UiListFilter& f) { f.flagged_only = {1, 0}; }, true},
        {"exclude_flagged group A code", -2, 12, [](UiListFilter& f) { f.exclude_flagged = {1, 1}; }, false},
        {"exclude_flagged flagged entry", 0, 53, [](UiListFilter& f) { f.exclude_flagged = {1, 1}; }, false},
        {"exclude_flagged plain overflow entry", 1030, 53, [](UiListFilter& f) { f.exclude_flagged = {1, 1}; }, true},
        {"group_b_only in B", -2, 11, [](UiListFilter& f) { f.group_b_only = {1, 1}; }, true},
        {"group_b_only in neither", -2, 10, [](UiListFilter& f) { f.group_b_only = {1, 1}; }, false},
        {"group_a_only in A", -2, 12, [](UiListFilter& f) { f.group_a_only = {1, 1}; }, true},
        {"group_a_only in B only", -2, 11, [](UiListFilter& f) { f.group_a_only = {1, 1}; }, false},
    };
    for (const Case& c : cases) {
        UiListFilter f;
        c.setup(f);
        EXPECT_EQ(UiFilteredList::passes_filter(candidate(c.id, c.code), f, *cat_.table), c.expected) << c.what;
    }
    // Names: the entry's own name, or the code's name without an entry; letters without case.
    UiListFilter f;
    NameHandle* n = name("ATT");
    name_assign(f.name_include, n);
    EXPECT_TRUE(UiFilteredList::passes_filter(candidate(-2, 12), f, *cat_.table));  // "Attacking"
    EXPECT_FALSE(UiFilteredList::passes_filter(candidate(0, 53), f, *cat_.table));  // "Alpha"
    name_assign(f.name_include, g_empty_name);
    name_release(n);
    n = name("gam");
    name_assign(f.name_exclude, n);
    EXPECT_FALSE(UiFilteredList::passes_filter(candidate(1030, 53), f, *cat_.table));
    EXPECT_TRUE(UiFilteredList::passes_filter(candidate(1, 53), f, *cat_.table));
    name_release(n);
}

TEST_F(FilteredListTest, LoadsCellsPicturesAndLocksAndCountsTheSameRows) {
    for (int32_t id : {0, 1, 10, 3, 8})
        list_->add_column(id, 0, 100.0f, true, g_empty_name, 0, 0, 0);
    UiListFilter f;
    AvailabilityFilter no_group_0;
    no_group_0.group_mask = ~1u;
    list_->load_entries(*cat_.table, &pictures_, &no_group_0, f, true, 1030);
    // Named entries first, then the built-in and overflow entries, in catalogue order.
    EXPECT_EQ(names(), (std::vector<std::string>{"Balanced", "Attacking", "Alpha", "Beta", "Gamma"}));
    const ColumnRecord15& alpha = list_->rows[2];
    EXPECT_STREQ(alpha.cell_text[0]->c_str(), "0");
    EXPECT_EQ(alpha.cell_value[3], 7);
    EXPECT_EQ(alpha.cell_value[8], 8);
    EXPECT_STREQ(alpha.cell_text[8]->c_str(), "8");
    EXPECT_STREQ(list_->rows[3].cell_text[10]->c_str(), "44");
    // A row of a code only: its code as id 0, -1 as link id, no detail.
    EXPECT_STREQ(list_->rows[0].cell_text[0]->c_str(), "11");
    EXPECT_EQ(list_->rows[0].cell_value[10], -1);
    EXPECT_EQ(list_->rows[0].cell_value[3], 0);
    // A code in group B is locked while group 0 is unavailable; others are not.
    EXPECT_TRUE(list_->rows[0].locked);
    EXPECT_FALSE(list_->rows[1].locked);
    // Pictures: the default one for entries, the code's own for the others.
    EXPECT_EQ(pictures_.refs("tile_custom"), 3);
    EXPECT_EQ(pictures_.refs("tile_balanced"), 1);
    EXPECT_EQ(list_->selected_row()->entry_id(), 1030);

    // Loading again releases the first load's pictures; an id no row has leaves the selection
    // settled inside the rows.
    list_->load_entries(*cat_.table, &pictures_, &open_, f, true, 777);
    EXPECT_EQ(pictures_.live(), 5);
    EXPECT_FALSE(list_->rows[0].locked);
    ASSERT_NE(list_->selected_row(), nullptr);

    // count_matching equals the rows a load produces, filter by filter.
    struct Case {
        void (*setup)(UiListFilter&);
        bool include_all;
    };
    const Case cases[] = {{[](UiListFilter&) {}, true},
                          {[](UiListFilter& g) { g.flagged_only = {1, 1}; }, true},
                          {[](UiListFilter& g) { g.exclude_flagged = {1, 1}; }, true},
                          {[](UiListFilter& g) { g.group_a_only = {1, 1}; }, true},
                          {[](UiListFilter&) {}, false}};
    for (const Case& c : cases) {
        UiListFilter g;
        c.setup(g);
        list_->load_entries(*cat_.table, &pictures_, &open_, g, c.include_all, -1);
        EXPECT_EQ(UiFilteredList::count_matching(*cat_.table, g, c.include_all), list_->item_count());
    }
    list_->clear_rows();
    EXPECT_EQ(pictures_.live(), 0);
    EXPECT_EQ(list_->selected_row(), nullptr);
}

TEST_F(FilteredListTest, SortPutsEntryRowsFirstByEntryId) {
    const GraphSlot* a = cat_.table->find(1030);
    const GraphSlot* b = cat_.table->find(1);
    const GraphSlot* c = cat_.table->find(0);
    struct R {
        const GraphSlot* entry;
        uint8_t code;
    };
    for (R r : {R{nullptr, 11}, R{a, 54}, R{b, 53}, R{b, 54}, R{nullptr, 12}, R{c, 54}}) {
        ColumnRecord15& row = list_->rows.emplace_back();
        row.entry = r.entry;
        row.code = r.code;
    }
    list_->sort_rows();
    std::vector<int32_t> front;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list_->rows[static_cast<size_t>(i)].code, 54);
        front.push_back(list_->rows[static_cast<size_t>(i)].entry_id());
    }
    EXPECT_EQ(front, (std::vector<int32_t>{0, 1, 1030}));
    for (size_t i = 3; i < list_->rows.size(); ++i) EXPECT_NE(list_->rows[i].code, 54);
}

TEST_F(FilteredListTest, GridMovesWrapAndFallBack) {
    struct Case {
        int32_t count, per_line, from, delta;
        bool within;
        int32_t to;
        bool changed;
    };
    const Case cases[] = {
        {23, 10, 15, 1, false, 0, true},    // past the end wraps to item 0
        {23, 10, 3, -1, false, 22, true},   // before the start wraps to the last item
        {23, 10, 4, 1, false, 14, true},
        {23, 10, 12, 1, true, 13, true},
        {23, 10, 22, -1, true, 21, true},   // within the last, partial line
        {23, 10, 20, -1, true, 19, true},   // the line is that of the moved-to index
        {3, 20, 2, 1, true, 0, false},      // ten tries fail: 0 made current, so no change
        {3, 20, 0, 1, true, 1, true},
        {5, 0, 2, 1, false, 2, false},      // no tiles per line: no move
        {5, -3, 2, 1, true, 2, false},
    };
    for (const Case& c : cases) {
        list_->clear_rows();
        for (int32_t i = 0; i < c.count; ++i) list_->rows.emplace_back();
        list_->tiles_per_row = c.per_line;
        list_->selected = c.from;
        EXPECT_EQ(list_->move_selection_grid(c.delta, c.within), c.changed) << c.from << " by " << c.delta;
        EXPECT_EQ(list_->selected, c.to) << c.from << " by " << c.delta;
    }
    list_->clear_rows();
    EXPECT_FALSE(list_->move_selection_grid(1, false));
}

TEST_F(FilteredListTest, DrawsTilesWithTheSelectedStylesAndWaitsForPictures) {
    list_->tiles_per_row = 2;
    list_->set_width(0, 210.0f);  // tiles 100 x 80, boxes 90 x 70 from (10, 15)
    list_->visible_rows = 1;
    UiListFilter f;
    list_->load_entries(*cat_.table, &pictures_, &open_, f, true, -1);
    ASSERT_EQ(list_->item_count(), 5);
    list_->select(1);
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    const DrawList2D& d = *list_->draw_list;
    int32_t selected_fills = 0, other_fills = 0;
    for (int32_t i = 0; i < d.element_count(); ++i) {
        selected_fills += element_style(d, i) == 469;
        other_fills += element_style(d, i) == 472;
    }
    EXPECT_EQ(selected_fills, 1);
    EXPECT_EQ(other_fills, 1);  // one line of two tiles: the rest is out of view
    // The pictures are not ready: none drawn and the geometry stays invalid.
    EXPECT_FALSE(list_->is_cache_valid());
    pictures_.ready_all();
    list_->draw_content(&context_, &scissor, nullptr);
    EXPECT_TRUE(list_->is_cache_valid());
    std::vector<ElementBox> pictures;
    std::vector<int32_t> blends;
    for (int32_t i = 0; i < d.element_count(); ++i) {
        const ElementBox b = element_box(d, i);
        if (b.x1 - b.x0 == 90.0f && b.y1 - b.y0 == 70.0f - kTilePictureInset) {
            pictures.push_back(b);
            blends.push_back(d.element(i).blend);
        }
    }
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].x0, 10.0f);
    EXPECT_EQ(pictures[1].x0, 110.0f);
    EXPECT_EQ(pictures[0].y0, 15.0f);
    // Rows 0 and 1 are codes without entries: the plain tile colour; row 0 is in group B and
    // group 0 is open, so nothing is locked.
    EXPECT_EQ(pictures[0].r, 255);
    EXPECT_EQ(blends, (std::vector<int32_t>{0, 0}));
    // Lines past the rows draw nothing.
    list_->first_line = 3;
    list_->invalidate();
    list_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(d.element_count(), 0);
}

TEST_F(FilteredListTest, ScriptClassesAndRowArray) {
    run("f = UiListFilter(); assert(f.flagged_only == nil); f.flagged_only = true; f.name_include = 'be'; "
        "g = UiListFilter(); g:set(f); assert(g.flagged_only == true and g.name_include == 'be'); "
        "f.flagged_only = nil; assert(f.flagged_only == nil); f.name_include = 'zzz'");
    run("open = AvailabilityFilter(); l:load_entries(0, cat, 0, 0, open, UiListFilter(), true, 1030)");
    EXPECT_EQ(list_->item_count(), 5);
    run("assert(l.rows.length == 5); assert(l:selected_row().entry_id == 1030); "
        "assert(UiFilteredList.count_matching(cat, UiListFilter(), true) == 5); "
        "assert(UiFilteredList.count_matching(cat, f, true) == 0); "
        "assert(l:move(1, true) == true); assert(l.selected_row_or_none.entry_id == -1); "
        "assert(l.selected_row_or_none.name_a == '')");
    EXPECT_NE(run_error("l:load_entries(0, cat, 0, 0, open, 5, true)").find("UiListFilter"), std::string::npos);
    EXPECT_NE(run_error("l:load_entries(0, 3, 0, 0, open, f, true)").find("IdTable"), std::string::npos);
    // Copies of rows hold their own picture references.
    run("collectgarbage(); collectgarbage()");
    const int32_t before = pictures_.refs("tile_custom");
    run("copy = ColumnRecord15Array(); copy:append(l.rows:get(4)); copy:append(l.rows:at(5)); "
        "assert(copy.length == 2 and copy:get(1).entry_id == 1 and copy:get(2).entry_id == 1030); "
        "collectgarbage(); collectgarbage()");
    EXPECT_EQ(pictures_.refs("tile_custom"), before + 2);
    run("l:clear_rows(); assert(l.selected_row_or_none == nil and l:selected_row() == nil); "
        "collectgarbage(); collectgarbage()");
    EXPECT_EQ(pictures_.refs("tile_custom"), 2);
    run("n = 0; for i, r in copy:iterate() do n = n + r.entry_id end; assert(n == 1031); "
        "l.rows:append(copy:get(1)); assert(l:is_last_selected() == true and l.rows.length == 1); "
        "copy:clear(); copy = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(list_->item_count(), 1);
    list_->clear_rows();
    EXPECT_EQ(pictures_.live(), 0);
}

// Documents: rows keep the array's order (no sort), only entries with details that pass the
// filter (judged on the catalogue's entry of the same id), the document texts and numbers in
// their cells, selection by link id, and the documents held while rows point into them.
TEST_F(FilteredListTest, LoadsDocumentTables) {
    for (int32_t id : {9, 12}) list_->add_column(id, 0, 100.0f, true, g_empty_name, 0, 0, 0);
    run("function doc(id, name, link, details, values) "
        "  local d = StoredDocument(); d.id = id; d.name = name; d.link_id = link; "
        "  if details then d:set_details(7, 8) end; d.object = values; return d end "
        "v = {stars_a = 2.5, number_c = 1.5, name_a = 'north', name_b = 'south', number_a = 12, number_d = 34} "
        "docs = {{document = doc(1, 'Bee', 90, true, v), number_b = 3}, "
        "        {document = doc(0, 'Ay', 91, true, v), number_b = 4}, "
        "        {document = doc(1030, 'Gee', 92, false, v), number_b = 5}} "
        "weak = setmetatable({docs[1].document}, {__mode = 'v'}) "
        "l:load_from_tables(docs, UiListFilter(), 91, 0, 0, 0, cat)");
    ASSERT_EQ(list_->item_count(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bee", "Ay"}));
    const ColumnRecord15& bee = list_->rows[0];
    EXPECT_EQ(bee.code, 54);
    EXPECT_STREQ(bee.cell_text[14]->c_str(), "south");
    EXPECT_STREQ(bee.cell_text[10]->c_str(), "34");
    EXPECT_STREQ(bee.cell_text[11]->c_str(), "12");
    EXPECT_STREQ(bee.name_a->c_str(), "north");
    EXPECT_EQ(bee.number_a, 12);
    EXPECT_FLOAT_EQ(bee.number_c, 1.5f);
    EXPECT_EQ(bee.cell_value[9], 25000);
    EXPECT_EQ(bee.cell_value[12], 3);
    EXPECT_STREQ(bee.cell_text[12]->c_str(), "3");
    EXPECT_EQ(pictures_.refs("tile_custom"), 2);
    EXPECT_EQ(list_->selected, 1);  // link id 91

    // The rows point into the documents: the script dropping them frees nothing until cleared.
    run("docs = nil; collectgarbage(); collectgarbage(); assert(weak[1] ~= nil)");
    EXPECT_STREQ(list_->rows[0].entry->name, "Bee");
    run("l:clear_rows(); collectgarbage(); collectgarbage(); assert(weak[1] == nil)");

    // The filter looks at the catalogue's entry: only id 0 is flagged there.
    run("f = UiListFilter(); f.flagged_only = true "
        "l:load_from_tables({{document = doc(1, 'Bee', 90, true, v), number_b = 3}, "
        "                    {document = doc(0, 'Ay', 91, true, v), number_b = 4}}, f, nil, 0, 0, 0, cat)");
    EXPECT_EQ(names(), (std::vector<std::string>{"Ay"}));

    struct Case {
        const char* element;
        const char* key;
    };
    const Case errors[] = {
        {"{number_b = 1}", "document"},
        {"{document = doc(1, 'B', 0, true, v)}", "number_b"},
        {"{document = doc(1, 'B', 0, true, v), number_b = 1.5}", "number_b"},
        {"{document = doc(1, 'B', 0, true, nil), number_b = 1}", "values"},
        {"{document = doc(1, 'B', 0, true, {stars_a = 1, number_c = 1, name_a = 5, name_b = 'x', number_a = 1, "
         "number_d = 1}), number_b = 1}",
         "name_a"},
        {"{document = doc(1, 'B', 0, true, {stars_a = 1, number_c = 1, name_a = 'x', name_b = 'x', number_a = 1}), "
         "number_b = 1}",
         "number_d"},
        {"{document = doc(1, 'B', 0, true, {number_c = 1, name_a = 'x', name_b = 'x', number_a = 1, number_d = 1}), "
         "number_b = 1}",
         "stars_a"},
    };
    for (const Case& c : errors) {
        const std::string e =
            run_error(std::string("l:load_from_tables({") + c.element + "}, UiListFilter(), nil, 0, 0, 0, cat)");
        EXPECT_NE(e.find(c.key), std::string::npos) << c.element << ": " << e;
    }
    EXPECT_NE(run_error("l:load_from_tables({}, UiListFilter(), nil, 0, 0, 0, 3)").find("IdTable"), std::string::npos);
    run("l:clear_rows()");
    EXPECT_EQ(pictures_.live(), 0);
}

}  // namespace
