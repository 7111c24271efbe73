// Side gap estimates: the input sizes, the entity's slot, the reach from the anchors, gaps,
// offsets and times against the two sides, and the script classes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/data/defs/match_progress.h"
#include "game/types/event_ring.h"
#include "game/types/slots/side_gaps.h"
#include "game/types/services/world_inputs.h"
#include "tests/support/script_fixture.h"

namespace {

struct GapInputs {
    std::unique_ptr<uint8_t[]> big1 = std::make_unique<uint8_t[]>(663792);
    std::unique_ptr<MatchProgress> progress{static_cast<MatchProgress*>(::operator new(sizeof(MatchProgress)))};
    SlotPair pair;
    uint8_t r208[208] = {}, r344[344] = {}, r192[192] = {}, r32[32] = {};
    int64_t now[2] = {0, 0};
    EventRing ring;
    float bound[4] = {0, 0.5f, 0, 0};
    float speed[2] = {0, 2.0f};
    PoseAnchorSet anchors{};
    uint8_t extra[112] = {};
    float min_speed[36] = {};
    Boundary224 field{};
    SideGapParams params{};
    SideGapEstimate out{};

    GapInputs() {
        std::memset(static_cast<void*>(progress.get()), 0, sizeof(MatchProgress));
        progress->direction = 1;
        pair.reset();
        pair.assign(0, 5, 0);
        pair.assign(1, 6, 0);
        EventRing::init(&ring);
        min_speed[13] = 1.0f;
        float* f = reinterpret_cast<float*>(&field);
        f[44] = 20.0f;  // span
        f[46] = 2.0f;   // position: D1 = 1 x (20 x 0.5 - 2) = 8
        for (int i = 0; i < 8; ++i) anchors.sides[0].items[i].pos[2] = anchors.sides[1].items[i].pos[2] = 1.0f;
    }
    void heights(float h) { anchors.sides[0].items[3].pos[2] = h; }
    void run(int32_t entity) {
        EntityContext ctx{};
        ctx.argument = entity;
        ComponentRef in[17] = {{136, &pair},     {208, r208},      {663792, big1.get()}, {409120, progress.get()},
                               {344, r344},      {16, now},        {1616, &ring},        {16, bound},
                               {8, speed},       {560, &anchors},  {112, extra},         {192, r192},
                               {144, min_speed}, {224, &field},    {84, &params},        {32, r32},
                               {}};
        ComponentRef o[1] = {{112, &out}};
        system_estimate_side_gaps(0, &ctx, in, nullptr, o);
    }
};

TEST(SideGaps, EntityOutsideThePairGivesSlotTwo) {
    GapInputs g;
    g.out.choice = 3.0f;
    g.out.gap_1 = 9.0f;
    g.run(7);
    EXPECT_EQ(g.out.slot, 2);
    EXPECT_EQ(g.out.gap_1, 0.0f);
    EXPECT_EQ(g.out.choice, 3.0f) << "the reset keeps the choice";
    g.run(-1);
    EXPECT_EQ(g.out.slot, 2);
    g.run(6);
    EXPECT_EQ(g.out.slot, 1);
}

TEST(SideGaps, GapsOffsetsAndTimes) {
    GapInputs g;
    g.heights(3.0f);  // reach 3, D1 = 8, D2 = -8, slot 0 side_a 2 (D2 < 0: J = min(3, 0.5) = 0.5)
    g.run(5);
    EXPECT_EQ(g.out.slot, 0);
    EXPECT_FLOAT_EQ(g.out.reach, 3.0f);
    EXPECT_FALSE(g.out.reach_beyond);
    EXPECT_FLOAT_EQ(g.out.gap_1, 7.5f);
    EXPECT_FLOAT_EQ(g.out.gap_2, 8.5f);
    EXPECT_FLOAT_EQ(g.out.offset_1, 5.0f);
    EXPECT_FLOAT_EQ(g.out.offset_2, 11.0f);
    EXPECT_FLOAT_EQ(g.out.time_1, 7.5f / 2.0f) << "speed towards side 1";
    EXPECT_FLOAT_EQ(g.out.time_2, 8.5f / 1.0f + side_gap_constants::kOpposedOffset) << "speed away from side 2";
    EXPECT_EQ(g.out.nearer_side, 1);
    EXPECT_FLOAT_EQ(g.out.span_ratio, 16.0f);
}

TEST(SideGaps, ReachBeyondTheSideGivesGapZeroAndNegativeOffset) {
    GapInputs g;
    g.heights(9.0f);
    g.run(5);
    EXPECT_TRUE(g.out.reach_beyond);
    EXPECT_EQ(g.out.gap_1, 0.0f);
    EXPECT_FLOAT_EQ(g.out.offset_1, -1.0f);
    EXPECT_EQ(g.out.time_1, 0.0f);
}

TEST(SideGaps, ReachUsesFlaggedPointsOnly) {
    GapInputs g;
    g.heights(-6.0f);
    g.run(5);
    EXPECT_FLOAT_EQ(g.out.reach, -6.0f) << "the larger magnitude";
    EXPECT_FALSE(g.out.flagged_reach);
    g.anchors.sides[1].items[2].on_ground = 1;
    g.anchors.sides[1].items[2].pos[2] = 0.25f;
    float h = 4.0f;
    std::memcpy(g.extra + 32 + 8, &h, 4);
    g.extra[32 + 16] = 1;
    g.run(5);
    EXPECT_TRUE(g.out.flagged_reach);
    EXPECT_FLOAT_EQ(g.out.reach, 4.0f);
}

TEST(SideGaps, SideDelaysAndLimits) {
    GapInputs g;
    g.params.range_a = {1.0f, 3.0f};
    g.params.range_c = {10.0f, 0.0f};
    g.params.p14 = 100.0f;
    float input = 5.0f;  // f = 0.5
    std::memcpy(g.r32, &input, 4);
    g.run(5);
    EXPECT_FLOAT_EQ(g.out.limit_a, 2.0f);
    EXPECT_FLOAT_EQ(g.out.limit_b, 5.0f);
    EXPECT_FLOAT_EQ(g.out.input_value, 5.0f);
    EXPECT_TRUE(g.out.slow);
    EXPECT_FLOAT_EQ(g.out.own_side_distance, -8.0f) << "slot 0's side_a is 2";
    EXPECT_FLOAT_EQ(g.out.other_side_distance, 8.0f);
    EXPECT_FLOAT_EQ(g.out.base_delay, event_ring_constants::kDelayCap);
}

void run_with_wrong_size() {
    GapInputs g;
    EntityContext ctx{};
    ComponentRef in[17] = {};
    in[2] = ComponentRef{1000, g.big1.get()};
    ComponentRef o[1] = {{112, &g.out}};
    system_estimate_side_gaps(0, &ctx, in, nullptr, o);
}
TEST(SideGapsDeath, InputSizeMismatchIsFatal) { EXPECT_DEATH(run_with_wrong_size(), ""); }

class SideGapsScript : public ScriptFixture {};
TEST_F(SideGapsScript, EstimateAndParams) {
    run("e = SideGapEstimate(); p = SideGapParams()");
    EXPECT_EQ(number("e:instance_size()"), 112);
    EXPECT_EQ(number("p:instance_size()"), 84);
    EXPECT_EQ(number("e:gap_for(SideRef.none)"), 0);
    run("p.p14 = 2.5; p.range_c = Float2ValueA(1, 2)");
    EXPECT_EQ(number("p.p14"), 2.5);
    EXPECT_EQ(number("p.range_c.y"), 2);
    run_error("e.gap_1 = 3");
}

}  // namespace
