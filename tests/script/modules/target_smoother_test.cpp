// Target smoothing: defaults, the first update, the offset mode, the decay back to the input, a
// clip-driven target, and the end of a window.
#include "script/modules/target_smoother.h"

#include <gtest/gtest.h>

namespace {

TEST(SmoothingParams, Defaults) {
    SmoothingParams p;
    p.mode = 5;
    SmoothingParams::init(p);
    EXPECT_FLOAT_EQ(p.blend_in, 0.1f);
    EXPECT_FLOAT_EQ(p.blend_out, 0.1f);
    EXPECT_FLOAT_EQ(p.hold, 0.0f);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.enabled, 0);
    EXPECT_EQ(static_cast<uint64_t>(time_never()), 0xC000000000000000ull);
    EXPECT_EQ(max64(-3, -7), -3);
}

SmoothingParams window(int32_t mode, int64_t start, float hold) {
    SmoothingParams p;
    p.enabled = 1;
    p.mode = mode;
    p.start = start;
    p.hold = hold;
    p.target[0] = 2;
    p.target[1] = 3;
    return p;
}

TEST(TargetSmoother, FirstUpdateOutputsTheInput) {
    TargetSmoother s;
    s.configure(window(1, 1000, 1), nullptr, 0, nullptr, nullptr);
    s.input[0] = 7;
    s.update(900, 1);
    EXPECT_FLOAT_EQ(s.output[0], 7);
    EXPECT_EQ(s.last_update, 900);
}

TEST(TargetSmoother, OffsetModeReachesInputPlusTargetAtFullProgress) {
    TargetSmoother s;
    s.configure(window(3, 1000, 1), nullptr, 0, nullptr, nullptr);
    s.input[0] = 1;
    s.update(850, 1);
    s.update(950, 1);  // halfway through the 0.1 s blend-in
    EXPECT_NEAR(s.output[0], 1 + 2 * 0.5f, 1e-5);
    s.update(1000, 1);
    EXPECT_FLOAT_EQ(s.output[0], 3);
    EXPECT_FLOAT_EQ(s.output[1], 3);
}

TEST(TargetSmoother, HeightModeAndTheReturnAfterTheWindow) {
    TargetSmoother s;
    SmoothingParams p = window(2, 1000, 0.05f);
    p.blend_in = 0;  // no blend-in: the goal at once
    s.configure(p, nullptr, 0, nullptr, nullptr);
    s.input[0] = 1;
    s.update(990, 1);
    s.update(1000, 1);
    EXPECT_FLOAT_EQ(s.output[0], 1);
    EXPECT_FLOAT_EQ(s.output[1], 3);
    // Past the hold: decays back toward the input, then the window ends and the input passes.
    s.update(1060, 1);
    EXPECT_GT(s.output[1], 0.0f);
    EXPECT_LT(s.output[1], 3.0f);
    EXPECT_EQ(s.enabled, 0);
    s.update(2000, 1);
    EXPECT_FLOAT_EQ(s.output[1], 0.0f);
    EXPECT_EQ(s.latest_end, kTimeNever);
}

struct LineClip final : SmootherClip {
    void find_joint_tracks(uint32_t, int32_t out[2]) const override { out[0] = 4, out[1] = 5; }
    void root_tracks(int32_t out[2]) const override { out[0] = 0, out[1] = 1; }
    // The joint moves along x at 1 unit per second; the root stays.
    QuatTransform sample(const int32_t tracks[2], float time) const override {
        QuatTransform t = QuatTransform::identity();
        if (tracks[0] == 4) t.translation[0] = time;
        return t;
    }
};

TEST(TargetSmoother, ClipTargetFollowsTheJointTurnedAndScaled) {
    LineClip clip;
    TargetSmoother s;
    const float quarter_turn[2] = {0, 1};  // x becomes z
    s.configure(window(1, 1000, 1), &clip, 0.5f, "Hand", quarter_turn);
    EXPECT_EQ(s.joint_tracks[1], 5);
    s.update(900, 2);
    s.update(1000, 2);  // full progress, at the window start: clip time 0.5, no displacement
    EXPECT_NEAR(s.output[0], 2, 1e-5);
    EXPECT_NEAR(s.output[2], 0, 1e-5);
    s.update(1250, 2);  // 0.25 s into the hold: the joint moved 0.25 along x, turned onto z, doubled
    EXPECT_NEAR(s.output[0], 2, 1e-5);
    EXPECT_NEAR(s.output[2], 0.5f, 1e-5);
}

}  // namespace
