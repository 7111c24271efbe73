// The rating panel: values from a record and from a script table, the drawn rows, the overall
// box and its ring with and without the reveal, the ring's sweep, and the kept resource.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/ai/player_ratings.h"
#include "tests/ui/widgets/counting_textures.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_rating_panel.h"
#include "ui/widgets/ui_widget_constants.h"

namespace {

class RatingPanelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        // The overall sprite is 40 x 80 pixels: fitted to the 76-pixel box (two rows) it is 38 x 76.
        context_.atlas[kRatingPanelSprite] = {0.0f, 0.0f, 40 / 2048.0f, 80 / 2048.0f};
    }
    void draw(UiRatingPanel& p) {
        ScissorStack scissor;
        p.draw_content(&context_, &scissor, nullptr);
    }
    static const TextRenderBatch::Element& run_at(const UiRatingPanel& p, size_t i) {
        return p.draw_list->text_batch->elements()[i];
    }
    CountingTextures textures_;
};

TEST_F(RatingPanelTest, RowsOverallBoxAndReveal) {
    UiRatingPanel p(&env_);
    EXPECT_FLOAT_EQ(p.row_height, 38.0f);
    EXPECT_STREQ(p.name->c_str(), "RTNG");
    p.set_layout(0, 0, 0, 0, 0, 600, 0, 200);
    p.rating[0] = 71;
    p.rating[1] = 52;
    p.rating[2] = 9;
    p.overall = 80;
    p.overall_fraction = 50;
    draw(p);
    // Three labels and values, the overall number, the caption.
    const auto& runs = p.draw_list->text_batch->elements();
    ASSERT_EQ(runs.size(), 8u);
    const std::string& caption = runs[7].text;
    const float cw = 10.0f * static_cast<float>(caption.size());
    const float vr = 600 - 38 - 10 - cw - 10;
    const char* values[3] = {"71", "52", "9"};
    for (int i = 0; i < 3; ++i) {
        const auto& label = run_at(p, 2 * i);
        const auto& value = run_at(p, 2 * i + 1);
        EXPECT_EQ(value.text, values[i]);
        EXPECT_FLOAT_EQ(label.x * 1920.0f, 0.0f);
        // Rows 38 apart from floor(19 - 12) = 7.
        EXPECT_FLOAT_EQ(label.y * 1080.0f, 7.0f + 38.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(value.x * 1920.0f, vr - 10.0f * static_cast<float>(std::strlen(values[i])) - 8.0f) << i;
    }
    // The overall number centred on the box centre (vr + 10 + 19, 38), the sprite around it.
    const float bx = vr + 10 + 19, by = 38;
    EXPECT_EQ(runs[6].text, "80");
    EXPECT_FLOAT_EQ(runs[6].x * 1920.0f, bx - 10.0f);
    EXPECT_FLOAT_EQ(runs[6].y * 1080.0f, by - 12.0f);
    ASSERT_GE(p.draw_list->element_count(), 2);
    const ElementBox sprite = element_box(*p.draw_list, 0);
    EXPECT_FLOAT_EQ(sprite.x0, bx - 19);
    EXPECT_FLOAT_EQ(sprite.x1, bx + 19);
    EXPECT_FLOAT_EQ(sprite.y0, by - 38);
    EXPECT_FLOAT_EQ(sprite.y1, by + 38);
    EXPECT_FLOAT_EQ(runs[7].x * 1920.0f, bx + 19 + 10);
    EXPECT_FLOAT_EQ(p.drawn_sweep, -180.0f);

    // Hidden: placeholders everywhere a number stood; the ring still follows the fraction.
    p.revealed = 0;
    p.overall_fraction = 25;
    p.invalidate();
    draw(p);
    ASSERT_EQ(runs.size(), 8u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run_at(p, 2 * i + 1).text, kRatingPlaceholder);
    EXPECT_NE(runs[6].text, "80");
    EXPECT_FLOAT_EQ(p.drawn_sweep, -270.0f);
}

// Owners lay the panel out as one item three rows tall, through the list's item-size operation.
TEST_F(RatingPanelTest, ItemExtentIsThreeRows) {
    UiRatingPanel p(&env_);
    UiScrollList& list = p;
    EXPECT_FLOAT_EQ(list.item_extent(0), 114.0f);
    p.row_height = 20.0f;
    EXPECT_FLOAT_EQ(list.item_extent(2), 60.0f);
    UiScrollList plain;
    plain.row_height = 20.0f;
    EXPECT_FLOAT_EQ(plain.item_extent(0), 20.0f);
}

TEST_F(RatingPanelTest, RingSweep) {
    // Fraction f of 100: the sweep (100 - f) * 3.6 degrees, at least 1, negated; past 100 the
    // least sweep, a negative fraction the fixed one.
    const struct {
        int32_t fraction;
        float sweep;
    } cases[] = {{0, -360.0f}, {50, -180.0f}, {99, -3.6f}, {100, -1.0f}, {101, -1.0f}, {-5, -1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(ui_rating_sweep(c.fraction), c.sweep, 1e-4f) << c.fraction;
}

TEST_F(RatingPanelTest, ValuesFromRecordAndTable) {
    UiRatingPanel p(&env_);
    PlayerRecord record{};
    std::memset(record.skill_base.base, 60, sizeof record.skill_base.base);
    record.skill_base.key_ratings[1] = 1;
    record.skill_base.key_ratings[2] = 2;
    p.set_from_record(record);
    EXPECT_EQ(p.overall, player_overall_rating(record));
    EXPECT_GE(p.overall_fraction, 0);
    EXPECT_LT(p.overall_fraction, 100);
    // A kind outside the weight table rates 0, fraction 0.
    record.kind = 200;
    p.set_from_record(record);
    EXPECT_EQ(p.overall, 0);
    EXPECT_EQ(p.overall_fraction, 0);
    // The overall splits into whole and hundredths; the clamped extremes carry no fraction.
    const struct {
        float value;
        int32_t whole, fraction;
    } splits[] = {{71.25f, 71, 25}, {99.0f, 99, 0}, {0.0f, 0, 0}};
    for (const auto& s : splits) {
        p.set_overall(s.value);
        EXPECT_EQ(p.overall, s.whole);
        EXPECT_EQ(p.overall_fraction, s.fraction);
    }

}

TEST_F(RatingPanelTest, ScriptTable) {
    run("panel = UiRatingPanel(env)");
    UiRatingPanel& p = *object<UiRatingPanel>("panel", g_ui_rating_panel_class);
    run("panel:set_from_table({batting = 71, bowling = 52, fielding = 9, overall = 80})");
    EXPECT_EQ(p.rating[0], 71);
    EXPECT_EQ(p.overall, 80);
    run("panel:set_from_table({bowling = '60'})");
    EXPECT_EQ(p.rating[0], 71) << "a missing field keeps its value";
    EXPECT_EQ(p.rating[1], 60);
    EXPECT_EQ(p.overall, 80);
    EXPECT_NE(run_error("panel:set_from_table({batting = 5, overall = 'high'})").find("overall"), std::string::npos);
    EXPECT_EQ(p.rating[0], 71) << "a refused table changes nothing";
    EXPECT_NE(run_error("panel:set_from_table(3)").find("table"), std::string::npos);
    run("panel.revealed = false; panel.text_scale = 2");
    EXPECT_EQ(p.revealed, 0);
    EXPECT_FLOAT_EQ(p.text_scale, 2.0f);
}

TEST_F(RatingPanelTest, ScriptRecord) {
    // The same record built in C++ and in script rates the same: the script's fields land where
    // the ratings read them.
    PlayerRecord record{};
    record.kind = 2;
    for (int32_t i = 0; i < 39; ++i) record.skill_base.base[i] = static_cast<uint8_t>(20 + i);
    record.skill_base.key_ratings[0] = 4;
    record.skill_base.key_ratings[2] = 7;
    record.skill_base.skills[3] = SkillLevel{5, 2};
    UiRatingPanel expected(&env_);
    expected.set_from_record(record);
    ASSERT_GT(expected.overall, 0);

    run("panel = UiRatingPanel(env); r = PlayerRecord(); r.kind = 2\n"
        "for i = 1, 39 do r:set_base(i, 19 + i) end\n"
        "r:set_key_rating(1, 4); r:set_key_rating(3, 7); r:set_skill(4, 5, 2)\n"
        "panel:set_from_record(r)");
    UiRatingPanel& p = *object<UiRatingPanel>("panel", g_ui_rating_panel_class);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(p.rating[k], expected.rating[k]) << k;
    EXPECT_EQ(p.overall, expected.overall);
    EXPECT_EQ(p.overall_fraction, expected.overall_fraction);

    EXPECT_NE(run_error("panel:set_from_record(5)").find("PlayerRecord"), std::string::npos);
    EXPECT_NE(run_error("r:set_base(40, 1)").find("range"), std::string::npos);
    EXPECT_NE(run_error("r:set_skill(1, 300, 1)").find("255"), std::string::npos);
}

TEST_F(RatingPanelTest, KeepsItsResourceUntilDisposed) {
    {
        UiRatingPanel p(&env_);
        ASSERT_EQ(textures_.made.size(), 1u);
        EXPECT_EQ(textures_.made[0]->name, kRatingPanelResource);
        EXPECT_EQ(textures_.live(), 1);
        p.dispose();
        EXPECT_EQ(textures_.live(), 0);
    }
    { UiRatingPanel p(&env_); }
    EXPECT_EQ(textures_.live(), 0);
    EXPECT_EQ(textures_.over_released, 0);
    run("local p = UiRatingPanel(env); p = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures_.live(), 0);
}

}  // namespace
