// The value panel (its two layouts, content height and single row) and the credits roll (its
// column positions as it rolls, loading gaps, durations and the start that rolls nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/text_render_batch.h"
#include "ui/widgets/ui_credits_roll.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_value_panel.h"
#include "vector/draw_list_2d.h"

namespace {

struct Run {
    std::string text;
    float x, y;
    uint8_t red;
};

// The visible text runs of a node's list, in reference-screen pixels.
std::vector<Run> texts(const UiNode& node) {
    std::vector<Run> out;
    if (!node.draw_list->text_batch) return out;
    for (const auto& e : node.draw_list->text_batch->elements())
        if (!e.hidden) out.push_back({e.text, e.x * 1920.0f, e.y * 1080.0f, e.colour[0]});
    return out;
}

class PanelTest : public WidgetFixture {
protected:
    void TearDown() override {
        run("p = nil; r = nil");
        WidgetFixture::TearDown();
    }
    void draw(UiNode* node) {
        ScissorStack scissor;
        node->draw_content(&context_, &scissor, nullptr);
    }
};

TEST_F(PanelTest, ValuePanelLayoutsAndHeight) {
    run("p = UiValuePanel(env); p:set_layout(0, 100, 0, 50, 0, 400, 0, 0)");
    auto* p = object<UiValuePanel>("p", g_ui_value_panel_class);
    EXPECT_FLOAT_EQ(p->height(), 44.0f);
    draw(p);
    EXPECT_TRUE(texts(*p).empty());  // only the background before set_row
    const int32_t background = p->draw_list->element_count();

    run("p:set_row('Runs', '1234'); p:set_row('Wickets', '7')");
    draw(p);
    auto t = texts(*p);
    ASSERT_EQ(t.size(), 2u);  // the second row replaced the first
    EXPECT_EQ(t[0].text, "Wickets");
    EXPECT_NEAR(t[0].x, 118.0f, 1e-3);
    EXPECT_NEAR(t[0].y, 58.0f, 1e-3);
    EXPECT_EQ(t[0].red, 20);  // style 20
    EXPECT_NEAR(t[1].x, 482.0f - context_.measure_text("7", kValuePanelLineFont, 1.0f), 1e-3);

    run("p.item_count = 3");
    EXPECT_FLOAT_EQ(p->height(), 130.0f);  // 8 + 28 + 8 + 3 x 26 + 8
    EXPECT_TRUE(p->is_cache_valid());      // members do not invalidate
    p->invalidate();
    draw(p);
    EXPECT_EQ(p->draw_list->element_count(), background + 1);  // the separator
    const ElementBox sep = element_box(*p->draw_list, background);
    EXPECT_FLOAT_EQ(sep.x0, 118.0f);
    EXPECT_FLOAT_EQ(sep.x1, 482.0f);
    EXPECT_FLOAT_EQ(sep.y0, 50.0f + 8.0f + 28.0f);
    t = texts(*p);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0].y, 50.0f + 8.0f + 28.0f + 8.0f, 1e-3);
    EXPECT_EQ(t[0].red, 21);
}

class RollTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        env_.set(kEnvTextureService, &textures_);
        run("r = UiCreditsRoll(env); r:set_layout(0, 0, 0, 100, 0, 600, 0, 300)");
        roll_ = object<UiCreditsRoll>("r", g_ui_credits_roll_class);
    }
    TestTextureService textures_;
    UiCreditsRoll* roll_ = nullptr;
};

TEST_F(RollTest, ColumnEntersAtTheBottomAndImagesLeaveGapsWhileLoading) {
    run("r:add_text('Director', 5, 30, 40); r:add_image('logo', 64); r:add_text('', 5, 30, 10); "
        "r:add_text('Crew', 5, 31)");
    ASSERT_EQ(roll_->items.size(), 4u);
    EXPECT_FLOAT_EQ(roll_->items[3].height, context_.set_font_size(5, 1.0f));
    const float column = 40 + 64 + 10 + roll_->items[3].height;
    float duration = 0;
    run("d = r:start(100)");
    run("return d", 1);
    duration = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    EXPECT_FLOAT_EQ(duration, (300.0f + column) / 100.0f);

    roll_->update(1.0f);  // 100 px up
    EXPECT_NEAR(roll_->scroll, 100.0f, 1e-3);
    draw(roll_);
    EXPECT_EQ(roll_->draw_list->clip_enabled, 1);
    EXPECT_EQ(roll_->draw_list->clip[1], 100);
    EXPECT_EQ(roll_->draw_list->clip[3], 300);
    auto t = texts(*roll_);
    ASSERT_EQ(t.size(), 2u);  // the empty text draws nothing, the logo is loading
    EXPECT_NEAR(t[0].y, 100.0f + 300.0f - 100.0f, 1e-2);
    EXPECT_NEAR(t[1].y, 300.0f + 40.0f + 64.0f + 10.0f, 1e-2);  // the gap kept
    EXPECT_NEAR(t[0].x, std::floor(300.0f - 0.5f * context_.measure_text("Director", 5, 1.0f)), 1e-3);
    EXPECT_EQ(roll_->draw_list->element_count(), 0);
    EXPECT_TRUE(roll_->is_cache_valid());

    textures_.load("logo");
    roll_->update(0.5f);
    draw(roll_);
    ASSERT_EQ(roll_->draw_list->element_count(), 1);

    // The tween ends with the column gone through the top.
    roll_->update(duration);
    EXPECT_NEAR(roll_->scroll, 300.0f + column, 1e-2);
    run("r:dispose()");
    EXPECT_EQ(textures_.references("logo"), 0);
}

TEST_F(RollTest, StartDurationsAndTheStartThatRollsNothing) {
    run("assert(r:start(60) == 5)");  // an empty column rolls through the node only
    run("r:start(30)");
    EXPECT_EQ(roll_->tweens.count(), 2);  // a second start adds a second tween
    for (const char* speed : {"0", "-5", "0/0"}) {
        SCOPED_TRACE(speed);
        run(std::string("assert(r:start(") + speed + ") == 0)");
        EXPECT_EQ(roll_->tweens.count(), 2);
    }
}

}  // namespace
