// The bounce check's five flags.
#include <gtest/gtest.h>

#include "game/types/bounce_check.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/time_sample_ring.h"

namespace {

struct BounceFixture : testing::Test {
    Word16 first{};
    Boundary224 boundary{};
    Word16 enable{};
    MatchContext context;
    TargetPoint32 target{};
    FlagSet5 previous{1, 1, 1, 1, 1};
    FlagSet5 flags{};
    TimeSampleRing* ring = TimeSampleRing::create(32);

    BounceFixture() {
        boundary.polygon.init();
        const float square[8] = {-40, -40, 40, -40, 40, 40, -40, 40};
        boundary.polygon.set_points(Span8{4, square});
        boundary.max_distance = 40.0f;
        boundary.distance = 10.0f;
        enable.time = 1;
        context.clear();
        context.set_flag(context_keys::kFlag2, true);
    }
    ~BounceFixture() override {
        boundary.polygon.release();
        TimeSampleRing::destroy(ring);
    }
    void run() {
        ComponentRef in[7] = {{16, &first},           {sizeof boundary, &boundary}, {sizeof enable, &enable},
                              {ring->byte_size, ring}, {sizeof context, &context}, {sizeof target, &target},
                              {sizeof previous, &previous}};
        ComponentRef out[1] = {{sizeof flags, &flags}};
        bounce_check_kernel(0.0f, nullptr, in, nullptr, out);
    }
    // Along +x at one unit per sample with the given heights.
    void course(std::initializer_list<float> heights) {
        int i = 0;
        for (float h : heights) ring->push(i * 100, 5.0f * i, h, 0.0f), ++i;
    }
};

TEST_F(BounceFixture, ContextFlagsGateEverything) {
    course({0, 2, 1, 0.2f, 1, 0});
    const struct {
        bool flag2, flag3;
        int64_t enable;
    } off[] = {{false, false, 1}, {true, true, 1}, {true, false, 0}};
    for (const auto& c : off) {
        context.set_flag(context_keys::kFlag2, c.flag2);
        context.set_flag(context_keys::kFlag3, c.flag3);
        enable.time = c.enable;
        run();
        const uint8_t* b = &flags.point_in_region;
        for (int k = 0; k < 5; ++k) EXPECT_EQ(b[k], 0) << k;
    }
}

TEST_F(BounceFixture, BounceAgainstTheOutlineAndItsMargin) {
    course({0, 2, 1, 0.2f, 1, 0});  // trough at sample 3: x = 15
    run();
    EXPECT_FALSE(flags.bounce_outside);
    EXPECT_TRUE(flags.bounce_inside_margin);  // 40 - 15 >= 5
    // Without a target: region ok and free.
    EXPECT_FALSE(flags.point_in_region);
    EXPECT_TRUE(flags.point_region_ok);
    EXPECT_TRUE(flags.point_free);

    ring->clear();
    for (int i = 0; i < 6; ++i) ring->push(i * 100, 8.0f * i, i == 5 ? 0.1f : (i == 4 ? 0.0f : 2.0f - 0.1f * i), 0.0f);
    // Heights fall and rise: the trough at sample 4, x = 32; 35 - 32 is below the margin, and
    // without a target the point is not inside.
    boundary.max_distance = 35.0f;
    run();
    EXPECT_FALSE(flags.bounce_outside);
    EXPECT_TRUE(flags.bounce_inside_margin);

    target = {36.0f, 0.0f, 1, {}};  // inside the outline: the margin rule now reads "not inside"
    run();
    EXPECT_FALSE(flags.bounce_inside_margin);
    EXPECT_FALSE(flags.point_free);
}

TEST_F(BounceFixture, NoTroughMeansTheCentreAndTargetRegions) {
    course({0, 2, 3, 2, 1, 0});  // rises and falls once: no trough, B = (0, 0)
    target = {0.5f, 5.0f, 1, {}};  // on the pitch strip, inside
    run();
    EXPECT_FALSE(flags.bounce_outside);
    EXPECT_TRUE(flags.point_in_region);
    EXPECT_TRUE(flags.point_region_ok);
    EXPECT_FALSE(flags.point_free);
    target = {60.0f, 0.0f, 1, {}};  // outside the outline, in no region
    run();
    EXPECT_FALSE(flags.point_in_region);
    EXPECT_TRUE(flags.point_region_ok);
    EXPECT_TRUE(flags.point_free);
}

}  // namespace
