// The panels over data-table records and texts: the record card (defaults, one-byte number,
// late picture), the trend arrow's three marks, the record panel's fills, the text-lines
// placement and the profile panel's picture boxes and caption rule.
#include <gtest/gtest.h>

#include "game/bindings/graph_slot.h"
#include "tests/ui/elements/panel_fixture.h"
#include "ui/elements/ui_record_panels.h"

namespace {

// Drives each panel from Lua and checks it from C++: a test creates the panel in a script, fetches
// the same object with object<>(), populates it and reads back its fields. Drawing goes into a
// Recorded, whose elements, styles and text batch are then inspected. Pictures stay unready until
// a test marks them so through pictures_, and a draw that still waits for one answers false. SetUp
// calls the base first, then publishes the two member records as the Lua globals the scripts name.
class RecordPanelTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        earlier_ = make_item(1, 1, 2, "Old", "old", 5);
        current_ = make_item(3, 1, 0, "Two\nLines", "kit", 3);
        push_item("earlier", &earlier_);
        push_item("current", &current_);
    }
    // The global refers to the item itself, not to a copy: the record panel test gets &earlier_
    // back from a script fill. An item pushed from a test's local variable must therefore not be
    // used by scripts after that test ends.
    void push_item(const char* global, DataTableItem* item) {
        LuaBinding::push_object(L, &g_data_table_item_class.descriptor, item);
        lua_setglobal(L, global);
    }
    DataTableItem earlier_{}, current_{};
};

TEST_F(RecordPanelTest, RecordCardShowsARecordOnceItsPictureLoads) {
    run("c = UiRecordCardPanel(env); assert(c.number == 0)");
    auto* c = object<UiRecordCardPanel>("c", g_ui_record_card_panel_class);
    EXPECT_EQ(c->kind, 4);
    // 300 does not fit the one-byte field, so the setter must raise an error that names the range.
    EXPECT_NE(run_error("c.number = 300").find("number: integer from 0 to 255 expected, got 300"), std::string::npos);
    run("c.number = 44");
    EXPECT_EQ(c->number, 44);
    run("c:populate(db)");  // no record: nothing changes
    EXPECT_EQ(c->picture, nullptr);
    EXPECT_EQ(c->number, 44);
    run("c:populate(db, current)");
    EXPECT_EQ(c->number, 3);
    EXPECT_EQ(c->kind, 1);
    EXPECT_STREQ(ui_name_text(c->name), "Two\nLines");
    ASSERT_NE(c->picture, nullptr);
    EXPECT_EQ(c->picture->name, "ui/pictures/records/kit_portrait.dds");
    Recorded r;
    // With the picture pending, the card records nothing at all, not even the name, and answers
    // false so that the caller knows the drawing is incomplete.
    EXPECT_FALSE(draw(c, r));
    EXPECT_EQ(r.count(), 0);
    pictures_.ready_all();
    EXPECT_TRUE(draw(c, r));
    EXPECT_TRUE(r.has_text("Two\nLines"));
    // The name is the last text in the batch. Its height is kept as a plain number here because
    // the card is refilled below.
    const float two_line_y = r.list.text_batch->elements().back().y * kInterfaceCanvasHeight;
    run("c:populate(db, earlier)");
    // Refilling must give up the previous picture's reference, or the count would stay above 0.
    EXPECT_EQ(pictures_.refs("ui/pictures/records/kit_portrait.dds"), 0);
    pictures_.ready_all();
    Recorded one;
    EXPECT_TRUE(draw(c, one));
    const float one_line_y = one.list.text_batch->elements().back().y * kInterfaceCanvasHeight;
    // A second line raises the name by half a line.
    EXPECT_NEAR(one_line_y - two_line_y, context_.set_font_size(1, 1.0f) * 0.5f, 0.01f);
}

TEST_F(RecordPanelTest, TrendMarkComparesTheValueBytes) {
    struct Case {
        const char* args;
        int32_t sprite, style, mode;
    };
    // earlier 5, current 3; `zero` has the value 0.
    DataTableItem zero = make_item(0, 0, 0, "Zero", "z", 0), five = make_item(0, 0, 0, "Five", "f", 5);
    push_item("zero", &zero);
    push_item("five", &five);
    // The second record is measured against the first, and a nil first record counts as 0. So
    // "nil, zero" is 0 against 0 and gives the equal mark 235, "current, earlier" goes from 3 to 5
    // and gives 233, and "earlier, current" drops from 5 to 3 and gives 237, drawn flipped.
    const Case cases[] = {{"nil, zero", 235, 84, 0},      {"earlier, five", 235, 84, 0}, {"current, earlier", 233, 85, 0},
                          {"earlier, current", 237, 86, 2}, {"nil, current", 233, 85, 0}};
    run("t = UiTrendArrowPanel(env)");
    auto* t = object<UiTrendArrowPanel>("t", g_ui_trend_arrow_panel_class);
    Recorded r;
    EXPECT_TRUE(draw(t, r));
    EXPECT_EQ(r.count(), 0);
    for (const Case& c : cases) {
        run(std::string("t:populate(db, ") + c.args + ")");
        // The same panel serves all five cases, so a size of 1 also shows that a fill replaces the
        // mark instead of adding another.
        ASSERT_EQ(t->marks.size(), 1u) << c.args;
        EXPECT_EQ(t->marks[0].sprite, c.sprite) << c.args;
        EXPECT_EQ(t->marks[0].style, c.style) << c.args;
        EXPECT_EQ(t->marks[0].mode, c.mode) << c.args;
        r.clear();
        EXPECT_TRUE(draw(t, r));
        EXPECT_EQ(r.styles(), (std::vector<int32_t>{c.style}));
        // Flip mode 2 mirrors the sprite vertically.
        const UiAtlasRect a = context_.atlas[c.sprite];
        EXPECT_EQ(r.with_uv(a).size(), 1u);
    }
    // Only the first record may be nil; leaving out the second is an error.
    EXPECT_NE(run_error("t:populate(db, earlier)").find("DataTableItem"), std::string::npos);
}

TEST_F(RecordPanelTest, RecordPanelFillsOneRowOrTheKeyedTitle) {
    run("p = UiRecordPanel(env); p:populate(db)");
    auto* p = object<UiRecordPanel>("p", g_ui_record_panel_class);
    EXPECT_STREQ(ui_name_text(p->title), "No record");
    EXPECT_TRUE(p->rows.empty());
    EXPECT_EQ(p->picture, nullptr);
    Recorded r;
    EXPECT_TRUE(draw(p, r));  // no picture to wait for
    // Two fills in a row: the second must replace the row and release the first record's picture,
    // not add to them. The true argument asks for right alignment.
    run("p:populate(db, current, true); p:populate(db, earlier, true)");
    ASSERT_EQ(p->rows.size(), 1u);
    EXPECT_STREQ(ui_name_text(p->title), "Old");
    EXPECT_STREQ(ui_name_text(p->rows[0].value), "5");
    EXPECT_EQ(p->subtitle, text_for_kind_a(1));
    EXPECT_EQ(p->rows[0].label, text_for_kind_b(2));
    EXPECT_EQ(p->record, &earlier_);
    EXPECT_TRUE(p->right_aligned);
    EXPECT_EQ(pictures_.refs("ui/pictures/items/kit.dds"), 0);
    r.clear();
    EXPECT_FALSE(draw(p, r));
    pictures_.ready_all();
    EXPECT_TRUE(draw(p, r));
    // A script may also set the record directly, and the panel then points at the new item.
    run("p.record = current");
    EXPECT_EQ(p->record, &current_);
}

TEST_F(RecordPanelTest, RightAlignedTitlesEndAtTheSameMargin) {
    DataTableItem longer = make_item(1, 1, 1, "A much longer title", "kit", 1);
    push_item("longer", &longer);
    float starts[2], ends[2];
    const char* records[2] = {"earlier", "longer"};
    for (int32_t i = 0; i < 2; ++i) {
        run(std::string("p = UiRecordPanel(env); p:populate(db, ") + records[i] + ", true)");
        auto* p = object<UiRecordPanel>("p", g_ui_record_panel_class);
        pictures_.ready_all();
        Recorded r;
        ASSERT_TRUE(draw(p, r));
        ASSERT_NE(r.list.text_batch, nullptr);
        // The title is the first text in the batch. Since r ends with each pass, its position is
        // copied out into the arrays.
        const auto& title = r.list.text_batch->elements().front();
        starts[i] = title.x * kInterfaceCanvasWidth;
        ends[i] = starts[i] + context_.measure_text(title.text.c_str(), 0, 1.0f);
    }
    // Right alignment fixes the end, so the wider title has to start further left while both ends
    // agree.
    EXPECT_LT(starts[1], starts[0]);
    EXPECT_NEAR(ends[0], ends[1], 0.01f);
    EXPECT_LT(ends[0], 10.0f + 400.0f);
}

TEST_F(RecordPanelTest, TextLinesAreCentredInTheFreeHeight) {
    run("t = UiTextLinesPanel(env); t:populate('', 4)");
    auto* t = object<UiTextLinesPanel>("t", g_ui_text_lines_panel_class);
    EXPECT_EQ(t->value, 4);
    Recorded r;
    EXPECT_TRUE(draw(t, r));
    EXPECT_TRUE(r.texts().empty());
    // The doubled backslash leaves the escape for Lua, which turns it into a newline; the panel
    // then draws each line as its own text.
    run("t:populate('one\\ntwo\\nthree', 0)");
    EXPECT_TRUE(draw(t, r));
    ASSERT_EQ(r.texts(), (std::vector<std::string>{"one", "two", "three"}));
    const auto& runs = r.list.text_batch->elements();
    const float line = context_.set_font_size(5, kTextLinesSize);
    // Half of the height left over by the three lines goes above them. With a line height of 40,
    // for example, (300 - 120) * 0.5 = 90 would put the first line at 110.
    const float top = 20.0f + (300.0f - 3.0f * line) * 0.5f;
    // The batch holds positions as fractions of the canvas.
    EXPECT_NEAR(runs[0].y * kInterfaceCanvasHeight, top, 0.01f);
    // From the first to the third line there are two steps of one line height.
    EXPECT_NEAR((runs[2].y - runs[0].y) * kInterfaceCanvasHeight, 2.0f * line, 0.01f);
}

TEST_F(RecordPanelTest, CaptionBarsTakeTheHighlightColour) {
    run("b = UiCaptionBarsPanel(env); b:populate('kept')");
    auto* b = object<UiCaptionBarsPanel>("b", g_ui_caption_bars_panel_class);
    EXPECT_STREQ(ui_name_text(b->text), "kept");
    for (bool state : {false, true}) {
        Recorded r;
        EXPECT_TRUE(draw(b, r, state));
        EXPECT_EQ(r.texts(), (std::vector<std::string>{kCaptionBarsCaption}));  // the stored text is not drawn
        EXPECT_EQ(r.count(), 2);
        // The highlight restyles both elements and adds none: the count is 2 in either state.
        EXPECT_EQ(r.with_style(469), state ? 2 : 0);
    }
    EXPECT_NE(run_error("b:populate({})").find("string"), std::string::npos);
}

TEST_F(RecordPanelTest, ProfilePanelBoxesAndCaption) {
    run("f = UiProfilePanel(env); f:attach(db, env)");
    auto* f = object<UiProfilePanel>("f", g_ui_profile_panel_class);
    EXPECT_NE(run_error("f:attach(db, 3)").find("bound object"), std::string::npos);
    Recorded r;
    EXPECT_TRUE(draw(f, r));
    EXPECT_EQ(r.with_uv(context_.atlas[kProfilePictureSprite]).size(), 2u);  // both boxes
    // The caption comes from the record given.
    run("rec = ColumnRecord15(); assert(rec.code == 54); f:set_record(rec)");
    // A new record has code 54 and no entry, which supplies no caption, so the empty one stays.
    EXPECT_TRUE(ui_name_empty(f->caption));
    run("rec.code = 5; f:set_record(rec)");
    EXPECT_STREQ(ui_name_text(f->caption), "Captain");
    run("rec.code = 54; f:set_record(rec)");
    // Code 54 does not clear the caption either: the "Captain" set by code 5 is kept.
    EXPECT_STREQ(ui_name_text(f->caption), "Captain");
    GraphSlot own{};
    own.id = 4;
    own.set_name("Skipper");
    ColumnRecord15 with_name;
    // An entry with a name takes precedence over the code: code 5 alone would give "Captain". The
    // record only points at own, which must stay alive while the record is used.
    with_name.entry = &own;
    with_name.code = 5;
    f->set_record(with_name);
    EXPECT_STREQ(ui_name_text(f->caption), "Skipper");
    // A picture that exists and is not ready makes the panel answer false.
    f->picture_left = pictures_.acquire("left");
    EXPECT_FALSE(draw(f, r));
    pictures_.ready("left");
    EXPECT_TRUE(draw(f, r));
}

TEST(ColumnRecord, CopiesHoldTheirOwnNameReferences) {
    NameHandle* n = StringPool::instance().intern("kept-name-for-copy");
    // The starting count already includes the reference that intern gave this test, released at
    // the end.
    const int32_t before = n->count.load();
    {
        ColumnRecord15 a;
        name_assign(a.cell_text_b[14], n);
        name_assign(a.name_a, n);
        ColumnRecord15 b(a);
        ColumnRecord15 c;
        c = b;
        // Three records hold the name in two fields each, 3 x 2 = 6. A copy that shared the handle
        // without counting it would release it too often when the records are destroyed.
        EXPECT_EQ(n->count.load(), before + 6);
        EXPECT_EQ(c.code, 54);
    }
    EXPECT_EQ(n->count.load(), before);
    name_release(n);
}

}  // namespace
