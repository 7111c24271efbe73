/*
 * Checks tween timing, the easing curves and the list that owns running tweens, with frame times
 * passed in by hand so that no test waits. Probe records each value a tween applies, a listener
 * captures the normalised time before easing, and a counter raised in the destructor shows when
 * the list deletes. A fixed clock stands in for the global one, which makes start and end times
 * exact. The list tests then cover removal and appending in the middle of an update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/tween.h"

namespace {

double fixed_clock() { return 100.0; }

// A tween that records what it was handed.
class Probe : public UiTween {
public:
    // Without a deaths counter, as for the probes on the stack, destruction goes uncounted.
    Probe(float from, float to, float delay, float duration, uint8_t easing, int* deaths = nullptr)
        : UiTween(from, to, delay, duration, easing), deaths_(deaths) {}
    ~Probe() override {
        if (deaths_) ++*deaths_;
    }
    void apply(float v) override {
        last = v;
        ++applied;
    }
    // Lies outside the range of every tween here, so a value that was never applied cannot pass
    // for a real one.
    float last = -999.0f;
    int applied = 0;

private:
    int* deaths_;
};

// Keeps the first argument, the position in the run before easing, and ignores the second. The
// float it points to belongs to the test and must outlive the tween.
struct NormalisedTime : TweenListener {
    float* out;
    explicit NormalisedTime(float* o) : out(o) {}
    void on_value(float f, float) override { *out = f; }
};

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override { UiTween::g_clock = fixed_clock; }
};

// Two frames of 0.3 s make 0.6 s against a delay of 0.5 s, so the tween starts with 0.1 s already
// elapsed and applies 10 * 0.1 = 1. Dropping the surplus would make each delayed tween late by
// part of a frame. The end time is the clock's 100 plus the duration of 1.
TEST_F(TweenTest, DelayCarriesTheFrameSurplus) {
    Probe t(0, 10, 0.5f, 1.0f, 0);
    float f = -1;
    t.set_listener(new NormalisedTime(&f));
    t.advance(0.3f);
    EXPECT_FALSE(t.started);
    EXPECT_EQ(t.applied, 0);
    t.advance(0.3f);
    EXPECT_TRUE(t.started);
    EXPECT_NEAR(t.elapsed, 0.1f, 1e-6);
    EXPECT_NEAR(f, 0.1f, 1e-6);
    EXPECT_NEAR(t.last, 1.0f, 1e-5);
    EXPECT_EQ(t.start_time, 100.0);
    EXPECT_EQ(t.end_time, 101.0);
}

TEST_F(TweenTest, LoopKinds) {
    struct Case {
        uint8_t loop;
        float elapsed;
        float f;
        bool done;
    } cases[] = {{2, 1.25f, 0.75f, false}, {2, 2.25f, 0.25f, false}, {1, 2.5f, 0.5f, false},
                 {0, 1.5f, 1.0f, true},    {4, 1.0f, 1.0f, true},     {3, 7.0f, 1.0f, false},
                 {9, 1.5f, 1.5f, false}};
    // Kind 2 runs back and forth: 1.25 gives 2 - 1.25 = 0.75, and 2.25 is on its way forward again
    // at 0.25. Kind 1 starts over, so 2.5 gives 0.5. Kinds 0 and 4 stop at 1 and are done, while
    // kind 3 stops at 1 without being done. A kind outside these, such as 9, is neither limited
    // nor finished.
    for (const Case& c : cases) {
        Probe t(0, 1, 0, 1.0f, 0);
        t.loop_kind = c.loop;
        float f = -1;
        t.set_listener(new NormalisedTime(&f));
        t.advance(c.elapsed);
        EXPECT_NEAR(f, c.f, 1e-6) << int(c.loop) << " " << c.elapsed;
        EXPECT_EQ(t.done != 0, c.done) << int(c.loop);
    }
}

TEST_F(TweenTest, ZeroDurationJumpsToTheEnd) {
    // With a duration of 0, elapsed over duration has no usable value, so the end value has to be
    // applied directly.
    Probe t(2, 5, 0, 0.0f, 7);
    t.loop_kind = 0;
    t.advance(0.016f);
    EXPECT_EQ(t.last, 5.0f);
    EXPECT_TRUE(t.done);
    int applied = t.applied;
    t.advance(1.0f);  // done is final
    EXPECT_EQ(t.applied, applied);
}

// The curves, checked against Penner's published formulas evaluated here in double precision.
TEST_F(TweenTest, EasingCurves) {
    // b is the start value, c the change, d the duration and s the overshoot of the back curves,
    // so each curve runs from 2 to 5 in 2 seconds.
    const double b = 2, c = 3, d = 2, s = 1.70158;
    auto bounce_out = [](double t, double b0, double c0, double d0) {
        t /= d0;
        if (t < 1 / 2.75) return c0 * (7.5625 * t * t) + b0;
        if (t < 2 / 2.75) { t -= 1.5 / 2.75; return c0 * (7.5625 * t * t + .75) + b0; }
        if (t < 2.5 / 2.75) { t -= 2.25 / 2.75; return c0 * (7.5625 * t * t + .9375) + b0; }
        t -= 2.625 / 2.75;
        return c0 * (7.5625 * t * t + .984375) + b0;
    };
    // Steps of 0.125 are exact in binary, so t meets 0 and d exactly and the special cases of the
    // exponential curves are reached.
    for (double t = 0; t <= d + 1e-9; t += 0.125) {
        const double u = t / d;
        // The position in this array is the easing kind, so the order must match the numbers
        // easing_evaluate takes.
        const double expected[12] = {
            c * t / d + b,
            c * u * u + b,
            -c * u * (u - 2) + b,
            (2 * u < 1) ? c / 2 * (2 * u) * (2 * u) + b : -c / 2 * ((2 * u - 1) * (2 * u - 3) - 1) + b,
            c - bounce_out(d - t, 0, c, d) + b,
            bounce_out(t, b, c, d),
            (t < d / 2) ? (c - bounce_out(d - 2 * t, 0, c, d)) * .5 + b : bounce_out(t * 2 - d, 0, c, d) * .5 + c * .5 + b,
            c * u * u * ((s + 1) * u - s) + b,
            c * ((u - 1) * (u - 1) * ((s + 1) * (u - 1) + s) + 1) + b,
            [&] {
                // The in-out back curve scales the overshoot by 1.525 and treats each half of the
                // run separately.
                double s2 = s * 1.525, w = 2 * u;
                if (w < 1) return c / 2 * (w * w * ((s2 + 1) * w - s2)) + b;
                w -= 2;
                return c / 2 * (w * w * ((s2 + 1) * w + s2) + 2) + b;
            }(),
            t == 0 ? b : c * std::pow(2, 10 * (u - 1)) + b - c * 0.001,
            t == d ? b + c : c * 1.001 * (1 - std::pow(2, -10 * u)) + b,
        };
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(easing_evaluate(static_cast<uint8_t>(k), static_cast<float>(t), 2, 3, 2), expected[k], 2e-5)
                << "kind " << k << " t " << t;
    }
    EXPECT_EQ(easing_evaluate(0, 2, 2, 3, 2), 5.0f);
    EXPECT_NEAR(easing_evaluate(4, 0, 2, 3, 2), 2.0f, 1e-6);
    // Kind 12 is one past the last curve and gives 0, not the start value.
    EXPECT_EQ(easing_evaluate(12, 1, 2, 3, 2), 0.0f);
}

TEST_F(TweenTest, RemoveFinishedKeepsSurvivorOrder) {
    int deaths = 0;
    TweenList list;
    list.init();
    Probe* a = new Probe(0, 1, 0, 1, 0, &deaths);
    Probe* b = new Probe(0, 1, 0, 1, 0, &deaths);
    Probe* c = new Probe(0, 1, 0, 1, 0, &deaths);
    Probe* d = new Probe(0, 1, 0, 1, 0, &deaths);
    for (Probe* p : {a, b, c, d}) list.append(p);
    // The first and third are marked, so each survivor moves down by a different distance: b from
    // 1 to 0, d from 3 to 1.
    a->done = 1;
    c->done = 1;
    list.remove_finished();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0), b);
    EXPECT_EQ(list.at(1), d);
    EXPECT_EQ(deaths, 2);
    list.clear();
    // The list owns its tweens: clear deletes the two that are left and gives up the storage as
    // well.
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(list.tweens.data, nullptr);
}

TEST_F(TweenTest, ListUpdateDeletesFinishersInTheSamePass) {
    int deaths = 0;
    TweenList list;
    list.init();
    // A duration of 0 with loop kind 0 finishes in the first update, and the deletion must happen
    // within that same call.
    Probe* once = new Probe(0, 1, 0, 0.0f, 0, &deaths);
    once->loop_kind = 0;
    Probe* hold = new Probe(0, 1, 0, 0.1f, 0, &deaths);
    hold->loop_kind = 3;
    list.append(once);
    list.append(hold);
    list.update(1.0f);
    EXPECT_EQ(deaths, 1);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0), hold);
    list.update(5.0f);
    EXPECT_EQ(list.count(), 1);  // loop kind 3 holds its end value forever
    list.clear();
}

// A tween that appends new tweens to its own list while the list is being updated, enough to
// move the list's storage.
class Spawner : public UiTween {
public:
    Spawner(TweenList* list, int* spawned_updates) : UiTween(0, 1, 0, 10, 0), list_(list), spawned_(spawned_updates) {}
    // Forty appends per call can move the list's storage while the list is still walking through
    // it. The loop in the list must therefore not hold on to an element address across this call.
    void update(float dt) override {
        advance(dt);
        for (int i = 0; i < 40; ++i) list_->append(new Counter(spawned_));
    }
    class Counter : public UiTween {
    public:
        explicit Counter(int* n) : UiTween(0, 1, 0, 10, 0), n_(n) {}
        // Counts calls instead of advancing, so it never finishes and stays in the list until
        // clear.
        void update(float) override { ++*n_; }
        int* n_;
    };

private:
    TweenList* list_;
    int* spawned_;
};

// Two spawners add 40 each, which makes 82 tweens after the first pass, none of the new ones
// updated yet. The second pass updates those 80 and adds 80 more, which wait in turn; the count
// would exceed 80 if they did not.
TEST_F(TweenTest, AppendingDuringAnUpdateIsSafeAndStartsNextPass) {
    TweenList list;
    list.init();
    int spawned_updates = 0;
    list.append(new Spawner(&list, &spawned_updates));
    list.append(new Spawner(&list, &spawned_updates));
    list.update(0.1f);
    EXPECT_EQ(spawned_updates, 0);
    EXPECT_EQ(list.count(), 82);
    list.update(0.1f);
    EXPECT_EQ(spawned_updates, 80);
    list.clear();
}

TEST_F(TweenTest, FloatTargetAndFillFraction) {
    float target = 0;
    // Halfway from 1 to 3 is 2, which the listener writes straight into the float.
    Probe t(1, 3, 0, 1, 0);
    t.set_listener(new FloatTargetListener(&target));
    t.advance(0.5f);
    EXPECT_FLOAT_EQ(target, 2.0f);

    float r[4] = {10, 0, 110, 5};
    // Half of the 100 wide rectangle moves its right edge to 10 + 50 = 60, changing the array in
    // place. Half of 5 is 2.5, but the result is the whole number 2.
    EXPECT_EQ(rect_fill_fraction(r, 5, 0.5f), 2.0f);
    EXPECT_EQ(r[2], 60.0f);
    EXPECT_EQ(r[0], 10.0f);
    float big[4] = {0, 0, 1, 1};
    // 5e11 does not fit a 32-bit integer, so making the result whole must not pass through one.
    EXPECT_EQ(rect_fill_fraction(big, 1e12f, 0.5f), 5e11f);
    EXPECT_EQ(UiEffectParams::make_default().values[2], 1.0f);
}

}  // namespace
