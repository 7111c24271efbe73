// The busy spinner: the head and trail levels, its natural square size, where its pieces stand
// and when it rebuilds.
#include <gtest/gtest.h>

#include <array>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_spinner.h"

namespace {

TEST(SpinnerLevels, HeadAndTrail) {
    struct Head {
        float phase;
        int32_t index;
        float fraction;
    };
    // Steps of 1/8; a phase of exactly n steps is the end of step n - 1.
    for (const Head& c : {Head{0.0f, 0, 0.0f}, Head{0.125f, 0, 1.0f}, Head{0.2f, 1, 0.6f}, Head{0.5f, 3, 1.0f},
                          Head{0.99f, 7, 0.92f}, Head{1.0f, 7, 1.0f}}) {
        int32_t i = -1;
        float f = -1;
        spinner_head(c.phase, &i, &f);
        EXPECT_EQ(i, c.index) << c.phase;
        EXPECT_NEAR(f, c.fraction, 1e-5f) << c.phase;
    }
    struct Level {
        int32_t i;
        float f;
        int32_t k;
        float level;
    };
    for (const Level& c : {Level{0, 0.0f, 0, 1.0f}, Level{3, 0.5f, 3, 0.875f}, Level{3, 0.5f, 2, 0.625f},
                           Level{3, 0.5f, 1, 0.375f}, Level{3, 0.5f, 0, 0.175f}, Level{3, 0.5f, 7, 0.1f},
                           Level{3, 0.5f, 4, 0.1f}, Level{0, 0.0f, 7, 0.75f}, Level{1, 0.0f, 6, 0.25f},
                           Level{0, 0.0f, 4, 0.1f}})
        EXPECT_NEAR(spinner_piece_level(c.i, c.f, c.k), c.level, 1e-6f) << c.i << " " << c.f << " " << c.k;
    // The trail has no jumps: the end of a step meets the start of the next (all but the piece the
    // head moves onto).
    for (int32_t k = 0; k < 8; ++k) {
        if (k == 3) continue;
        EXPECT_NEAR(spinner_piece_level(2, 1.0f, k), spinner_piece_level(3, 0.0f, k), 1e-6f) << k;
    }
}

class SpinnerTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        context_.atlas[kSpinnerStraightPiece] = {0.0f, 0.0f, 30 / 2048.0f, 20 / 2048.0f};
        context_.atlas[kSpinnerDiagonalPiece] = {0.5f, 0.5f, 0.5f + 10 / 2048.0f, 0.5f + 10 / 2048.0f};
    }
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.draw_content(&context_, &scissor, nullptr);
    }
};

TEST_F(SpinnerTest, UnsizedSpinnerIsSquareAndScales) {
    UiSpinner s(&env_);
    EXPECT_FLOAT_EQ(s.width(), 20.0f) << "the straight piece's height";
    EXPECT_FLOAT_EQ(s.height(), 20.0f);
    s.set_scale(2.0f);
    EXPECT_FLOAT_EQ(s.width(), 40.0f);
    s.set_scale(0.0f);
    EXPECT_FLOAT_EQ(s.height(), 20.0f) << "scale 0 leaves the size unscaled";
    s.set_layout(0, 0, 0, 0, 0, 64, 0, 48);
    s.set_scale(1.0f);
    EXPECT_FLOAT_EQ(s.width(), 64.0f);
    EXPECT_FLOAT_EQ(s.height(), 48.0f);
}

TEST_F(SpinnerTest, PiecesStandAroundTheCentreWithTheHeadOnTop) {
    UiSpinner s(&env_);
    s.set_layout(0, 100, 0, 100, 0, 0, 0, 0);
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 8);
    // Centre (110, 110); straight piece 30 x 20, diagonal 10 x 10, offsets 12.
    struct Box {
        int32_t piece;
        float x0, y0, x1, y1;
    };
    for (const Box& b : {Box{0, 95, 100, 125, 120}, Box{1, 122, 88, 132, 98}, Box{3, 122, 122, 132, 132},
                         Box{4, 95, 100, 125, 120}, Box{5, 88, 122, 98, 132}, Box{7, 88, 88, 98, 98}}) {
        const ElementBox e = element_box(*s.draw_list, b.piece);
        EXPECT_EQ((std::array<float, 4>{e.x0, e.y0, e.x1, e.y1}), (std::array<float, 4>{b.x0, b.y0, b.x1, b.y1}))
            << "piece " << b.piece;
    }
    // The side pieces are turned a quarter: 20 wide and 30 tall.
    const ElementBox right = element_box(*s.draw_list, 2);
    EXPECT_NEAR(right.x1 - right.x0, 20.0f, 1e-3f);
    EXPECT_NEAR(right.y1 - right.y0, 30.0f, 1e-3f);

    // Phase 0: the head on the top at full level, the piece behind it (upper left) at the second.
    EXPECT_EQ(element_box(*s.draw_list, 0).a, 255);
    EXPECT_NEAR(element_box(*s.draw_list, 7).a, 191, 1);
    EXPECT_NEAR(element_box(*s.draw_list, 6).a, 127, 1);
    EXPECT_NEAR(element_box(*s.draw_list, 1).a, 25, 1) << "the rest level";
}

TEST_F(SpinnerTest, AdvanceMovesTheHeadAndRebuilds) {
    UiSpinner s(&env_);
    draw(s);
    s.diagonal_offset_x = 30;
    draw(s);
    EXPECT_FLOAT_EQ(element_box(*s.draw_list, 1).x0, 22.0f) << "a member write waits for a rebuild";
    s.advance(0.0f);
    EXPECT_FLOAT_EQ(s.phase, 0.0f);
    draw(s);
    EXPECT_FLOAT_EQ(element_box(*s.draw_list, 1).x0, 40.0f);

    s.advance(0.3f);
    EXPECT_NEAR(s.phase, 0.3f, 1e-5f);
    draw(s);
    EXPECT_GT(element_box(*s.draw_list, 2).a, element_box(*s.draw_list, 1).a) << "the head moved to the right piece";
    s.advance(0.8f);
    EXPECT_NEAR(s.phase, 0.1f, 1e-4f) << "the loop wraps";
}

TEST_F(SpinnerTest, Script) {
    run(R"(
        s = UiSpinner(env)
        s.diagonal_offset_y = 5
        s:advance(0.25)
    )");
    auto* s = object<UiSpinner>("s", g_ui_spinner_class);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->diagonal_offset_y, 5.0f);
    EXPECT_NEAR(s->phase, 0.25f, 1e-5f);
    EXPECT_NE(run_error("s:advance('x')").find("number"), std::string::npos);
    run("s:dispose(); s = nil");
}

}  // namespace
