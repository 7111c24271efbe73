// The prompt bar: new prompts appear in place and fade in, moved ones slide along the ease-out,
// absent ones fade and go, and a click on a clickable prompt returns its action.
#include <gtest/gtest.h>

#include <array>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_prompt_bar.h"

namespace {

class PromptBarTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        run("bar = UiPromptBar(env); bar:set_layout(0, 100, 0, 500, 0, 0, 0, 40) "
            "function click(x, y) return bar:pointer(x, y, false, false, true, 0, false) end");
        bar_ = object<UiPromptBar>("bar", g_ui_prompt_bar_class);
        ASSERT_NE(bar_, nullptr);
    }
    void TearDown() override {
        run("bar:dispose(); bar = nil");
        WidgetFixture::TearDown();
    }
    std::vector<std::pair<std::string, float>> shown(const std::vector<ShownPrompt>& group) const {
        std::vector<std::pair<std::string, float>> out;
        for (const ShownPrompt& p : group) out.emplace_back(p.text->c_str(), p.current);
        return out;
    }
    UiPromptBar* bar_ = nullptr;
};

// Icon 3 is 32 px wide, texts 10 px per character: "ab" spans floor(4 + 32) + 20 = 56, a step 76.
constexpr float kStep = 76.0f;

TEST_F(PromptBarTest, PromptsAppearFadeSlideAndGo) {
    run("bar:add_left(3, 'ab'); bar:add_left(3, 'cd'); bar:update(0.1)");
    ASSERT_EQ(bar_->left_shown.size(), 2u);
    using Row = std::vector<std::pair<std::string, float>>;
    EXPECT_EQ(shown(bar_->left_shown), (Row{{"ab", 0.0f}, {"cd", kStep}})) << "placed at once";
    EXPECT_FLOAT_EQ(bar_->left_shown[0].alpha, 0.5f) << "fading in at 5 per second";
    EXPECT_TRUE(bar_->left_requests.empty());
    run("bar:add_left(3, 'ab'); bar:add_left(3, 'cd'); bar:update(0.1)");
    EXPECT_FLOAT_EQ(bar_->left_shown[1].alpha, 1.0f);

    // "ab" is no longer submitted: it fades while "cd" slides into its place.
    run("bar:add_left(3, 'cd'); bar:update(0.1)");
    ASSERT_EQ(bar_->left_shown.size(), 2u);
    EXPECT_STREQ(bar_->left_shown[0].text->c_str(), "cd") << "present prompts first";
    EXPECT_FLOAT_EQ(bar_->left_shown[0].current, kStep) << "the slide starts from where it was";
    EXPECT_FLOAT_EQ(bar_->left_shown[1].alpha, 0.5f);
    run("bar:add_left(3, 'cd'); bar:update(0.1)");
    // Quadratic ease-out over 0.25 s: at 0.1 s it has covered 2(0.4) - 0.4^2 = 0.64 of the way.
    EXPECT_NEAR(bar_->left_shown[0].current, kStep * (1.0f - 0.64f), 1e-3);
    ASSERT_EQ(bar_->left_shown.size(), 1u) << "faded out and removed";
    run("bar:add_left(3, 'cd'); bar:update(0.2)");
    EXPECT_FLOAT_EQ(bar_->left_shown[0].current, 0.0f);

    // instant_clear drops absent prompts in one update; it is cleared after it.
    run("bar.instant_clear = true; bar:update(0.01)");
    EXPECT_TRUE(bar_->left_shown.empty());
    EXPECT_FALSE(bar_->instant_clear);
}

TEST_F(PromptBarTest, MatchingOrderAndGroups) {
    run("bar:add_left(3, 'ab'); bar:add_left(3, 'xy')");
    EXPECT_TRUE(truth("#bar:left_prompts() == 2 and bar:left_prompts()[2].text == 'xy'"));
    EXPECT_TRUE(truth("bar:left_prompts()[2].action == InputAction.action_3")) << "actions come back as the enumeration";
    run("bar:update(0.1)");
    EXPECT_EQ(bar_->left_shown.size(), 2u) << "same action, other text: two prompts";

    run("bar:clear(); bar:add_left(1, 'late', 5); bar:add_left(2, 'early', 1); bar:add_left(4, 'mid', nil)");
    EXPECT_TRUE(truth("bar:left_prompts()[1].text == 'early' and bar:left_prompts()[2].text == 'mid'"))
        << "a missing order is the index (2), sorted with the given ones";
    run("bar:update(0.1)");
    EXPECT_STREQ(bar_->left_shown[0].text->c_str(), "early");

    // The right group grows leftward from its edge.
    run("bar:add_right(3, 'ab'); bar:add_right(3, 'cd'); bar:update(0.1)");
    using Row = std::vector<std::pair<std::string, float>>;
    EXPECT_EQ(shown(bar_->right_shown), (Row{{"ab", -kStep}, {"cd", -2 * kStep}}));
}

TEST_F(PromptBarTest, ClicksAndDrawing) {
    run("bar:add_left(InputAction.action_7, 'ab'); bar:add_left(9, 'cd', nil, false); bar:update(0.1)");
    // The left group starts at 100 + margin 12: "ab" spans 112..168, "cd" 188..244.
    EXPECT_TRUE(truth("click(120, 510) == InputAction.action_7"));
    EXPECT_TRUE(bar_->left_shown[0].hovered);
    EXPECT_TRUE(truth("click(200, 510) == nil")) << "not clickable";
    EXPECT_TRUE(truth("click(120, 700) == nil")) << "below the bar";
    EXPECT_FALSE(bar_->left_shown[0].hovered);
    run("bar.x_offset = 100");
    EXPECT_TRUE(truth("click(120, 510) == nil and click(220, 510) == InputAction.action_7")) << "hit areas move as drawn";

    ScissorStack scissor;
    bar_->invalidate();
    bar_->draw_content(&context_, &scissor, nullptr);
    ASSERT_GE(bar_->draw_list->element_count(), 2);
    EXPECT_FLOAT_EQ(element_box(*bar_->draw_list, 0).x0, 100.0f + 12.0f + 100.0f) << "icon at base + position";
    EXPECT_FLOAT_EQ(element_box(*bar_->draw_list, 0).y0, 500.0f + 4.0f) << "centred in the 40 px row";
    EXPECT_NE(run_error("bar:add_left(300, 'x')").find("0-255"), std::string::npos);
    EXPECT_NE(run_error("bar:add_left(1, {})").find("string"), std::string::npos);
}

}  // namespace
