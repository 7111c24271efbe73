/*
 * Steps animations by hand and checks the values they write through the pointers given at
 * construction. Many cases add up the time passed to update, while the keyframe case moves g_now,
 * which the fixture puts behind UiTween::g_clock. Expected values are worked out from delays and
 * phase lengths. The last test puts tweens into a set that owns them and picks which ones advance
 * by its current state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/controls/state_tween_set.h"
#include "ui/controls/ui_tweens.h"

namespace {

double g_now = 100.0;
double fake_clock() { return g_now; }

class TweenTest : public ::testing::Test {
protected:
    // The clock is a static shared by all tweens, so it is saved here and put back afterwards. It
    // has to be replaced before a test builds a tween that reads its start time.
    void SetUp() override {
        saved_ = UiTween::g_clock;
        UiTween::g_clock = fake_clock;
        g_now = 100.0;
    }
    void TearDown() override { UiTween::g_clock = saved_; }
    UiTween::Clock saved_ = nullptr;
};

TEST_F(TweenTest, FloatTweenWritesStartOnlyWithoutDelay) {
    float a = -1.0f, b = -1.0f;
    FloatTween now(&a, 3.0f, 5.0f, 0.0f, 1.0f, 0);
    FloatTween later(&b, 3.0f, 5.0f, 0.5f, 1.0f, 0);
    EXPECT_EQ(a, 3.0f);
    EXPECT_EQ(b, -1.0f);
    later.update(0.25f);
    EXPECT_EQ(b, -1.0f);
    later.update(0.75f);  // 0.5 s past the delay: halfway
    EXPECT_FLOAT_EQ(b, 4.0f);
}

TEST_F(TweenTest, RampHoldCycle) {
    float v = -1.0f;
    // The cycle lasts 5 seconds: 1 rising, 2 holding, 1 falling and 1 at rest. At 3.5 the fall is
    // half done, giving 5, and 5.5 wraps to 0.5, halfway up again.
    RampHoldTween t(&v, 0.0f, 10.0f, 1.0f, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(v, 0.0f);
    // Elapsed 0.5, 2.0, 3.5, 4.5, 5.5 (wrapped to 0.5).
    const float steps[] = {0.5f, 1.5f, 1.5f, 1.0f, 1.0f};
    const float want[] = {5.0f, 10.0f, 5.0f, 0.0f, 5.0f};
    for (int i = 0; i < 5; ++i) {
        t.update(steps[i]);
        EXPECT_NEAR(v, want[i], 1e-4f) << "step " << i;
    }
}

TEST_F(TweenTest, PulseCountsFallsAndRestarts) {
    float v = -1.0f;
    // Rising takes 1 second, holding 0.5 and falling 1, so a pulse ends at 2.5. The count goes up
    // only then, and time starts again from 0.
    PulseTween p(&v, 1.0f, 0.5f);
    EXPECT_EQ(v, 0.0f);
    p.update(0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    p.update(0.75f);  // 1.25: holding
    EXPECT_FLOAT_EQ(v, 1.0f);
    p.update(0.75f);  // 2.0: halfway down
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(p.pulse_count, 0);
    p.update(0.5f);  // 2.5: fall complete
    EXPECT_EQ(p.pulse_count, 1);
    EXPECT_FLOAT_EQ(v, 0.0f);
    p.update(0.25f);  // rising again from 0
    EXPECT_FLOAT_EQ(v, 0.25f);
}

TEST_F(TweenTest, CyclesNotAboveZeroHoldStart) {
    // NaN is included because every ordered comparison with it is false: a check for zero or less
    // would let it through.
    const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float c : bad) {
        float a = -1.0f, b = -1.0f;
        PulseTween p(&a, c, 0.0f);
        RampHoldTween r(&b, 2.0f, 4.0f, c, 0.0f, 0.0f, 0.0f);
        p.update(0.3f);
        r.update(0.3f);
        EXPECT_EQ(a, 0.0f) << c;
        EXPECT_EQ(b, 2.0f) << c;
    }
}

TEST_F(TweenTest, KeyframesLandOnKeysFromTheClock) {
    float v = 0.0f;
    const KeyframeTween::Step steps[] = {{0.5f, 10.0f}, {0.5f, 20.0f}};
    KeyframeTween k(&v, steps, 2);
    EXPECT_FALSE(k.done);
    g_now = 100.25;
    k.update(0.0f);
    EXPECT_FLOAT_EQ(v, 5.0f);
    g_now = 100.5;
    k.update(0.0f);
    EXPECT_EQ(v, 10.0f);
    EXPECT_FALSE(k.done);
    g_now = 103.0;  // late: lands on the last key exactly
    // The large step has no effect on the result, because this tween takes its time from the
    // clock.
    k.update(123.0f);
    EXPECT_EQ(v, 20.0f);
    EXPECT_TRUE(k.done);
}

TEST_F(TweenTest, KeyframeWithoutStepsIsDoneAtOnce) {
    float v = 7.0f;
    KeyframeTween k(&v, nullptr, 0);
    EXPECT_TRUE(k.done);
    k.update(1.0f);
    EXPECT_EQ(v, 7.0f);
}

TEST_F(TweenTest, CountdownSweepsAHalfWave) {
    CountdownTween c(4.0f);
    c.update(0.0f);  // no points: nothing to write
    c.points.resize(4);
    g_now = 100.0;  // window [0, 2): x = 0, 1, 2, 3
    c.update(0.0f);
    EXPECT_NEAR(c.points[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(c.points[1].y, 1.0f, 1e-5f);  // middle of the window
    EXPECT_NEAR(c.points[2].y, 0.0f, 1e-5f);
    EXPECT_EQ(c.points[3].y, 0.0f);  // past the window: sin(pi) clamped
    EXPECT_EQ(c.points[3].x, 3.0f);
    EXPECT_FALSE(c.done);
}

TEST_F(TweenTest, FlagToggleInvertsOnceAfterDelay) {
    // Any nonzero value counts as set, so 5 becomes 0 rather than having its bits flipped.
    uint8_t flag = 5;
    FlagToggleTween t(&flag, 1.0f);
    t.update(0.5f);
    EXPECT_EQ(flag, 5);
    t.update(0.5f);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(t.done);
    t.update(2.0f);
    EXPECT_EQ(flag, 0);
}

TEST_F(TweenTest, SpriteFrameRectanglesAndLooping) {
    float uv[4] = {-1, -1, -1, -1};
    SpriteFrameTween s(uv, 0.0f, 0.1f, 2, 4, 5, 2, true);  // frames 5 and 6, looping
    // With 4 columns, frame 5 is 5 % 4 = 1 across and 5 / 4 = 1 down. Each frame is a quarter wide
    // and half high, so it spans 0.25 to 0.5 and 0.5 to 1.
    s.set_frame(5);  // column 1, row 1
    EXPECT_FLOAT_EQ(uv[0], 0.25f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f);
    EXPECT_FLOAT_EQ(uv[2], 0.5f);
    EXPECT_FLOAT_EQ(uv[3], 1.0f);
    s.update(0.0f);  // started: first frame
    EXPECT_EQ(s.current_frame, 5);
    s.update(0.1f);
    EXPECT_EQ(s.current_frame, 6);
    s.update(0.1f);  // past the last frame: back to 0
    EXPECT_EQ(s.current_frame, 0);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);

    float once[4] = {};
    SpriteFrameTween t(once, 0.0f, 0.1f, 1, 2, 0, 2, false);
    t.update(0.0f);
    t.update(0.1f);
    EXPECT_EQ(t.current_frame, 1);
    t.update(0.1f);
    EXPECT_TRUE(t.done);

    float none[4] = {9, 9, 9, 9};
    // A grid with no rows has no frame size, so nothing may be written and the 9s stay.
    SpriteFrameTween empty(none, 0.0f, 0.1f, 0, 4, 0, 2, true);
    empty.update(0.0f);
    empty.set_frame(1);
    EXPECT_EQ(none[0], 9.0f);
}

// Counts its updates and deletions.
struct CountingTween final : UiTween {
    CountingTween(int* updates, int* deleted) : UiTween(0, 1, 0, 1, 0), updates_(updates), deleted_(deleted) {}
    ~CountingTween() override { ++*deleted_; }
    void update(float dt) override {
        ++*updates_;
        elapsed += dt;
    }
    int* updates_;
    int* deleted_;
};

TEST_F(TweenTest, StateSetRunsCurrentAndEveryStateLists) {
    int deleted = 0;
    int every = 0, s0 = 0;
    float v = -1.0f;
    FloatTween* in2 = nullptr;
    {
        StateTweenSet set;
        auto* always = new CountingTween(&every, &deleted);
        ASSERT_TRUE(set.add(kTweenStateAll, always));
        ASSERT_TRUE(set.add(0, new CountingTween(&s0, &deleted)));
        in2 = new FloatTween(&v, 0.0f, 1.0f, 0.5f, 1.0f, 0);
        ASSERT_TRUE(set.add(2, in2));
        EXPECT_FALSE(set.add(5, new CountingTween(&s0, &deleted)));
        // The set takes ownership even when it refuses a state, so the rejected tween is deleted
        // at once. With the two counting tweens it accepted, that makes 3 after the set is gone.
        EXPECT_EQ(deleted, 1);

        set.update(0.1f);
        EXPECT_EQ(every, 1);
        EXPECT_EQ(s0, 1);

        // 4 and the current state change nothing.
        set.set_state(kTweenStateAll);
        set.set_state(0);
        EXPECT_EQ(set.state, 0);

        g_now = 200.0;
        set.set_state(2);
        EXPECT_EQ(in2->start_time, 200.0);
        set.update(0.5f);  // the delay
        set.update(2.0f);  // the whole run: done
        EXPECT_TRUE(in2->done);
        EXPECT_EQ(v, 1.0f);
        EXPECT_EQ(s0, 1);  // state 0 frozen
        EXPECT_EQ(every, 3);
        EXPECT_NEAR(always->elapsed, 2.6f, 1e-5f);  // never restarted

        // Leaving state 2 and coming back is what restarts its tween; setting the current state
        // again would not.
        set.set_state(1);
        set.set_state(2);  // restarted: its delay, then its run again
        EXPECT_FALSE(in2->done);
        EXPECT_EQ(in2->elapsed, 0.0f);
        set.update(0.25f);
        // During the new delay the value of the last run stays in place; the start value is not
        // written again.
        EXPECT_EQ(v, 1.0f);
        set.update(0.75f);
        EXPECT_FLOAT_EQ(v, 0.5f);
        EXPECT_FALSE(set.done);
    }
    EXPECT_EQ(deleted, 3);
}

}  // namespace
