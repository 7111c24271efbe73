// The track sample kernel over the straight-line planner.
#include <gtest/gtest.h>

#include <memory>

#include "game/types/services/motion_planning.h"
#include "game/types/track_sample.h"

namespace {

struct TrackFixture : testing::Test {
    ComponentTable* tracks = ComponentTable::create(8, sizeof(Component12528), 4);
    TickClock clock{500, 0};
    SecondsOffset offset{0.0f};
    TrackSample sample{};
    alignas(16) int32_t block[8] = {0, 0, 0, 0, 0, 32};
    EntityContext ctx{};

    // The context's argument picks the entity to sample, so the tests insert their tracks at
    // entity 2.
    TrackFixture() { ctx.argument = 2; }
    ~TrackFixture() override { ComponentTable::destroy(tracks); }
    // Only the stated size changes with the parameter; the block itself stays 32 bytes.
    void run(int64_t block_size = 32) {
        ComponentRef in[4] = {{static_cast<int64_t>(tracks->byte_size()), tracks}, {block_size, block},
                              {sizeof clock, &clock}, {sizeof offset, &offset}};
        ComponentRef out[1] = {{sizeof sample, &sample}};
        track_sample_kernel(0.0f, &ctx, in, nullptr, out);
    }
};

TEST_F(TrackFixture, SamplesAheadWithTheOffsetTruncatedTowardZero) {
    // One unit per tick along x from tick 0.
    straight_line::plan_move(static_cast<Component12528*>(tracks->insert(2)), {0, 0}, {1000, 0}, 0, 1000);
    // Seconds become ticks at 1000 to the second. An offset of -0.0015 is -1.5 ticks, cut to -1,
    // which gives 500 - 1 = 499; rounding down would give 498. An offset of -0.0005 is cut to 0
    // and leaves 500.
    struct Case {
        float seconds;
        float x;
    } cases[] = {{0.0f, 500}, {0.25f, 750}, {-0.0015f, 499}, {-0.0005f, 500}};
    for (const Case& c : cases) {
        offset.seconds = c.seconds;
        run();
        EXPECT_FLOAT_EQ(sample.x, c.x) << c.seconds;
        EXPECT_EQ(sample.y, 0.0f);
        float heading[2];
        // The heading is two floats packed into one integer field, so its bytes are copied out.
        std::memcpy(heading, &sample.value, sizeof heading);
        EXPECT_EQ(heading[0], 1.0f);
    }
}

TEST_F(TrackFixture, ATrackWithoutEventsKeepsAnAllZeroSample) {
    straight_line::plan_hold(static_cast<Component12528*>(tracks->insert(2)), {7, 7});
    // Filled with a pattern so that the zeros below must have been written by the kernel.
    std::memset(&sample, 0x5C, sizeof sample);
    run();
    EXPECT_EQ(sample.x, 0.0f);
    EXPECT_EQ(sample.y, 0.0f);
    EXPECT_EQ(sample.value, 0u);
}


TEST_F(TrackFixture, BlockOfAnotherSizeIsFatal) { EXPECT_DEATH(run(48), ""); }

}  // namespace
