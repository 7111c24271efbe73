// The ring knob: defined start values, the angle round trip, set_knob against move_knob and the
// handler, pointer presses on the ring and inside it, and the game state's colour list.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/team_grid.h"
#include "ui/elements/ui_ring_knob.h"

namespace {

class RingKnobTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvGameState, &state_);
        run("k = UiRingKnob(env); k:set_layout(0, 0, 0, 0, 0, 200, 0, 200)");
        run("calls = 0; k.on_knob_changed = function(u, v) calls = calls + 1; last_u = u; last_v = v end");
        run("function col(r, g, b) local v = Vec4(); v:set(r, g, b, 1); return v end");
        knob_ = object<UiRingKnob>("k", g_ui_ring_knob_class);
    }
    void TearDown() override {
        env_.set(kEnvGameState, nullptr);
        WidgetFixture::TearDown();
    }
    GameState state_;
    UiRingKnob* knob_ = nullptr;
};

TEST_F(RingKnobTest, StartValuesAndAngle) {
    EXPECT_EQ(knob_->marker_size, 30.0f);
    EXPECT_EQ(knob_->tint[0], 1.0f);
    EXPECT_EQ(knob_->tint[3], 1.0f);
    EXPECT_EQ(knob_->knob_u, 0.0f);
    EXPECT_EQ(knob_->knob_v, 0.0f);
    for (double a : {0.0, 45.0, -120.0, 170.0}) {
        run("k:set_angle(" + std::to_string(a) + ")");
        EXPECT_NEAR(number("k:angle()"), a, 1e-3) << a;
    }
}

TEST_F(RingKnobTest, SetKnobIsSilentMoveKnobReports) {
    run("k:set_knob(0.5, 0.5)");
    EXPECT_EQ(number("calls"), 0);
    EXPECT_EQ(knob_->knob_u, 0.5f);
    run("k:move_knob(0.01, 0)");
    EXPECT_EQ(number("calls"), 1);
    EXPECT_EQ(number("last_u"), knob_->knob_u);
    EXPECT_EQ(number("last_v"), knob_->knob_v);
    EXPECT_GE(knob_->knob_u, 0.0f);
    EXPECT_LE(knob_->knob_v, 1.0f);
    // A failing handler is reported through the protected call, never unwinding the node.
    run("k.on_knob_changed = function() error('boom') end");
    run("k:move_knob(0.01, 0)");
    EXPECT_NE(last_script_error().find("boom"), std::string::npos);
    run("k.on_knob_changed = nil; calls = 0; k:move_knob(-0.01, 0)");
    EXPECT_EQ(number("calls"), 0);
}

TEST_F(RingKnobTest, PointerOnTheRingTurnsTheMarker) {
    // Centre (85, 85); the ring lies between radii 65 and 100: a press straight to the right.
    run("r = k:pointer(85 + 80, 85, false, false, true)");
    EXPECT_TRUE(truth("r ~= nil and r.handled"));
    EXPECT_NEAR(std::fabs(number("k:angle()")), 90.0, 1e-3);
    EXPECT_EQ(number("calls"), 0);
    run("k:set_knob(0.5, 0.5); r = k:pointer(86, 86, false, false, true)");  // inside: the knob moves
    EXPECT_EQ(number("calls"), 1);
    EXPECT_TRUE(truth("k:pointer(86, 86, false, false, false) == nil"));  // no press
}

TEST_F(RingKnobTest, ColourEntries) {
    run("k:set_colour_entry(env, col(1, 0.5, 0), 0)");  // index equal to the count appends
    ASSERT_EQ(state_.colour_count, 1);
    EXPECT_EQ(state_.colours[0].id, -1);
    EXPECT_EQ(state_.colours[0].r, 255);
    EXPECT_EQ(state_.colours[0].g, 127);
    run("k:set_colour_entry(env, col(0, 0, 1), 0)");  // replaces
    EXPECT_EQ(state_.colour_count, 1);
    EXPECT_EQ(state_.colours[0].b, 255);
    EXPECT_NE(run_error("k:set_colour_entry(env, col(0, 0, 1), -1)").find("negative"), std::string::npos);
    run("for i = 1, " + std::to_string(GameState::kColourCapacity - 1) + " do k:set_colour_entry(env, col(0, 0, 0), 99) end");
    EXPECT_EQ(state_.colour_count, GameState::kColourCapacity);
    EXPECT_NE(run_error("k:set_colour_entry(env, col(0, 0, 0), 99)").find("full"), std::string::npos);
}

}  // namespace
