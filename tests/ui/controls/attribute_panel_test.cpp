// The attribute panel: the record's default bytes, entry 0 for indices past the table, arrows by
// modifier size and sign, what a record not shown leaves, and the aspect rows of a player.
#include "ui/controls/attribute_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ai/team_player_database.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

namespace ap = attribute_panel;

// Gives each test a panel 600 wide and a skill table it may edit freely, since the global table is
// copied first and put back afterwards.
class AttributePanelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The copy must come before the first edit, or TearDown would restore test data into later
        // tests.
        saved_ = g_skill_table;
        g_skill_table.entries[0].id = 1;
        std::snprintf(g_skill_table.entries[0].name, sizeof g_skill_table.entries[0].name, "zero");
        std::snprintf(g_skill_table.entries[5].name, sizeof g_skill_table.entries[5].name, "five");
        // Distinct sprite rectangles, so that each arrow can be told by its texture coordinates.
        for (int32_t s = 598; s <= 602; ++s) context_.atlas[s] = {0.01f * static_cast<float>(s - 597), 0.1f, 0.5f, 0.9f};
        panel_ = new UiAttributePanel(&env_);
        panel_->set_width(0, 600);
        panel_->set_height(0, 700);
    }
    // Undoes SetUp in reverse: the panel is released and the global table restored before the base
    // fixture is torn down.
    void TearDown() override {
        panel_->release();
        g_skill_table = saved_;
        WidgetFixture::TearDown();
    }
    // Lists the visible texts in batch order. It needs an earlier draw(), as the batch is used
    // without a null check.
    std::vector<std::string> shown_texts() {
        std::vector<std::string> out;
        for (const auto& r : panel_->draw_list->text_batch->elements())
            if (!r.hidden) out.push_back(r.text);
        return out;
    }
    void draw() {
        ScissorStack scissor;
        // Drops the cached content so that changes made directly to fields or to the table show up
        // in this draw.
        panel_->invalidate();
        panel_->draw_content(&context_, &scissor, nullptr);
    }
    SkillTable saved_;
    UiAttributePanel* panel_ = nullptr;
};

TEST(AttributeRecordTest, DefaultRecordBytesAndArrowSprites) {
    SkillDefinition d;
    // Filling with 0xAB first exposes any checked byte that init_default leaves unwritten.
    std::memset(&d, 0xAB, sizeof d);
    d.init_default();
    uint8_t head[4];
    std::memcpy(head, &d, 4);
    EXPECT_EQ(head[0], 0x00);
    EXPECT_EQ(head[1], 0x03);
    EXPECT_EQ(head[2], 0x04);
    EXPECT_EQ(head[3], 0x47);
    uint32_t word;
    std::memcpy(&word, &d, 4);
    // The same four bytes read as one word, lowest byte first, so this holds on little-endian
    // machines.
    EXPECT_EQ(word, 0x47040300u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&d);
    for (int32_t i = 4; i < 51; ++i) EXPECT_EQ(bytes[i], 0) << i;

    // The sprite follows the size of the modifier: 1 to 3 give 598, 4 to 9 give 599, 10 to 15 give
    // 600. From 16 on, positive values give 602 and negative ones 601. Negative values are
    // mirrored in each range.
    struct {
        int32_t m, sprite;
        bool mirrored;
    } cases[] = {{1, 598, false}, {-3, 598, true},  {4, 599, false},  {-5, 599, true},  {9, 599, false},
                 {10, 600, false}, {-15, 600, true}, {16, 602, false}, {20, 602, false}, {-16, 601, true},
                 {-20, 601, true}, {127, 602, false}, {-128, 601, true}};
    for (const auto& c : cases) {
        // Starts with the opposite of the expected answer, so a call that does not write the flag
        // fails.
        bool mirrored = !c.mirrored;
        EXPECT_EQ(attribute_arrow_sprite(c.m, &mirrored), c.sprite) << c.m;
        EXPECT_EQ(mirrored, c.mirrored) << c.m;
    }
}

TEST_F(AttributePanelTest, ConstructionAndScriptSetters) {
    EXPECT_FLOAT_EQ(panel_->row_height, 38.0f);
    EXPECT_STREQ(panel_->name->c_str(), "attr");
    EXPECT_EQ(panel_->attribute.id, 0);
    EXPECT_EQ(panel_->attribute.class_c, 0x47);

    run("p = UiAttributePanel(env)");
    auto* p = object<UiAttributePanel>("p", g_ui_attribute_panel_class);
    ASSERT_NE(p, nullptr);
    run("p:set_attribute(200)");
    EXPECT_STREQ(p->attribute.name, "zero") << "an index past the table shows entry 0";
    run("p:set_attribute(5, 4, true)");
    EXPECT_STREQ(p->attribute.name, "five");
    EXPECT_EQ(p->level, 4);
    EXPECT_EQ(p->show_note, 1);
    // Follows a call that set 4 and true, so the zeros show that nil resets both values instead of
    // keeping them.
    run("p:set_attribute(5, nil, nil)");
    EXPECT_EQ(p->level, 0);
    EXPECT_EQ(p->show_note, 0);
    // Levels run from 0 to 4, so 5 and -1 lie just outside on either side.
    for (const char* bad : {"p:set_attribute(5, 5)", "p:set_attribute(5, -1)", "p:set_attribute('x')"})
        EXPECT_NE(run_error(bad), "") << bad;
    EXPECT_EQ(p->level, 0) << "a refused level changes nothing";
    run("p:set_name_options(3, false, true)");
    EXPECT_EQ(p->name_style, 3);
    EXPECT_EQ(p->name_flag_a, 0);
    EXPECT_EQ(p->name_flag_b, 1);
    EXPECT_NE(run_error("p:set_player(5)"), "");
    run("p = nil");
}

TEST_F(AttributePanelTest, ArrowsBySizeAndSign) {
    // The non-zero id makes the record a shown one. The three modifiers of level 1 cover a
    // mirrored middle size and both of the largest arrows.
    SkillDefinition& d = g_skill_table.entries[7];
    d.id = 1;
    d.levels[1][3] = -5;
    d.levels[1][14] = 20;
    d.levels[1][30] = -20;
    d.levels[0][2] = 3;  // another level: not shown
    panel_->set_attribute(7, 1, false);
    draw();
    const DrawList2D& dl = *panel_->draw_list;
    struct Arrow {
        float u0, v0;
    };
    std::vector<Arrow> arrows;
    for (int32_t i = 0; i < dl.element_count(); ++i) {
        const ElementBox b = element_box(dl, i);
        // Arrows are told from the other elements by their left edge, measured from the panel's
        // right side at 600, and by their width.
        if (b.x0 == 600.0f - ap::kArrowRight && b.x1 - b.x0 == ap::kArrowSize)
            arrows.push_back({dl.element(i).vertices[0].u, dl.element(i).vertices[0].v});
    }
    ASSERT_EQ(arrows.size(), 3u);
    const auto expect = [&](const Arrow& a, int32_t sprite, bool mirrored) {
        const UiAtlasRect r = context_.atlas[sprite];
        const float u_min = r.left;
        // This asks that u0 does not lie left of the sprite's rectangle; the exact values are
        // compared at the end of the test.
        EXPECT_FLOAT_EQ(std::min(a.u0, u_min), u_min) << sprite;
        // The first vertex lies on the top edge; mirrored quads start from the rectangle's bottom.
        EXPECT_FLOAT_EQ(a.v0, mirrored ? r.bottom : r.top) << sprite;
    };
    expect(arrows[0], 599, true);
    expect(arrows[1], 602, false);
    expect(arrows[2], 601, true);
    // SetUp gave sprite s the left edge 0.01 * (s - 597), so 599, 602 and 601 are expected at
    // 0.02, 0.05 and 0.04.
    EXPECT_NEAR(arrows[0].u0, 0.02f, 1e-6);
    EXPECT_NEAR(arrows[1].u0, 0.05f, 1e-6);
    EXPECT_NEAR(arrows[2].u0, 0.04f, 1e-6);
}

TEST_F(AttributePanelTest, RecordNotShownLeavesNoteAndAspectRows) {
    PlayerEntry p;
    p.role = 0;
    // Values 50 to 56 differ per row, so a swapped row would show; the last gives the text "56"
    // and the fill 56 / 100.
    for (int32_t i = 0; i < 7; ++i) p.category_values[i] = 50.0f + static_cast<float>(i);
    panel_->set_player(p);
    EXPECT_EQ(panel_->row_count, 7);
    EXPECT_STREQ(panel_->rows[6].value_text->c_str(), "56");
    EXPECT_FLOAT_EQ(panel_->rows[6].fill, 0.56f);
    g_skill_table.entries[9].id = 0;  // not shown
    // A modifier that would earn an arrow if the record were shown; the text count below has no
    // room for its row.
    g_skill_table.entries[9].levels[0][1] = 20;
    panel_->set_attribute(9, 0, true);
    draw();
    std::vector<std::string> texts = shown_texts();
    ASSERT_EQ(texts.size(), 15u) << "the note and seven label and value pairs";
    EXPECT_EQ(texts[0], ap::kNoteKey);
    EXPECT_EQ(texts[2], "50");
    panel_->show_note = 0;
    draw();
    EXPECT_EQ(shown_texts().size(), 14u);
    // set_player waits for the next invalidation.
    ASSERT_TRUE(panel_->is_cache_valid());
    // Setting a player leaves the cache valid, so the caller has to invalidate the panel before
    // new rows are drawn.
    panel_->set_player(p);
    EXPECT_TRUE(panel_->is_cache_valid());
}

TEST_F(AttributePanelTest, OverallClampsToItsRange) {
    struct {
        float value;
        const char* want;
    } cases[] = {{50.0f, "45"}, {3.0f, "0"}, {-40.0f, "0"}, {104.0f, "99"}, {200.0f, "99"}, {5.9f, "0"}};
    // With equal values the weighted sum is the value itself. The expected texts are that sum less
    // 5, cut to a whole number and held within 0 to 99: 50 gives 45, 5.9 gives 0.9 and so 0, and
    // 104 just reaches 99.
    for (const auto& c : cases) {
        PlayerEntry p;
        p.role = 0;
        for (float& v : p.category_values) v = c.value;  // the weights of a role sum to 1
        panel_->set_player(p);
        EXPECT_STREQ(panel_->overall_text->c_str(), c.want) << c.value;
    }
}

}  // namespace
