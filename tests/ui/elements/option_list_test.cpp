// The option list: filtering entries by record name and flag, the folded-text sort with rows
// without a valid record last in load order and slot tie-breaks, selection by link id, rows that
// keep their documents, the five-star cells, and the script classes.
#include "ui/elements/option_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/widgets/widget_fixture.h"

namespace {

// Feeds hand-made documents through UiOptionList::load and checks the rows that come out. A
// document supplies the record (name, slot, link id, flags), while the entry around it supplies
// the cell texts and ratings, so filtering and sorting can be told apart. Whether a row counts as
// having a record depends on data_loaded, not on the document being there: an invalid one still
// carries its name and slot. Tests load first, then read rows, selection or the draw list; the
// last one takes the same path from Lua.
MatchDocumentRef make_document(const char* name, int32_t slot, int32_t link, bool valid, uint8_t flags = 0) {
    auto d = std::make_shared<MatchDocument>();
    std::snprintf(d->record.name, sizeof d->record.name, "%s", name);
    d->record.slot = slot;
    d->record.link.document_id = link;
    d->record.flags = flags;
    d->data_loaded = valid ? 1 : 0;
    return d;
}

// Takes over the caller's document reference by moving it, so the entry adds no extra owner.
// Ratings default to 0, which fills no star, and value is the same for each entry, so rows cannot
// be told apart by it.
OptionEntry entry(MatchDocumentRef d, const char* text_1, float rating_a = 0.0f, float rating_b = 0.0f) {
    OptionEntry e;
    e.document = std::move(d);
    e.text_1 = text_1;
    e.rating_a = rating_a;
    e.rating_b = rating_b;
    e.value = 9;
    return e;
}

class OptionListTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        list_ = new UiOptionList(&env_);
        list_->set_width(0, 800);
        list_->set_height(0, 240);
        list_->show_leading_icon = 0;
        // Column position and column id differ here: position 0 is id 1, position 1 is id 0,
        // position 2 is id 2. sort_column takes a position, whereas a row's texts are indexed by
        // id, so texts[0] is the slot cell although id 0 is the second column.
        list_->add_column(1, 0, 300.0f, true, nullptr, 0, 0, 0);
        list_->add_column(0, 0, 100.0f, true, nullptr, 0, 0, 0);
        list_->add_column(2, 0, 200.0f, false, nullptr, 0, 0, 0);
        list_->sort_column = 0;  // by the text of id 1
    }
    void TearDown() override {
        // The list was built on the base fixture's env_, so it is given up before the base tears
        // down.
        list_->release();
        WidgetFixture::TearDown();
    }
    // row is a position after filtering and sorting, not an entry index, and must be below
    // item_count().
    std::string text_1(int32_t row) { return list_->rows[static_cast<size_t>(row)].text_1->c_str(); }

    UiOptionList* list_ = nullptr;
    OptionFilter filter_;
};

TEST_F(OptionListTest, FilterKeepsByNameAndFlag) {
    // The row texts a, b and c differ from the record names, so a name match proves that the
    // filter reads the record. The third entry has no valid record but can still be matched by
    // name and flag. Its flags are 5, which shows that bit 4 is tested on its own.
    const std::vector<OptionEntry> entries = {entry(make_document("Final at Lords", 1, 11, true, 4), "a"),
                                              entry(make_document("Friendly", 2, 12, true, 0), "b"),
                                              entry(make_document("lords test", 3, 13, false, 4 | 1), "c")};
    // 'LORDS' finds both 'Final at Lords' and 'lords test', so the match ignores case and may fall
    // anywhere in the name. 'friendly' with {1, 1} keeps nothing: the name fits the second entry,
    // but its flags are 0, and both conditions must hold. Only {1, 1} filters by flag; {0, 0} and
    // {0, 1} let all three through.
    struct Case {
        const char* name;
        OptionalBool only_flagged;
        std::vector<std::string> kept;  // in sorted order
    } cases[] = {
        {"", {0, 0}, {"a", "b", "c"}},
        {"", {0, 1}, {"a", "b", "c"}},
        {"", {1, 1}, {"a", "c"}},
        {"LORDS", {0, 0}, {"a", "c"}},
        {"friendly", {1, 1}, {}},
        {"zzz", {0, 0}, {}},
    };
    for (const Case& c : cases) {
        // filter_ is shared by all cases, so each case sets both fields afresh. The interned
        // handle is released only after the filter has been assigned the name.
        NameHandle* n = StringPool::instance().intern(c.name);
        name_assign(filter_.name, n);
        name_release(n);
        filter_.only_flagged = c.only_flagged;
        list_->load(entries, filter_, {0, 0});
        std::vector<std::string> got;
        for (int32_t i = 0; i < list_->item_count(); ++i) got.push_back(text_1(i));
        EXPECT_EQ(got, c.kept) << "'" << c.name << "'";
    }
}

TEST_F(OptionListTest, SortsFoldedTextsWithRowsWithoutRecordLastInLoadOrder) {
    const std::vector<OptionEntry> entries = {
        entry(make_document("n", 1, 1, false), "zeta"),  entry(make_document("n", 7, 2, true), "beta"),
        entry(make_document("n", 5, 3, true), "Alpha"),  entry(make_document("n", 2, 4, false), "aardvark"),
        entry(make_document("n", 3, 5, true), "alpha"),  entry(make_document("n", -1, 6, true), "ALPHA"),
    };
    list_->load(entries, filter_, {0, 0});
    // Equal folded texts go by slot, compared unsigned (-1 last).
    std::vector<int32_t> links;
    // Link ids are unique, while three of the texts fold to the same 'alpha', so only the ids can
    // show the tie order.
    for (const OptionRow& r : list_->rows) links.push_back(r.link_id);
    EXPECT_EQ(links, (std::vector<int32_t>{5, 3, 6, 2, 1, 4}));
    // Setting the flag moves no rows; sort_rows applies it to those already loaded. 'beta' (link
    // 2) moves ahead of the alphas, which stay in slot order 3, 5, -1, and the rows without a
    // record stay last as 1, 4.
    list_->sort_descending = 1;
    list_->sort_rows();
    links.clear();
    for (const OptionRow& r : list_->rows) links.push_back(r.link_id);
    EXPECT_EQ(links, (std::vector<int32_t>{2, 5, 3, 6, 1, 4})) << "the slot tie-break does not turn";
    EXPECT_STREQ(list_->rows[4].texts[0]->c_str(), "-1") << "id 0 shows the slot, -1 without a record";
    EXPECT_STREQ(list_->rows[0].texts[0]->c_str(), "7");
}

TEST_F(OptionListTest, SelectIdPicksARowWithARecordElseKeepsTheIndexClamped) {
    std::vector<OptionEntry> entries;
    const char* texts[] = {"a", "b", "c", "d", "e"};
    for (int32_t i = 0; i < 5; ++i) entries.push_back(entry(make_document("n", i, 100 + i, i != 2), texts[i]));
    // Sorted a, b, d, e, then c (no valid record).
    list_->load(entries, filter_, {103, 1});
    // Link 103 is 'd', third in sorted order. Asking for 102 must not jump to row 4, where 'c'
    // sits without a record, so index 2 carries over from the load before. The same holds for the
    // unknown 999 until only two rows are left and 2 is clamped to 1.
    EXPECT_EQ(list_->selected_index(), 2);
    list_->load(entries, filter_, {102, 1});  // only a row without a record carries 102
    EXPECT_EQ(list_->selected_index(), 2);
    list_->load(entries, filter_, {999, 1});
    EXPECT_EQ(list_->selected_index(), 2);
    entries.resize(2);
    list_->load(entries, filter_, {999, 1});
    EXPECT_EQ(list_->selected_index(), 1);
    EXPECT_TRUE(list_->is_last_selected());
}

TEST_F(OptionListTest, RowsKeepTheirDocumentsAlive) {
    std::weak_ptr<MatchDocument> watch;
    {
        // The inner scope destroys the entries, leaving the loaded row as the document's only
        // owner. Loading an empty list afterwards must then free it.
        std::vector<OptionEntry> entries = {entry(make_document("kept", 4, 8, true), "x")};
        watch = entries[0].document;
        list_->load(entries, filter_, {0, 0});
    }
    ASSERT_FALSE(watch.expired()) << "the row's record points into the document";
    EXPECT_EQ(list_->rows[0].record, &watch.lock()->record);
    EXPECT_STREQ(list_->rows[0].record->name, "kept");
    list_->load({}, filter_, {0, 0});
    EXPECT_TRUE(watch.expired());
}

TEST_F(OptionListTest, StarsFillByRatingAndTextColourFollowsTheRecord) {
    list_->load({entry(make_document("n", 1, 1, true), "x", 2.5f, 1.0f)}, filter_, {0, 0});
    list_->set_highlight_mode(kHighlightHidden);  // no highlight quads
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    const DrawList2D& dl = *list_->draw_list;
    // Per star slot: frame 97, part of 98 while rating_a > k, overlay 99, part of 100 while rating_b > k.
    const std::vector<float> widths = {24, 24, 24, 24,  // slot 0: both ratings
                                       24, 24, 24,      // slot 1: a only
                                       24, 12, 24,      // slot 2: half of a
                                       24, 24, 24, 24};  // slots 3 and 4: frame and overlay
    ASSERT_EQ(dl.element_count(), static_cast<int32_t>(widths.size()));
    for (int32_t i = 0; i < dl.element_count(); ++i) {
        const ElementBox b = element_box(dl, i);
        EXPECT_FLOAT_EQ(b.x1 - b.x0, widths[static_cast<size_t>(i)]) << i;
    }
    // The id-2 cell starts after the columns of ids 0 and 1 (400) and the margin (20).
    EXPECT_FLOAT_EQ(element_box(dl, 0).x0, 420.0f);
    // Slot 0 records four elements and slot 1 three, so element 7 is the frame of slot 2. The
    // element after it is 12 wide because rating_a 2.5 leaves half of a 24-wide star there.
    EXPECT_FLOAT_EQ(element_box(dl, 7).x0, 420.0f + 2 * kStarStep);
    bool selected_colour = false;
    for (const auto& r : dl.text_batch->elements())
        if (!r.hidden && r.text == "x") selected_colour = r.colour[0] == 111;
    EXPECT_TRUE(selected_colour);

    list_->load({entry(make_document("n", 1, 1, false), "x")}, filter_, {0, 0});
    list_->draw_content(&context_, &scissor, nullptr);
    bool plain_colour = false;
    // Red byte 110 marks the plain text colour and 111 the selected one. dl was bound before the
    // first draw, so this loop relies on the list reusing the same draw list.
    for (const auto& r : dl.text_batch->elements())
        if (!r.hidden && r.text == "x") plain_colour = r.colour[0] == 110;
    EXPECT_TRUE(plain_colour) << "a selected row without a record keeps the plain colour";
}

class OptionListScriptTest : public WidgetFixture {};

TEST_F(OptionListScriptTest, FilterRowsAndLoadFromScripts) {
    run("f = OptionFilter(); g = OptionFilter()");
    EXPECT_TRUE(truth("f.name == '' and f.only_flagged == nil and f.second_option == nil"));
    // set merges rather than copies: g never sets only_flagged, so f keeps its true, while an
    // explicit false in second_option does carry over.
    run("g.name = 'cup'; g.second_option = false; f.only_flagged = true; f:set(g)");
    EXPECT_TRUE(truth("f.name == 'cup' and f.only_flagged == true and f.second_option == false"));
    run("f.only_flagged = nil; f.name = ''");

    // Texts run against the load order: documents 1, 2, 3 get 't3', 't2', 't1', and the second has
    // no valid record. Unsorted, the selected first row is 't3'; sorted by column 1 it is 't1',
    // whose record is 'm3'.
    run("l = UiOptionList(env)\n"
        "l:add_column(1, TextAlign.Left, 300, true, 'name')\n"
        "docs = {}\n"
        "for i = 1, 3 do\n"
        "  local d = MatchDocument(); d.valid = i ~= 2; d.record.slot = i; d.record.name = 'm' .. i\n"
        "  docs[i] = {document = d, rating_a = i, rating_b = 0, text_1 = 't' .. (4 - i), text_2 = 'b', text_3 = 'c', value = i}\n"
        "end\n"
        "l:load(docs, f)");
    EXPECT_EQ(number("l.sort_column"), 0) << "the script sort column is 1-based; nothing chose one";
    EXPECT_TRUE(truth("l.selected_row.text_1 == 't3' and l.selected_row.record.slot == 1"));
    run("l:set_sort_column(1); l:load(docs, f)");
    EXPECT_TRUE(truth("l.selected_row.text_1 == 't1' and not l:is_last_selected()"));
    // Clearing docs and loading an empty table drops the script's and the list's holds, so only
    // the row itself can keep 'm3' readable.
    run("row = l.selected_row; docs = nil; l:load({}, f); collectgarbage()");
    EXPECT_TRUE(truth("l.selected_row == nil and row.text_1 == 't1' and row.record.name == 'm3'"))
        << "a handed-out row keeps its document";

    // A wrong type inside an entry must raise an error naming the expected class or the field; for
    // a bad filter argument any error will do.
    EXPECT_NE(run_error("l:load({{document = 5}}, f)").find("MatchDocument"), std::string::npos);
    EXPECT_NE(run_error("l:load({{document = MatchDocument(), rating_a = 'x'}}, f)").find("rating_a"), std::string::npos);
    EXPECT_NE(run_error("l:load({}, 3)"), "");
    run("l = nil; row = nil");
}

}  // namespace
