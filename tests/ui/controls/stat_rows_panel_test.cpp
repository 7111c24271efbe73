// The stat rows panel: pages and levels built from statistics, the row drawing (background
// alternation, bold labels, raised multi-line labels, hidden bars, clipping, pages out of range),
// and the UiIntQuad and UiStyleKinds script classes.
#include "ui/controls/ui_stat_rows_panel.h"

#include <gtest/gtest.h>

#include "game/ai/team_player_database.h"
#include "platform/text/text_table.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// Exercises a stat rows panel end to end: rows come either from a player's statistics record or
// from rows added by hand, and a draw turns the current page into quads and text runs that the
// tests read back. The fixture loads the fonts first, because drawing and measuring look them up
// by index, and supplies two players that differ in id and kind. Each test starts with a new
// panel. The helpers draw at one fixed place, so expected positions can be computed from x 100 and
// width 400.
class StatRowsTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Slots 32 (bold labels) and 33 (labels and values).
        std::vector<std::pair<std::string, int32_t>> fonts(34, {"Fixed", 20});
        auto list = write_font_list(fonts);
        ASSERT_TRUE(context_.load_fonts(list.data(), list.size()));
        PlayerEntry p;
        p.id = 7;
        source_.players.push_back(p);
        p.id = 8;
        p.kind = 5;
        source_.players.push_back(p);
        panel_ = new UiStatRowsPanel(&env_);
    }
    void TearDown() override {
        // The panel was made from the fixture's environment, so it goes before the base class
        // tears down.
        panel_->release();
        WidgetFixture::TearDown();
    }
    void add(const char* label, const char* value, uint8_t bold = 0, uint8_t no_background = 0, float bar = 0.5f) {
        NameHandle* l = StringPool::instance().intern(label);
        NameHandle* v = StringPool::instance().intern(value);
        panel_->add_row({l, v, bar, bar, bold, no_background});
        // These are only the local references; the row holds its own, which a test must release
        // before swapping a label.
        name_release(l);
        name_release(v);
    }
    std::vector<int32_t> styles() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < panel_->draw_list->elements.count; ++i) out.push_back(element_style(*panel_->draw_list, i));
        return out;
    }
    std::vector<TextRenderBatch::Element> texts() {
        std::vector<TextRenderBatch::Element> out;
        // The batch keeps elements from earlier draws as hidden ones, so only visible runs count.
        // A draw that placed text must come first, as the batch is dereferenced directly.
        for (const auto& e : panel_->draw_list->text_batch->elements())
            if (!e.hidden) out.push_back(e);
        return out;
    }
    void draw() { panel_->draw_rows(nullptr, &scissor_, &context_, 100.0f, 50.0f, 400.0f); }

    TeamPlayerDatabase source_;
    UiStatRowsPanel* panel_ = nullptr;
    ScissorStack scissor_;
};

TEST_F(StatRowsTest, StatisticsFillThreePagesWithLevelBars) {
    StatRowsRecord record;
    record.player_id = 7;
    std::vector<float> values(kStatRowValueBase + kStatRowStatistics, 0.0f);
    const float t0 = stat_row_threshold(0, 0), t1 = stat_row_threshold(1, 0);
    record.values[kStatRowRecordBase + 0] = t0 + t1 / 2;  // halfway through level 1
    // Shown as "3": the fraction is cut off, not rounded.
    values[kStatRowValueBase + 0] = 3.9f;
    float all = 0.0f;
    // Thresholds are steps from one level to the next, so reaching the top level takes their sum.
    for (int32_t k = 0; k < kStatRowLevels; ++k) all += stat_row_threshold(k, 13);
    record.values[kStatRowRecordBase + 13] = all;  // every level reached
    values[kStatRowValueBase + 13] = 12.0f;
    ASSERT_TRUE(panel_->build_from_stats(source_, record, values.data(), values.size()));
    EXPECT_EQ(panel_->pages[0].size(), 13u);
    EXPECT_EQ(panel_->pages[1].size(), 9u);
    EXPECT_EQ(panel_->pages[2].size(), 5u);
    const StatRow& first = panel_->pages[0][0];
    EXPECT_FLOAT_EQ(first.bar, 0.5f);
    EXPECT_FLOAT_EQ(first.bar_capped, 3.0f / t1);  // the shown number (3) caps the progress
    EXPECT_STREQ(first.value->c_str(), "3");
    EXPECT_STREQ(panel_->pages[0][1].value->c_str(), "-");  // 0 takes the second format
    // Statistic 13 opens the second page, after the 13 rows of the first. With every level reached
    // there is no next threshold to fill, so both bars are 0 despite the value 12.
    EXPECT_FLOAT_EQ(panel_->pages[1][0].bar, 0.0f);
    EXPECT_FLOAT_EQ(panel_->pages[1][0].bar_capped, 0.0f);

    // A kind-5 player's labels take their own wording; an unknown player builds nothing.
    UiStatRowsPanel* other = new UiStatRowsPanel(&env_);
    record.player_id = 8;
    ASSERT_TRUE(other->build_from_stats(source_, record, values.data(), values.size()));
    // The std::string on the left makes this compare the characters rather than two pointers.
    EXPECT_NE(std::string(other->pages[0][0].label->c_str()), first.label->c_str());
    record.player_id = 9;
    UiStatRowsPanel* none = new UiStatRowsPanel(&env_);
    EXPECT_FALSE(none->build_from_stats(source_, record, values.data(), values.size()));
    for (const auto& page : none->pages) EXPECT_TRUE(page.empty());
    // A short value array reads 0 past its end.
    record.player_id = 7;
    // The panel that refused the unknown player can still be built. Ten values end before
    // statistic 0's slot, so the 3.9 stored there is not seen.
    EXPECT_TRUE(none->build_from_stats(source_, record, values.data(), 10));
    EXPECT_STREQ(none->pages[0][0].value->c_str(), "-");
    other->release();
    none->release();
}

TEST_F(StatRowsTest, LevelsCountThresholdsReached) {
    const int32_t s = 5;
    const float t0 = stat_row_threshold(0, s);
    float all = 0.0f;
    for (int32_t k = 0; k < kStatRowLevels; ++k) all += stat_row_threshold(k, s);
    // Meeting a threshold exactly counts as reaching it: t0 - 0.5 is level 0 and t0 is level 1.
    // Half a point below the full sum gives 14, and three times the sum still gives 15.
    const struct {
        float v;
        int32_t level;
    } cases[] = {{0.0f, 0}, {t0 - 0.5f, 0}, {t0, 1}, {all - 0.5f, 14}, {all, 15}, {all * 3, 15}};
    for (const auto& c : cases) EXPECT_EQ(stat_row_level(c.v, s), c.level) << c.v;
}

TEST_F(StatRowsTest, RowsAlternateBackgroundsAndDrawBars) {
    add("One", "1");
    // A row without a background still takes its turn in the alternation: row 2 gets 87 and row 3
    // gets 88.
    add("Two", "2", 1, 1);  // bold, no background
    add("Three", "3");
    add("Four", "4");
    draw();
    // Per row: background (87/88 by row index), track (fixed colour), fill (177).
    EXPECT_EQ(styles(), (std::vector<int32_t>{87, -1, 177, -1, 177, 87, -1, 177, 88, -1, 177}));
    const auto t = texts();
    // Each row adds its label and then its value, so even indices are labels.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0].font_index, kStatRowFont);
    EXPECT_EQ(t[2].font_index, kStatRowBoldFont);  // the bold label
    EXPECT_EQ(t[3].font_index, kStatRowFont);      // its value
    EXPECT_FLOAT_EQ(t[1].y, t[0].y);         // the value on the label's line
    // The value ends at x + width - margin.
    const float vw = context_.measure_text("1", kStatRowFont, 1.0f);
    // Runs store x as a fraction of the canvas, so it is scaled back to pixels before comparing.
    EXPECT_NEAR(t[1].x * TextRenderBatch::kCanvasWidth, 100.0f + 400.0f - kStatRowMargin - vw, 0.5f);

    panel_->hide_bars = 1;
    draw();
    // Only backgrounds remain, and just three of them: each draw starts the list afresh.
    EXPECT_EQ(styles(), (std::vector<int32_t>{87, 87, 88}));
}

TEST_F(StatRowsTest, MultiLineLabelsRiseAndPagesOutsideDrawNothing) {
    add("Label", "9");
    draw();
    const float one_line = texts()[0].y, value_y = texts()[1].y;
    name_release(panel_->pages[0][0].label);
    // The reference from intern passes to the row, so it is not released here.
    panel_->pages[0][0].label = StringPool::instance().intern("Two\nlines");
    draw();
    const float lh = context_.set_font_size(kStatRowFont, 1.0f);
    ASSERT_GT(lh, 0.0f);
    // Y grows downwards, so a smaller y is higher; the value rises with its label.
    EXPECT_LT(texts()[0].y, one_line);
    EXPECT_FLOAT_EQ(texts()[1].y, texts()[0].y);
    EXPECT_LT(texts()[1].y, value_y);

    // The nearest indices on either side of the valid pages 0 to 2.
    for (int32_t page : {-1, 3}) {
        panel_->page_index = page;
        draw();
        EXPECT_EQ(panel_->draw_list->elements.count, 0);
    }
    panel_->page_index = 0;
    EXPECT_EQ(panel_->draw_list->clip_enabled, 0);
    panel_->apply_style(&env_);
    panel_->clip_rect[0] = 10.7f;
    draw();
    EXPECT_EQ(panel_->mode, 2);
    EXPECT_EQ(panel_->draw_list->clip_enabled, 1);
    // The clip edge 10.7 is cut to the whole number 10.
    EXPECT_EQ(panel_->draw_list->clip[0], 10);
}

TEST_F(StatRowsTest, IntQuadAndKindStyles) {
    run("q = UiIntQuad(); q.value3 = -4");
    EXPECT_TRUE(truth("q.value1 == 0 and q.value2 == 0 and q.value3 == -4 and q.value4 == 0"));
    const struct {
        const char* function;
        int32_t first;
    } tables[] = {{"kind_style_a", 475}, {"kind_style_b", 472}, {"kind_style_c", 469},
                  {"kind_style_d", 478}, {"kind_style_e", 481}};
    for (const auto& t : tables) {
        const std::string f = std::string("UiStyleKinds.") + t.function;
        // Negative kinds count as 0: for kind_style_a, -3 and 0 give 475, 1 gives 476 and 2 gives
        // 477. Kind 3 leaves the run and gives 497 in all five tables.
        for (int32_t kind : {-3, 0, 1, 2})
            EXPECT_EQ(number(f + "(" + std::to_string(kind) + "):value()"), t.first + std::max(kind, 0)) << f << kind;
        EXPECT_EQ(number(f + "(3):value()"), 497) << f;
    }
    EXPECT_EQ(number("UiStyleKinds.zero(env)"), 0);
    // The panel's class is registered over the node class; only its owner panels create one.
    EXPECT_TRUE(truth("UiStatRowsPanel ~= nil"));
    EXPECT_FALSE(run_error("UiStatRowsPanel(env)").empty());
    // A wrong argument must raise an error that names the expected type.
    EXPECT_NE(run_error("UiStyleKinds.zero(5)").find("ServiceEnvironment"), std::string::npos);
}

}  // namespace
