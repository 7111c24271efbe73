// The panels' shared shape (image handles, painters), the countdown and card panels against the
// virtual clock, ranked entries (reading rules, order, the panel's nine and the node's seven
// rows) and the two comparisons.
#include <gtest/gtest.h>

#include "host/os/time.h"
#include "host/testing/clock_control.h"
#include "tests/ui/elements/panel_fixture.h"
#include "ui/controls/ui_rank_table.h"
#include "ui/controls/ui_small_panels.h"
#include "ui/elements/ui_player_panels.h"
#include "ui/elements/ui_rank_nodes.h"
#include "ui/elements/ui_record_panels.h"

namespace {

// Adds nothing to PanelFixture; it names the suite and is the base of the countdown and rank
// fixtures.
class DataPanelTest : public PanelFixture {};

// ---- shared shape

TEST_F(DataPanelTest, EveryReplacedOrDisposedImageIsReleased) {
    for (const char* cls : {"UiOrderedTablePanel", "UiCardPanel", "UiComparisonPanel", "UiRowsPanel", "UiIconGridPanel",
                            "UiDetailRowsPanel", "UiRatingBarsPanel", "UiRecordCardPanel", "UiTrendArrowPanel",
                            "UiRecordPanel", "UiRankTableNode", "UiComparisonNode"}) {
        run(std::string("p = ") + cls + "(env); p:set_image('first'); p:set_image('second')");
        EXPECT_EQ(pictures_.refs("first"), 0) << cls;
        EXPECT_EQ(pictures_.refs("second"), 1) << cls;
        // The count is read before any collection is forced, so the release has to come from
        // dispose itself and not from the finalizer.
        run("p:dispose()");
        EXPECT_EQ(pictures_.refs("second"), 0) << cls;
        run("p = nil; collectgarbage()");
    }
}

TEST_F(DataPanelTest, PainterKindsPaintTheirRow) {
    struct Case {
        const char* cls;
        bool image;
        bool state;
        // Compared exactly unless negative.
        int32_t elements;  // -1: some (the base painter's skin piece)
        int32_t band_105;
    };
    // The state flag removes the plain background of the rating and random stat painters but not
    // that of the card painters. With an image set, the picture is the one element painted,
    // whatever the flag says.
    const Case cases[] = {
        {"UiCardPanel", false, false, -1, 0},      {"UiCardPanel", false, true, -1, 0},
        {"UiIconGridPanel", false, false, 0, 0},  // nothing without an image
        {"UiRatingBarsPanel", false, false, -1, 0}, {"UiRatingBarsPanel", false, true, 0, 0},
        {"UiRecordCardPanel", false, false, 1, 1}, {"UiRecordCardPanel", false, true, 1, 1},  // band always
        {"UiRandomStatPanel", false, false, 1, 1}, {"UiRandomStatPanel", false, true, 0, 0},
        {"UiCardPanel", true, false, 1, 0},        {"UiRatingBarsPanel", true, true, 1, 0},
    };
    for (const Case& c : cases) {
        run(std::string("p = ") + c.cls + "(env)" + (c.image ? "; p:set_image('pic')" : ""));
        // Fetched through the shared base class, so one loop can serve every painter kind.
        auto* p = object<UiDataPanel>("p", g_ui_panel_element_class);
        ASSERT_NE(p, nullptr) << c.cls;
        Recorded r;
        // The painter is called directly. The picture was set but never marked ready, and it is
        // still painted: waiting for images is not this call's job.
        p->paint_panel(&r.list, &context_, 0, 0, 100, 50, 4, 6, 1.0f, c.state);
        if (c.elements < 0) EXPECT_GT(r.count(), 0) << c.cls;
        else EXPECT_EQ(r.count(), c.elements) << c.cls << " state " << c.state;
        EXPECT_EQ(r.with_style(105), c.band_105) << c.cls;
        if (c.image) {
            ASSERT_EQ(r.count(), 1);
            EXPECT_EQ(r.list.element(0).draw_flags, c.state ? 0 : 1);  // the inverse of the state flag
            EXPECT_EQ(r.list.element(0).vertex_count, 6);               // two corners cut: a hexagon strip
        }
        run("p = nil; collectgarbage()");
    }
}

// ---- countdowns

class PanelCountdownTest : public DataPanelTest {
protected:
    void SetUp() override {
        DataPanelTest::SetUp();
        host::SystemTime t{2026, 7, 0, 1, 12, 0, 0, 0};  // a summer noon, far from clock changes
        // Each end time below is derived from now_, so a failed conversion has to stop the test
        // here.
        ASSERT_TRUE(host::system_time_to_file_time(t, &now_));
        host::testing::set_clock(now_);
    }
    void TearDown() override {
        // The virtual clock outlives the fixture object, so it is put back for the tests that
        // follow.
        host::testing::reset_clock();
        DataPanelTest::TearDown();
    }
    // The local calendar time `seconds` from now.
    host::SystemTime local_in(int64_t seconds) {
        int64_t local = 0;
        EXPECT_TRUE(host::file_time_utc_to_local(now_, &local));
        host::SystemTime out{};
        EXPECT_TRUE(host::file_time_to_system_time(local + seconds * host::kFileTimeTicksPerSecond, &out));
        return out;
    }
    // The frozen present as a UTC file time, in ticks; tests add hours to it to move the clock.
    int64_t now_ = 0;
};

TEST_F(PanelCountdownTest, TimeLeftFollowsTheVirtualClock) {
    struct Case {
        int64_t seconds;
        const char* text;
        int32_t days;
    };
    // Half an hour past the end still reads "0h" because the division cuts towards zero. Two days
    // past gives an empty text and -1 as the day count, a marker and not the real -2. 200 years is
    // about 6.3 billion seconds, held at 2147483647: 24855 days and 11647 s, which is 3 whole
    // hours.
    const Case cases[] = {{47 * 3600, "47h", 1}, {48 * 3600, "2d 0h", 2}, {50 * 3600 + 59, "2d 2h", 2},
                          {-1800, "0h", 0},      {-2 * 86400, "", -1},
                          {200LL * 365 * 86400, "24855d 3h", 24855},  // past the int32 range: saturated
                          {-200LL * 365 * 86400, "", -1}};
    auto* panel_ = new UiCountdownPanel(&env_);
    UiCountdownPanel& panel = *panel_;
    for (const Case& c : cases) {
        panel.set_end_time(local_in(c.seconds));
        EXPECT_STREQ(ui_name_text(panel.countdown_text), c.text) << c.seconds;
        EXPECT_EQ(panel.days_left, c.days) << c.seconds;
    }
    // The text does not count down by itself; it follows the clock when composed again.
    const host::SystemTime in_two_days = local_in(48 * 3600);
    panel.set_end_time(in_two_days);
    // One hour passes. The stored text stays "2d 0h" until set_end_time composes it again from the
    // 47 hours then left.
    host::testing::set_clock(now_ + 3600 * host::kFileTimeTicksPerSecond);
    EXPECT_STREQ(ui_name_text(panel.countdown_text), "2d 0h");
    panel.set_end_time(in_two_days);
    EXPECT_STREQ(ui_name_text(panel.countdown_text), "47h");
    // Created with new and never handed to a script, so the test gives up the reference itself.
    panel.release();
}

// The bare formatter has no "ended" case: -200000 s is -55.6 h and reads "-55h", where the panel
// shows an empty text for a time two days past. The switch to days comes at exactly 172800 s, and
// 266400 s is 3 days plus 7200 s, so "3d 2h".
TEST(CountdownText, HoursBelowTwoDaysElseDaysAndHours) {
    const std::pair<int32_t, const char*> cases[] = {
        {172799, "47h"}, {172800, "2d 0h"}, {3599, "0h"}, {-3599, "0h"}, {-3600, "-1h"}, {-200000, "-55h"}, {266400, "3d 2h"}};
    for (auto [d, text] : cases) {
        // adopt takes over the returned reference, so the string is released at the end of each
        // pass.
        Name n = Name::adopt(ui_countdown_text(d));
        EXPECT_STREQ(n.get()->c_str(), text) << d;
    }
}

TEST_F(PanelCountdownTest, ScriptFillsTheRowsAndOnlyEvenRowsHaveBands) {
    run("c = UiCountdownPanel(env); c.value_a = 0; c.value_b = -1; c.value_d = 0; c.caption = 'Season'");
    auto* c = object<UiCountdownPanel>("c", g_ui_countdown_panel_class);
    ASSERT_NE(c, nullptr);
    Recorded r;
    EXPECT_TRUE(draw(c, r));
    // A single band also limits the panel to two rows, as a third would be row 2 and banded too.
    EXPECT_EQ(r.with_colour(kCountdownRowBand), 1);  // the value_a row alone, banded as row 0
    EXPECT_TRUE(r.has_text("0"));
    EXPECT_TRUE(r.has_text("Season"));
    // With the time row it is row 0 and value_a the second, unbanded, row.
    const host::SystemTime t = local_in(47 * 3600);
    // run takes only source text, so the calendar fields travel through globals. Each setglobal
    // pops what was pushed and leaves the stack level.
    lua_pushinteger(L, t.year), lua_setglobal(L, "Y");
    lua_pushinteger(L, t.month), lua_setglobal(L, "M");
    lua_pushinteger(L, t.day), lua_setglobal(L, "D");
    lua_pushinteger(L, t.hour), lua_setglobal(L, "H");
    run("local t = CalendarTime(); t.year = Y; t.month = M; t.day = D; t.hour = H; c:set_end_time(t)");
    EXPECT_EQ(c->days_left, 1);
    // Cleared so that the bands collected below come from the second drawing alone.
    r.clear();
    draw(c, r);
    const std::vector<ElementBox> bands = [&] {
        std::vector<ElementBox> out;
        for (int32_t i = 0; i < r.count(); ++i) {
            const ElementBox b = element_box(r.list, i);
            if (b.r == kCountdownRowBand.r && b.g == kCountdownRowBand.g && b.b == kCountdownRowBand.b) out.push_back(b);
        }
        return out;
    }();
    ASSERT_EQ(bands.size(), 1u);
    // The panel is drawn from y = 20 with a height of 300. The one band is still at the first
    // row's place, so the time row has taken it and value_a has moved down.
    const float first_row = 20 + 300 * kCountdownBandShare + kCountdownRowOffset;
    EXPECT_FLOAT_EQ(bands[0].y0, first_row);
    EXPECT_TRUE(r.has_text("47h"));
    // A caption longer than its field keeps 37 bytes.
    run("c.caption = string.rep('x', 50)");
    run("assert(#c.caption == 37)");
}

TEST_F(PanelCountdownTest, CardFillsKeepTheirOwnParts) {
    run("k = UiCardPanel(env)");
    auto* k = object<UiCardPanel>("k", g_ui_card_panel_class);
    // The last numbers are the tagged value, the count and the points. A count of 0 clears
    // has_count, and a negative tagged value brings its own minus sign, while a positive one is
    // written with a plus, as in "Tag +4" below.
    run("k:populate('sub', 10, 'main', 'Title', 'line', 'Tag', -3, 0, 12, true)");
    EXPECT_STREQ(ui_name_text(k->tagged_text), "Tag -3");  // the second format
    run("assert(k.has_count == false and k.points == 12 and k.is_filled and k.caption == 'Title')");
    Recorded r;
    // Only the main picture is made ready. The badge blocks the whole drawing as long as it is
    // visible, and hiding it is enough to let the card paint.
    pictures_.ready("main");
    EXPECT_FALSE(draw(k, r));  // the badge is visible and not loaded
    EXPECT_EQ(r.count(), 0);
    run("k:set_badge_visible(false)");
    EXPECT_TRUE(draw(k, r));
    EXPECT_GT(r.count(), 0);

    // One second short of 48 hours, the last value still written in hours only.
    const host::SystemTime t = local_in(172799);
    UiCardPanel::Fill f{"sub", 0, "main", "Title", "line", "Tag", 4, 1, 3};
    // Here the tagged value is 4, the count 1 and the points 3. A countdown fill words the points
    // as "pts left", while the unfilled populate further down writes "5 pts".
    k->populate_countdown(f, t);
    EXPECT_STREQ(ui_name_text(k->countdown_text), "47h");
    EXPECT_STREQ(ui_name_text(k->tagged_text), "Tag +4");
    EXPECT_TRUE(k->has_count);
    EXPECT_STREQ(ui_name_text(k->points_text), "3 pts left");
    // The script hid the badge earlier, so it is shown by hand to prove that a second fill doesn't
    // reset the flag.
    k->badge_visible = true;
    k->populate_countdown(f, t);
    EXPECT_TRUE(k->badge_visible);  // left as it was
    // The optional last argument names the badge picture and takes a reference to it.
    run("k:populate('sub', 10, 'main', 'Title', 'line', 'Tag', 1, 2, 5, false, 'badge')");
    EXPECT_STREQ(ui_name_text(k->countdown_text), "47h");  // kept by populate
    EXPECT_EQ(pictures_.refs("badge"), 1);
    EXPECT_STREQ(ui_name_text(k->points_text), "5 pts");
    // The subtitle is wrapped once per fill.
    k->layout_panel_text(400);
    EXPECT_TRUE(k->subtitle_wrapped);
}

// ---- ranked entries

class RankTest : public DataPanelTest {
protected:
    // Copies the texts in list order, so a comparison checks both the content and the order of the
    // rows.
    std::vector<std::string> names(const RankEntryList& l) {
        std::vector<std::string> out;
        for (const RankEntry& e : l.rows) out.push_back(ui_name_text(e.name));
        return out;
    }
};

TEST(RankOrder, OrderThenValueBThenValueAThenNameBytes) {
    NameHandle* a = StringPool::instance().intern("abc");
    NameHandle* b = StringPool::instance().intern("abd");
    // As signed chars these bytes would be negative and sort ahead of "abd"; the last name case
    // below depends on the unsigned comparison.
    NameHandle* hi = StringPool::instance().intern("\xC3\xA9");  // above every ASCII byte unsigned
    struct Case {
        RankEntry p, q;
        bool before, after;
    };
    // Entries are written as order, name, value_a, value_b, extras. Order and name rise, while
    // both values fall: with equal orders, value_b 5 beats 4 even though value_a is 0 against 9.
    const Case cases[] = {
        {{1, a, 0, 0, {}}, {2, a, 9, 9, {}}, true, false},    // order first
        {{-1, a, 0, 0, {}}, {1, a, 0, 0, {}}, true, false},   // signed
        {{1, a, 0, 5, {}}, {1, a, 9, 4, {}}, true, false},    // larger value_b first
        {{1, a, 7, 5, {}}, {1, a, 6, 5, {}}, true, false},    // larger value_a first
        {{1, a, 7, 5, {}}, {1, b, 7, 5, {}}, true, false},    // name
        {{1, b, 7, 5, {}}, {1, hi, 7, 5, {}}, true, false},   // unsigned bytes
        {{1, a, 7, 5, {}}, {1, a, 7, 5, {}}, false, false},   // equal: not ordered
    };
    // Each pair is compared both ways. Equal entries must give false twice, since a sort needs a
    // strict ordering.
    for (const Case& c : cases) {
        EXPECT_EQ(rank_entry_before(c.p, c.q), c.before);
        EXPECT_EQ(rank_entry_before(c.q, c.p), c.after);
    }
    // Each intern call above took a reference that is given back here.
    name_release(a), name_release(b), name_release(hi);
}

TEST_F(RankTest, SetDataKeepsTraversalOrderAndAddEntrySorts) {
    // The helper e always supplies an extras table, because set_data refuses an entry without one;
    // add_entry accepts its absence.
    run("t = UiOrderedTablePanel(env)\n"
        "function e(o, n, a, b, x) return {order = o, name = n, value_a = a, value_b = b, extras = x or {}} end\n"
        "t:set_data({e(3, 'c', 0, 0), e(1, 'a', 0, 0), e(2, 'b', 0, 0)})");
    auto* t = object<UiOrderedTablePanel>("t", g_ui_ordered_table_panel_class);
    EXPECT_EQ(names(*t->entries), (std::vector<std::string>{"c", "a", "b"}));
    run("t:add_entry({order = 1, name = 'z', value_a = 0, value_b = 9})");
    // Adding one entry sorts the whole list, including rows that set_data left unsorted. z and a
    // share order 1, and z leads by its value_b of 9.
    EXPECT_EQ(names(*t->entries), (std::vector<std::string>{"z", "a", "b", "c"}));
    // An iteration metamethod is followed (it yields a reversed view here).
    run("local src = {e(7, 'x', 0, 0), e(8, 'y', 0, 0)}\n"
        "local view = setmetatable({}, {__pairs = function() local i = #src + 1\n"
        "  return function() i = i - 1 if i > 0 then return i, src[i] end end, nil, nil end})\n"
        "t:set_data(view)");
    // set_data appends to what is there: y and x follow the sorted rows in the order the iterator
    // yields them.
    EXPECT_EQ(names(*t->entries), (std::vector<std::string>{"z", "a", "b", "c", "y", "x"}));
}

TEST_F(RankTest, ReadingErrorsAndExtras) {
    run("t = UiOrderedTablePanel(env)");
    auto* t = object<UiOrderedTablePanel>("t", g_ui_ordered_table_panel_class);
    struct Case {
        const char* call;
        const char* message;
    };
    // Keys must be integers, so both 'x' and 1.5 are refused. A number as name is an error too,
    // although Lua could turn it into a string.
    const Case errors[] = {
        {"t:set_data({x = {order = 1, name = 'a', value_a = 1, value_b = 1, extras = {}}})", "integer expected"},
        {"t:set_data({[1.5] = {order = 1, name = 'a', value_a = 1, value_b = 1, extras = {}}})", "integer expected"},
        {"t:set_data({{order = 1, name = 'a', value_a = 1, value_b = 1}})", "'extras'"},
        {"t:add_entry({order = 'one', name = 'a', value_a = 1, value_b = 1})", "'order'"},
        {"t:add_entry({order = 1, name = 2, value_a = 1, value_b = 1})", "'name'"},
        {"t:add_entry({order = 1, name = 'a', value_b = 1})", "'value_a'"},
    };
    for (const Case& c : errors) {
        const std::string error = run_error(c.call);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.call << ": " << error;
    }
    // A refused call leaves no half-read entry behind.
    EXPECT_EQ(t->entries->count(), 0);
    // Keys outside 1 to 4 and values that are not strings are skipped.
    run("t:set_data({{order = 1, name = 'a', value_a = 1, value_b = 1,\n"
        "  extras = {'one', 7, [4] = 'four', [5] = 'five', [0] = 'zero', [-1] = 'm', x = 'x', [2.5] = 'h'}}})");
    ASSERT_EQ(t->entries->count(), 1);
    // Script keys 1 to 4 land in names[0] to names[3]. The 7 at key 2 is skipped, not converted,
    // and key 3 was never given, so both slots stay null.
    const NameQuad& x = t->entries->rows[0].extras;
    EXPECT_STREQ(ui_name_text(x.names[0]), "one");
    EXPECT_EQ(x.names[1], nullptr);
    EXPECT_EQ(x.names[2], nullptr);
    EXPECT_STREQ(ui_name_text(x.names[3]), "four");
}

TEST_F(RankTest, PanelDrawsNineRowsThirtyHighThirtyFiveApart) {
    // Ten entries, one more than the panel shows, so that the cut after the ninth is tested.
    run("t = UiOrderedTablePanel(env); t:populate(0, 'row')\n"
        "for i = 1, 10 do t:add_entry({order = i, name = 'n' .. i, value_a = i, value_b = 0}) end");
    auto* t = object<UiOrderedTablePanel>("t", g_ui_ordered_table_panel_class);
    Recorded r;
    EXPECT_FALSE(draw(t, r));  // the row image is loading
    EXPECT_EQ(r.count(), 0);
    pictures_.ready("row");
    EXPECT_TRUE(draw(t, r));
    std::vector<ElementBox> bands;
    for (int32_t i = 0; i < r.count(); ++i) {
        const ElementBox b = element_box(r.list, i);
        // Even and odd rows each have a band colour here, so counting both kinds counts the rows.
        if ((b.r == kRankBandEven.r && b.g == kRankBandEven.g) || (b.r == kRankBandOdd.r && b.g == kRankBandOdd.g))
            bands.push_back(b);
    }
    ASSERT_EQ(bands.size(), 9u);
    for (size_t i = 0; i < bands.size(); ++i) {
        // Tops run 20, 55, 90 and so on to 300 for the ninth row, which leaves a gap of 5 between
        // bands 30 high.
        EXPECT_FLOAT_EQ(bands[i].y0, 20.0f + 35.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(bands[i].y1 - bands[i].y0, 30.0f);
        EXPECT_EQ(bands[i].r, (i % 2 ? kRankBandOdd : kRankBandEven).r);
    }
    EXPECT_TRUE(r.has_text("n9"));
    EXPECT_FALSE(r.has_text("n10"));
    EXPECT_EQ(t->cache_valid_b, 1);
}

TEST_F(RankTest, AfterDisposeNothingIsFilledOrDrawn) {
    // The calls after dispose must do nothing. In particular, the second populate must not take a
    // new reference to the image, which would leave refs at 1 below.
    run("t = UiOrderedTablePanel(env); t:populate(0, 'row'); t:add_entry({order = 1, name = 'a', value_a = 1, value_b = 1})\n"
        "t:dispose(); t:add_entry({order = 1, name = 'a', value_a = 1, value_b = 1}); t:set_data({}); t:populate(1, 'row')");
    auto* t = object<UiOrderedTablePanel>("t", g_ui_ordered_table_panel_class);
    EXPECT_EQ(t->entries, nullptr);
    EXPECT_EQ(pictures_.refs("row"), 0);
    Recorded r;
    // A disposed panel reports a finished drawing, as there is no image left to wait for.
    EXPECT_TRUE(draw(t, r));
    EXPECT_EQ(r.count(), 0);
    run("n = UiRankTableNode(env); n:populate(3, 'row'); n:dispose(); n:add_entry({order = 1, name = 'a', value_a = 1, value_b = 1})");
    auto* n = object<UiRankTableNode>("n", g_ui_rank_table_node_class);
    EXPECT_EQ(n->entries, nullptr);
    // There is nothing to compare; the call only has to cope with the null entries.
    n->draw_content(&context_, nullptr, nullptr);
}

TEST_F(RankTest, NodeWithoutEntriesDrawsOnlyItsTitle) {
    run("n = UiRankTableNode(env); n:set_layout(0, 10, 0, 20, 0, 400, 0, 300); n:populate(0, 'row')");
    auto* n = object<UiRankTableNode>("n", g_ui_rank_table_node_class);
    pictures_.ready("row");
    n->draw_content(&context_, nullptr, nullptr);
    // Text goes to the text batch and not to the elements, so a title alone leaves the element
    // count at 0.
    EXPECT_EQ(n->draw_list->element_count(), 0);
    ASSERT_NE(n->draw_list->text_batch, nullptr);
    std::vector<std::string> shown;
    // Hidden batch entries are passed over, so the list holds just the text on show.
    for (const auto& e : n->draw_list->text_batch->elements())
        if (!e.hidden) shown.push_back(e.text);
    EXPECT_EQ(shown, (std::vector<std::string>{looked(kRankNodeTitleKey)}));
}

TEST_F(RankTest, NodeDrawsSevenRowsBandingEvenOnesOnceItsImageIsReady) {
    run("n = UiRankTableNode(env); n:set_layout(0, 10, 0, 20, 0, 400, 0, 300); n:populate(3, 'row')\n"
        "for i = 1, 8 do n:add_entry({order = i, name = 'n' .. i, value_a = i, value_b = 0}) end");
    auto* n = object<UiRankTableNode>("n", g_ui_rank_table_node_class);
    EXPECT_EQ(n->row_number, 3);
    n->draw_content(&context_, nullptr, nullptr);
    EXPECT_EQ(n->draw_list->element_count(), 0);  // not ready: nothing this frame
    // The cache stays invalid while the image loads, so the next draw tries again instead of
    // keeping the empty result.
    EXPECT_EQ(n->cache_valid, 0);
    pictures_.ready("row");
    n->draw_content(&context_, nullptr, nullptr);
    EXPECT_EQ(n->cache_valid, 1);
    std::vector<float> band_tops;
    for (int32_t i = 0; i < n->draw_list->element_count(); ++i) {
        const ElementBox b = element_box(*n->draw_list, i);
        if (b.r == kRankBandEven.r && b.g == kRankBandEven.g && b.b == kRankBandEven.b) band_tops.push_back(b.y0);
    }
    // Eight entries were added and seven rows fit. Unlike the panel, the node bands even rows
    // only, so neighbouring bands lie two rows of 35 apart.
    ASSERT_EQ(band_tops.size(), 4u);  // rows 0, 2, 4 and 6
    for (size_t i = 1; i < band_tops.size(); ++i) EXPECT_FLOAT_EQ(band_tops[i] - band_tops[i - 1], 70.0f);
    std::vector<std::string> shown;
    for (const auto& e : n->draw_list->text_batch->elements())
        if (!e.hidden) shown.push_back(e.text);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "n7"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "n8"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), looked(kRankNodeTitleKey)), shown.end());
}

// ---- comparisons

TEST_F(DataPanelTest, ShareOfTwoCounts) {
    struct Case {
        int32_t first, second;
        float panel;
    };
    // The share is second / (first + second), so 1 and 3 give 3 / 4 = 0.75. Two zeros give 0 here
    // instead of a division by zero.
    const Case cases[] = {{1, 3, 0.75f}, {0, 5, 1.0f}, {5, 0, 0.0f}, {0, 0, 0.0f}};
    run("p = UiComparisonPanel(env)");
    auto* p = object<UiComparisonPanel>("p", g_ui_comparison_panel_class);
    for (const Case& c : cases) {
        lua_pushinteger(L, c.first), lua_setglobal(L, "C");
        lua_pushinteger(L, c.second), lua_setglobal(L, "D");
        run("p:populate('h1', 's1', 'h2', 's2', 0, 'i1', 'a', 'i2', 'b', 'i3', 'c', 1.5, C, D)");
        EXPECT_FLOAT_EQ(p->share, c.panel) << c.first << "," << c.second;
    }
    EXPECT_FLOAT_EQ(p->image_scale, 1.5f);
    // The node's ratio answers two zeros with kRatioMax, where the panel gives 0. 0xFFFFFFFF + 1
    // wraps to 0 in 32 bits and ends in the same case.
    const std::pair<std::pair<uint32_t, uint32_t>, float> node_cases[] = {
        {{1, 3}, 0.75f}, {{0, 5}, 1.0f}, {{5, 0}, 0.0f}, {{0, 0}, kRatioMax}, {{0xFFFFFFFFu, 1}, kRatioMax}};
    for (auto [counts, ratio] : node_cases) EXPECT_FLOAT_EQ(ui_count_ratio(counts.first, counts.second), ratio);
}

TEST_F(DataPanelTest, OneUnreadyPictureDrawsNothing) {
    run("p = UiComparisonPanel(env); p:populate('h1', 's1', 'h2', 's2', 0, 'i1', 'a', 'i2', 'b', 'i3', 'c', 1, 1, 3)");
    auto* p = object<UiComparisonPanel>("p", g_ui_comparison_panel_class);
    // The middle picture is left loading, which shows that each of the three is checked and not
    // just the first or last.
    pictures_.ready("i1"), pictures_.ready("i3");
    Recorded r;
    EXPECT_FALSE(draw(p, r));
    EXPECT_EQ(r.count(), 0);
    pictures_.ready("i2");
    EXPECT_TRUE(draw(p, r));
    EXPECT_EQ(r.with_style(kComparisonFillStyle), 1);

    run("n = UiComparisonNode(env); n:set_layout(0, 0, 0, 0, 0, 400, 0, 300)\n"
        "n:populate('T', 'a', 'b', 4, 'x1', 'v1', 'x2', 'v2', 'x3', 'v3', 2.5, 1, 0, 3)");
    auto* n = object<UiComparisonNode>("n", g_ui_comparison_node_class);
    // The counts are the 1 and the final 3 of the call: 3 / 4.
    EXPECT_FLOAT_EQ(n->ratio, 0.75f);
    EXPECT_EQ(n->kept_number, 4);
    pictures_.ready("x1"), pictures_.ready("x2");
    n->draw_content(&context_, nullptr, nullptr);
    EXPECT_EQ(n->draw_list->element_count(), 0);
    // Rows are built only once all three pictures are ready, so an early draw leaves no partial
    // set for the next one to add to.
    EXPECT_TRUE(n->rows.empty());
    pictures_.ready("x3");
    n->draw_content(&context_, nullptr, nullptr);
    EXPECT_EQ(n->rows.size(), 3u);
    EXPECT_STREQ(ui_name_text(n->rows[1].value), "v2");
    n->draw_content(&context_, nullptr, nullptr);  // cached: the rows are not rebuilt twice over
    EXPECT_EQ(n->rows.size(), 3u);
}

}  // namespace
