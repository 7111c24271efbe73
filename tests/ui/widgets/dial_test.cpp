// The dial: the tweens a mode change starts and where they settle, the hub scale by mode, the
// setters that ignore unchanged values, the fill's clip window and the value arc's visibility.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_dial.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

namespace {

// Drives one dial by two routes, script calls and direct C++ calls on the same object, and checks
// its fields and the draw lists it builds. SetUp creates the dial as a script global and keeps a
// raw pointer to it. Tweened fields reach their targets only after settle(), and the tests read
// the draw lists only after draw(), so the usual order is change, settle, draw, check.
class DialTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Every sprite the dial uses: 1/16 of the atlas square, so 128 px at scale 1.
        for (int32_t n : {381, 382, 383, 384, 389, 391, 392, 393, 395}) context_.atlas[n] = {0.0f, 0.0f, 0.0625f, 0.0625f};
        run("dial = UiDial(env); dial:set_layout(0, 100, 0, 50, 0, 0, 0, 0)");
        dial_ = object<UiDial>("dial", g_ui_dial_class);
        ASSERT_NE(dial_, nullptr);
    }
    void TearDown() override {
        // The dial goes before the base fixture tears down the environment it was built with;
        // dial_ must not be used after this.
        run("dial:dispose(); dial = nil");
        WidgetFixture::TearDown();
    }
    void settle() {
        // Twenty steps of 0.05 add up to 1.0, long enough for every tween started here to finish
        // and leave the list.
        for (int i = 0; i < 20; ++i) dial_->update(0.05f);
    }
    void draw() {
        ScissorStack scissor;
        dial_->invalidate();
        dial_->draw_content(&context_, &scissor, nullptr);
    }
    UiDial* dial_ = nullptr;
};

// Side of a dial sprite at scale 1: 128, from the atlas entries set in SetUp.
constexpr float kSprite = 0.0625f * kAtlasPixelScale;

TEST_F(DialTest, ModeChangesTweenEveryPartToItsTargets) {
    run("dial:set_mode(UiDialMode.dial_mode_0)");
    EXPECT_EQ(dial_->tweens.count(), 0) << "the current mode starts nothing";
    // Nothing settles between the two calls, so the second change adds its tweens to the first's:
    // 2 x (1 + 1 + 8) = 20.
    run("dial:set_mode(UiDialMode.dial_mode_2); dial:set_mode(UiDialMode.dial_mode_9)");
    EXPECT_EQ(dial_->tweens.count(), 20) << "scale, alpha and eight fields, twice";
    EXPECT_TRUE(truth("dial:get_mode() == UiDialMode.dial_mode_9"));
    const struct {
        int32_t mode;
        float alpha, chevron, range, fill, value, arrow;
    } cases[] = {
        {4, 0, 1, 1, 0, 0, 0},
        {7, 1, 0, 0, 1, 0, 1},
        {13, 1, 1, 1, 0, 1, 0},
        {0, 1, 0, 0, 0, 0, 0},
    };
    // The rows share one dial, so each mode starts from the settled state of the row before. Mode
    // 4 leaves alpha at 0, for example, and mode 7 has to bring it back to 1.
    for (const auto& c : cases) {
        dial_->set_mode(c.mode);
        settle();
        EXPECT_FLOAT_EQ(dial_->alpha, c.alpha) << c.mode;
        EXPECT_FLOAT_EQ(dial_->chevron_alpha, c.chevron) << c.mode;
        EXPECT_FLOAT_EQ(dial_->range_alpha, c.range) << c.mode;
        EXPECT_FLOAT_EQ(dial_->fill_alpha, c.fill) << c.mode;
        EXPECT_FLOAT_EQ(dial_->value_alpha, c.value) << c.mode;
        EXPECT_FLOAT_EQ(dial_->arrow_alpha, c.arrow) << c.mode;
        EXPECT_FLOAT_EQ(dial_->scale, 1.0f) << c.mode;
        EXPECT_EQ(dial_->tweens.count(), 0) << "finished tweens leave the list";
    }
    // A mode outside 0-13 is stored and animates nothing.
    dial_->set_mode(20);
    settle();
    EXPECT_FLOAT_EQ(dial_->alpha, 1.0f);
    EXPECT_EQ(dial_->mode, 20);
}

TEST_F(DialTest, HubScaleHalvesInItsModes) {
    for (int32_t m = 0; m < kDialModeCount; ++m) {
        // The dial starts in mode 0, where set_mode(0) would do nothing, so it detours through 13
        // first. For other modes the second call is the repeat that changes nothing.
        dial_->set_mode(m == 0 ? 13 : m);
        dial_->set_mode(m);
        const bool half = m == 2 || m == 3 || m == 5 || m == 6 || m == 7 || m == 9 || m == 10;
        // Read without settle(): the hub scale takes its value at once and is not tweened.
        EXPECT_FLOAT_EQ(dial_->hub_scale, half ? 0.5f : 1.0f) << m;
    }
}

TEST_F(DialTest, SettersIgnoreUnchangedValues) {
    run("dial:set_value(90, 0.5)");
    EXPECT_FLOAT_EQ(dial_->value_weight, 0.5f);
    run("dial:set_value(90, 2.0)");
    EXPECT_FLOAT_EQ(dial_->value_weight, 0.5f) << "a new weight at an unchanged angle is ignored";
    // The angle is clamped to a full turn, not wrapped past it.
    run("dial:set_value(400)");
    EXPECT_FLOAT_EQ(dial_->value_angle, kDialFullTurn);
    EXPECT_FLOAT_EQ(dial_->value_weight, 1.0f) << "no weight given";

    run("dial:set_needle(2)");
    EXPECT_EQ(dial_->needle_direction, 2);
    EXPECT_EQ(dial_->chevron_direction, 2);
    // The directions switch immediately; the single tween is the needle's fade.
    EXPECT_EQ(dial_->tweens.count(), 1);
    settle();
    EXPECT_FLOAT_EQ(dial_->needle_alpha, 1.0f);
    run("dial:set_needle(nil)");
    EXPECT_EQ(dial_->needle_direction, kDirectionNone);
    EXPECT_EQ(dial_->chevron_direction, 2) << "the chevrons keep the last direction";
    settle();
    EXPECT_FLOAT_EQ(dial_->needle_alpha, 0.0f);
    // A missing argument counts as nil, and the direction is already none, so no tween starts.
    run("dial:set_needle()");
    EXPECT_EQ(dial_->tweens.count(), 0);
    EXPECT_NE(run_error("dial:set_needle('left')").find("Direction4"), std::string::npos);

    run("dial:set_marker(nil)");
    EXPECT_EQ(dial_->has_marker, 0);
    // -1 is a real side, so whether a marker exists is kept apart in has_marker.
    run("dial:set_marker(-1)");
    EXPECT_EQ(dial_->has_marker, 1);
    EXPECT_EQ(dial_->marker_side, -1);
    // Levels above 1 are clamped to 1.
    run("dial:set_fill(3, Colour32(1, 2, 3, 4))");
    EXPECT_FLOAT_EQ(dial_->fill_level, 1.0f);
    run("dial:hide_range(); dial:set_range(0, 100, dial_range_colour or Colour32(255, 128, 48, 255))");
    EXPECT_EQ(dial_->range_visible, 1) << "set_range shows the range again";
    EXPECT_NE(run_error("dial:set_fill(0.5, 7)").find("Colour32"), std::string::npos);
}

TEST_F(DialTest, FillClipWindowFollowsTheLevel) {
    const float x = dial_->absolute_x(), y = dial_->absolute_y();
    // The centre lies half a sprite in from the dial's position, since the layout itself gives it
    // no size.
    const float cx = x + 0.5f * kSprite, cy = y + 0.5f * kSprite;
    dial_->set_mode(9);
    settle();
    dial_->set_fill(0.0f, kUiDefaultColour);
    draw();
    EXPECT_EQ(dial_->fill_list->element_count(), 1);
    // The clip holds x, y, width and height as truncated integers. The height runs from 1 at level
    // 0 to the sprite side plus the overlap plus 1 at level 1.
    EXPECT_EQ(dial_->fill_list->clip[3], 1) << "level 0 leaves a window 1 unit high";
    EXPECT_EQ(dial_->fill_list->clip[1], static_cast<int32_t>(cy + 0.5f * kSprite + 1.0f)) << "rises from the bottom";
    EXPECT_EQ(dial_->fill_list->clip[2], static_cast<int32_t>(kSprite + 1.0f));
    dial_->set_fill(1.0f, kUiDefaultColour);
    draw();
    EXPECT_EQ(dial_->fill_list->clip[3], static_cast<int32_t>(kSprite + kUiEdgeOverlap + 1.0f));
    EXPECT_EQ(dial_->fill_list->clip[0], static_cast<int32_t>(cx - 0.5f * kSprite));
    // The level stays at 1 and nothing settles, so the window's anchor follows the mode itself,
    // not the tweens.
    dial_->set_mode(7);
    draw();
    EXPECT_EQ(dial_->fill_list->clip[1], static_cast<int32_t>(cy - 0.5f * kSprite - 1.0f)) << "grows from the top";
    // The fill element and its clip go at once, without waiting for the fade.
    dial_->set_mode(8);
    draw();
    EXPECT_EQ(dial_->fill_list->element_count(), 0);
    EXPECT_EQ(dial_->fill_list->clip_enabled, 0);
}

TEST_F(DialTest, ValueArcHidesAtZeroWeightExceptInModeThirteen) {
    const auto arc_alpha = [&](int32_t i) { return dial_->arc_list->element(i).vertices[0].a; };
    dial_->set_value(120.0f, true, 0.0f);
    dial_->set_mode(11);
    // Settling first means a zero alpha comes from the weight, not from a fade that has barely
    // begun.
    settle();
    draw();
    // The hidden arc still occupies an element; only its vertices are transparent.
    ASSERT_EQ(dial_->arc_list->element_count(), 1);
    EXPECT_EQ(arc_alpha(0), 0) << "weight 0 hides the arc in modes 10-12";
    dial_->set_mode(13);
    settle();
    draw();
    ASSERT_EQ(dial_->arc_list->element_count(), 2) << "range arc, then value arc";
    EXPECT_GT(arc_alpha(1), 0) << "mode 13 shows it regardless";
    // In mode 13 hiding the range also removes the value arc, so the list ends up empty.
    dial_->hide_range();
    draw();
    EXPECT_EQ(dial_->arc_list->element_count(), 0);
}

}  // namespace
