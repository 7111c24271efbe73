// The statistics overview: verdict bands, the level bar's ends and fill, the columns' places and
// clips, the rows a record gives and the empty columns of an invalid record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text_table.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/text_render_batch.h"
#include "ui/elements/ui_stats_overview.h"
#include "vector/draw_list_2d.h"

namespace {

// Returns the visible texts in this node's own draw list, in batch order. Children keep their
// texts in their own lists, so a column or the level bar has to be asked separately. A node
// without a text batch gives an empty vector.
std::vector<std::string> texts(const UiNode& node) {
    std::vector<std::string> out;
    if (!node.draw_list->text_batch) return out;
    for (const auto& e : node.draw_list->text_batch->elements())
        if (!e.hidden) out.push_back(e.text);
    return out;
}

// What the text table gives for a key (the fixture's table is empty).
std::string looked(const std::string& key) { return (*text_lookup(NameArg(key.c_str())))->c_str(); }

TEST(StatsVerdict, ScoreBands) {
    // The scores sit on both sides of each band edge, and the edges don't all fall the same way:
    // 200 and 100 belong to the worse band below them, -150 and -400 already start the next worse
    // band, yet -800 still counts in band 6.
    const std::pair<int32_t, int32_t> cases[] = {{201, 1},  {200, 2},  {101, 2},  {100, 3},  {1, 3},    {0, 4},
                                                 {-149, 4}, {-150, 5}, {-399, 5}, {-400, 6}, {-800, 6}, {-801, 7}};
    for (auto [score, band] : cases) EXPECT_EQ(stats_verdict_band(score), band) << score;
}

class StatsOverviewTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        run("o = UiStatsOverview(env); o:set_layout(0, 0, 0, 0, 0, 1000, 0, 600)");
        o_ = object<UiStatsOverview>("o", g_ui_stats_overview_class);
        ASSERT_NE(o_, nullptr);
    }
    void TearDown() override {
        // The script global is dropped while the fixture's script state is still up, so this must
        // come before the base TearDown. o_ is a plain pointer and must not be used afterwards.
        run("o = nil");
        WidgetFixture::TearDown();
    }
    void draw() {
        ScissorStack scissor;
        o_->draw_content(&context_, &scissor, nullptr);
    }
    UiStatsOverview* o_ = nullptr;
};

// The fill share is 1 - remaining / span: 25 of 100 left gives 0.75. A span of 0 gives an empty
// bar, and so does 300 left of 100, where the formula alone would give -2. The right end names the
// next level, except at 99, which stands at both ends.
TEST_F(StatsOverviewTest, LevelBarEndsAndFill) {
    struct Case {
        int level, remaining, span;
        const char* left;
        const char* right;
        float share;
    } cases[] = {{99, 0, 100, "LEVEL 99", "LEVEL 99", 1.0f},
                 {98, 100, 100, "LEVEL 98", "LEVEL 99", 0.0f},
                 {4, 25, 100, "LEVEL 4", "LEVEL 5", 0.75f},
                 {4, 25, 0, "LEVEL 4", "LEVEL 5", 0.0f},
                 {4, 300, 100, "LEVEL 4", "LEVEL 5", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        run("o:set_level(env, " + std::to_string(c.level) + ", " + std::to_string(c.remaining) + ", " +
            std::to_string(c.span) + ")");
        ASSERT_NE(o_->level_bar, nullptr);
        ASSERT_EQ(o_->child_count(), 1);  // the old bar was replaced
        draw();
        // Fetched again on each pass, because set_level puts a new bar in place of the last one.
        UiLevelBar& bar = *o_->level_bar;
        const std::string label = looked("LEVEL");
        // Adding 5 skips the letters of "LEVEL" and leaves " 99", so the word itself comes from
        // the text table.
        EXPECT_EQ(texts(bar), (std::vector<std::string>{label + (c.left + 5), label + (c.right + 5)}));
        // The qualified call takes the base node's width, whatever UiLevelBar declares under that
        // name.
        const float bw = bar.UiNode::width() * kLevelBarWidthRatio;
        if (c.share > 0.0f) {
            // Element 0 is the background and element 1 the fill. An empty bar adds no fill
            // element at all, rather than one of zero width.
            ASSERT_EQ(bar.draw_list->element_count(), 2);
            const ElementBox fill = element_box(*bar.draw_list, 1);
            EXPECT_NEAR(fill.x1 - fill.x0, bw * c.share, 1e-3);
            EXPECT_EQ(element_style(*bar.draw_list, 1), kLevelFillStyle);
        } else {
            EXPECT_EQ(bar.draw_list->element_count(), 1);  // the background alone
        }
    }
}

TEST_F(StatsOverviewTest, ColumnsFromARecord) {
    // The layout is set before set_stats builds the columns, which take their clips and row
    // positions from it.
    run("o:set_column_layout(10, 300, 520, 280)");
    // A 64-character key without a terminator is read whole.
    const std::string long_key(64, 'K');
    run("o:set_stats(env, {valid = true, score = -420, count_a = 3, count_b = 4, count_d = 5, ratio = 1.5, "
        "first_section_key = 'FIRST', first_section_count = 12, second_section_key = '" + long_key + "'})");
    ASSERT_NE(o_->left_column, nullptr);
    ASSERT_NE(o_->right_column, nullptr);
    const float w = o_->left_column->width();
    // The right column starts 100 past the left one's width, and its clip moves by the same
    // amount: 10 becomes w + 110.
    EXPECT_FLOAT_EQ(o_->right_column->x_offset, w + 100.0f);
    EXPECT_FLOAT_EQ(o_->right_column->row_left, 520.0f);
    EXPECT_FLOAT_EQ(o_->right_column->clip_rect[0], w + 100.0f + 10.0f);  // the left clip, shifted
    EXPECT_FLOAT_EQ(o_->right_column->clip_rect[2], 300.0f);
    EXPECT_EQ(o_->left_column->hide_bars, 1);

    const auto& left = o_->left_column->rows();
    ASSERT_EQ(left.size(), 7u);
    EXPECT_STREQ(left[0].value->c_str(), "3");
    EXPECT_STREQ(left[1].value->c_str(), "-420");
    EXPECT_STREQ(left[3].value->c_str(), "9");  // count_b + count_d
    EXPECT_STREQ(left[5].value->c_str(), "1.50");
    const auto& right = o_->right_column->rows();
    ASSERT_EQ(right.size(), 8u);
    // Labels are compared with what the lookup returns, not with a literal, so the check holds
    // whatever the table gives for the key.
    EXPECT_EQ(right[2].label->c_str(), looked("FIRST"));
    EXPECT_STREQ(right[2].value->c_str(), "12");
    EXPECT_EQ(right[4].label->c_str(), looked(long_key));
    EXPECT_EQ(right[1].bold, 1);
    EXPECT_EQ(right[5].no_background, 1);
    // The score of -420 lies between -400 and -800.
    EXPECT_EQ(right[7].value->c_str(), looked("STATS_VERDICT_HOPELESS"));  // band 6

    // An invalid record leaves both columns empty under their headings; the old ones are gone.
    run("o:set_stats(env, {valid = false, score = 5})");
    // The references left and right belong to the replaced columns, so from here on the columns
    // are read through o_ again.
    EXPECT_EQ(o_->child_count(), 2);
    EXPECT_TRUE(o_->left_column->rows().empty());
    EXPECT_TRUE(o_->right_column->rows().empty());
    draw();
    // The two headings are in the overview's own list, which is why they remain when the columns
    // have no rows.
    EXPECT_EQ(texts(*o_).size(), 2u);
    EXPECT_TRUE(texts(*o_->left_column).empty());
}

}  // namespace
