// The step indicator: its natural width, the selection fades and what a new step count does to
// fades still running, and the row of pieces it draws.
#include <gtest/gtest.h>

#include <array>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_step_indicator.h"

namespace {

// Checks a row of step markers for its size, its highlight fades and the pieces it records. The
// fixture gives the step and end sprites different sizes and start points in the atlas, so that a
// recorded box shows by its width and its lowest u which sprite was drawn. Selecting a step starts
// tweens, updating the tweens moves the per-step levels, and a later draw turns those levels into
// highlight pieces. No time passes unless a test updates the tweens itself, so fades pile up until
// then.
class StepIndicatorTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Step piece 20 x 10 and end piece 30 x 12 (their highlights at other places in the atlas).
        context_.atlas[kStepPiece] = {0.0f, 0.0f, 20 / 2048.0f, 10 / 2048.0f};
        context_.atlas[kStepHighlight] = {0.25f, 0.0f, 0.25f + 20 / 2048.0f, 10 / 2048.0f};
        context_.atlas[kStepEndPiece] = {0.5f, 0.0f, 0.5f + 30 / 2048.0f, 12 / 2048.0f};
        context_.atlas[kStepEndHighlight] = {0.75f, 0.0f, 0.75f + 30 / 2048.0f, 12 / 2048.0f};
    }
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.draw_content(&context_, &scissor, nullptr);
    }
};

TEST_F(StepIndicatorTest, NaturalSizeIgnoresTheExplicitWidth) {
    UiStepIndicator s(&env_);
    s.set_layout(0, 0, 0, 0, 0, 500, 0, 0);
    // The width is (n - 1) pitches plus the end piece: four steps give 3 * 25 + 30 = 105, and a
    // single step is just the 30 of the end piece. The 500 set above has no effect.
    for (const auto& [n, w] : std::array<std::pair<int32_t, float>, 3>{{{1, 30}, {4, 105}, {2, 55}}}) {
        s.set_count(n);
        EXPECT_FLOAT_EQ(s.width(), w) << n << " steps: pitch 20 + 5, then the end piece";
    }
    // A positive overlap shortens the pitch to 20 - 4 = 16, so three steps take 2 * 16 + 30 = 62.
    s.overlap = 4;
    s.set_count(3);
    EXPECT_FLOAT_EQ(s.width(), 62.0f);
    EXPECT_FLOAT_EQ(s.height(), 12.0f);
}

TEST_F(StepIndicatorTest, SelectionFadesInAndOut) {
    UiStepIndicator s(&env_);
    s.set_count(3);
    ASSERT_TRUE(s.select(0));
    EXPECT_EQ(s.tweens.count(), 1);
    EXPECT_TRUE(s.select(0));
    EXPECT_EQ(s.tweens.count(), 1) << "the selected step starts nothing";
    s.tweens.update(1.0f);
    EXPECT_FLOAT_EQ(s.levels[0], 1.0f);

    ASSERT_TRUE(s.select(2));
    EXPECT_EQ(s.tweens.count(), 2) << "one fade out, one fade in";
    // Halfway through, both levels must lie strictly between 0 and 1, and their sum shows that
    // neither fade runs ahead of the other.
    s.tweens.update(kStepFadeSeconds / 2);
    EXPECT_GT(s.levels[0], 0.0f);
    EXPECT_LT(s.levels[0], 1.0f);
    EXPECT_NEAR(s.levels[0] + s.levels[2], 1.0f, 1e-5f) << "the two fades mirror each other";
    s.tweens.update(1.0f);
    EXPECT_EQ((std::array<float, 3>{s.levels[0], s.levels[1], s.levels[2]}), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(s.tweens.count(), 0);

    // With three steps the last valid index is 2. A refused index returns false and leaves the
    // earlier selection in place.
    EXPECT_FALSE(s.select(3));
    EXPECT_FALSE(s.select(-2));
    EXPECT_EQ(s.selected, 2);
}

TEST_F(StepIndicatorTest, NewCountDropsRunningFadesOnly) {
    UiStepIndicator s(&env_);
    s.set_count(4);
    s.select(1);
    // No update has run since the first selection, so its fade in is still listed when step 1
    // starts fading out and step 3 fading in.
    s.select(3);
    s.tween_alpha(0.0f, 1.0f, 0.0f, 1.0f, 0);
    ASSERT_EQ(s.tweens.count(), 4) << "three fades and the alpha tween";
    s.set_count(2);
    EXPECT_EQ(s.tweens.count(), 1) << "the alpha tween stays";
    EXPECT_EQ(s.selected, -1);
    // A fade that had survived the new count would lift a level above 0 here.
    s.tweens.update(0.1f);
    EXPECT_EQ((std::array<float, 2>{s.levels[0], s.levels[1]}), (std::array<float, 2>{0, 0}));
}

TEST_F(StepIndicatorTest, RowOfPiecesWithHighlights) {
    UiStepIndicator s(&env_);
    s.set_layout(0, 10, 0, 20, 0, 0, 0, 0);
    s.set_count(1);
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 1) << "one step: the end piece only";
    EXPECT_FLOAT_EQ(element_box(*s.draw_list, 0).x1 - element_box(*s.draw_list, 0).x0, 30.0f);

    s.set_count(3);
    s.select(1);
    s.tweens.update(1.0f);
    s.invalidate();
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 4);
    struct Box {
        float x0, x1;
        float u0;
    };
    // The pitch of 25 puts the steps at 10, 35 and 60. The highlight follows its own step's piece
    // in the list, and unselected steps record none.
    const Box want[] = {{10, 30, 0.0f}, {35, 55, 0.0f}, {35, 55, 0.25f}, {60, 90, 0.5f}};
    for (int32_t i = 0; i < 4; ++i) {
        const ElementBox b = element_box(*s.draw_list, i);
        EXPECT_EQ((std::array<float, 2>{b.x0, b.x1}), (std::array<float, 2>{want[i].x0, want[i].x1})) << i;
        EXPECT_FLOAT_EQ(b.y0, 20.0f);
        float umin = 1;
        for (int32_t k = 0; k < s.draw_list->element(i).vertex_count; ++k)
            umin = std::min(umin, s.draw_list->element(i).vertices[k].u);
        EXPECT_FLOAT_EQ(umin, want[i].u0) << i;
    }
    // Index 2 is the last step, so its highlight comes from the end sprites. Step 1 has faded to 0
    // and loses its highlight, which keeps the total at four.
    s.select(3 - 1);
    s.tweens.update(1.0f);
    s.invalidate();
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 4) << "the end piece and its highlight";
    EXPECT_FLOAT_EQ(element_box(*s.draw_list, 3).x0, 60.0f);
}

TEST_F(StepIndicatorTest, ScriptSelectsFromOne) {
    run(R"(
        s = UiStepIndicator(env)
        s:set_count(3)
        s:select(2)
    )");
    auto* s = object<UiStepIndicator>("s", g_ui_step_indicator_class);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->selected, 1);
    // Script indices are one higher than the C++ ones, so 0 becomes -1. The fade in from select(2)
    // has not been updated and is counted along with the new fade out.
    run("s:select(0)");
    EXPECT_EQ(s->selected, -1) << "0 clears the selection";
    EXPECT_EQ(s->tweens.count(), 2) << "and fades the step out";
    // An index past the count raises an error in script, where the C++ call returns false.
    EXPECT_NE(run_error("s:select(4)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("s:set_count(-1)").find("step count"), std::string::npos);
    run("s:dispose(); s = nil");
}

}  // namespace
