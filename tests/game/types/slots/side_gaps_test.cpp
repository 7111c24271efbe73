// Side gap estimates: the input sizes, the entity's slot, the reach from the anchors, gaps,
// offsets and times against the two sides, and the script classes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/data/defs/match_progress.h"
#include "game/types/event_ring.h"
#include "game/types/gameplay_constants.h"
#include "game/types/slots/side_gaps.h"
#include "game/types/services/world_inputs.h"
#include "tests/support/script_fixture.h"

namespace {

// Runs system_estimate_side_gaps directly on hand-built inputs and reads the estimate it writes.
// GapInputs holds the buffers, and run wraps them in a fresh reference array each time, so a test
// can change one input and run again. The output is not cleared between runs, which lets tests see
// what the system resets and what it carries over. Entity 5 sits in slot 0 and entity 6 in slot 1,
// with the sides at D1 = 8 and D2 = -8.
struct GapInputs {
    std::unique_ptr<uint8_t[]> big1 = std::make_unique<uint8_t[]>(663792);
    // Raw storage with no constructor run: the GapInputs constructor zeroes it, and definition()
    // constructs the definitions set before inserting into it.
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
    // Moves one anchor while the others stay at height 1, so a value of larger magnitude becomes
    // the reach.
    void heights(float h) { anchors.sides[0].items[3].pos[2] = h; }
    void run(int32_t entity) {
        EntityContext ctx{};
        ctx.argument = entity;
        // Byte size and pointer for each input, in the order the system expects; a size mismatch
        // is fatal, as the death test shows.
        ComponentRef in[17] = {{136, &pair},     {208, r208},      {663792, big1.get()}, {409120, progress.get()},
                               {344, r344},      {16, now},        {1616, &ring},        {16, bound},
                               {8, speed},       {560, &anchors},  {112, extra},         {192, r192},
                               {144, min_speed}, {224, &field},    {84, &params},        {32, r32},
                               {}};
        // Without a table the last reference stays at size 0 and null, which the system accepts;
        // the position then reads as 0.
        if (table) in[16] = ComponentRef{static_cast<int32_t>(table->byte_size()), table};
        ComponentRef o[1] = {{112, &out}};
        system_estimate_side_gaps(0, &ctx, in, nullptr, o);
    }
    // Owned here and created by the first position_of_5 call, so the destructor passes null to
    // destroy in tests that set no position.
    ComponentTable* table = nullptr;
    ~GapInputs() { ComponentTable::destroy(table); }
    // Entity 5's element of the position table.
    void position_of_5(float x, float z) {
        if (!table) table = ComponentTable::create(16, 16, 8);
        const float p[4] = {x, 0.0f, z, 0.0f};
        std::memcpy(table->insert(5), p, sizeof p);
    }
    // The definitions of the progress record hold `key`; count and code select the looked-up key.
    void definition(int32_t key, uint32_t count, uint8_t code) {
        progress->definitions.construct();
        bool found = false;
        progress->definitions.values.find_or_insert(static_cast<uint32_t>(key), &found);
        progress->progress_count = count;
        progress->progress_code = code;
    }
};

TEST(SideGaps, EntityOutsideThePairGivesSlotTwo) {
    GapInputs g;
    // Stale output on purpose: the run for entity 7 must clear gap_1 yet leave the choice alone.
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
    // The gaps count from J, 8 - 0.5 = 7.5 and 0.5 + 8 = 8.5, while the offsets count from the
    // reach, 8 - 3 = 5 and 3 + 8 = 11.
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
    // Reach 9 passes D1 = 8. J is still 0.5, which alone would give a gap of 7.5, but the gap is
    // forced to 0 and the time with it; the offset keeps its sign, 8 - 9 = -1.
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
    // One flagged point is enough to shut out the unflagged ones: the -6 from before no longer
    // counts, and the reach is the larger of the flagged 0.25 and 4.
    g.anchors.sides[1].items[2].on_ground = 1;
    g.anchors.sides[1].items[2].pos[2] = 0.25f;
    float h = 4.0f;
    // The point in the extra input starts at byte 32, with its height 8 bytes in and its flag 16
    // bytes in.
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
    // Halfway through range_a: 1 + 0.5 x (3 - 1) = 2.
    EXPECT_FLOAT_EQ(g.out.limit_a, 2.0f);
    EXPECT_FLOAT_EQ(g.out.limit_b, 5.0f);
    EXPECT_FLOAT_EQ(g.out.input_value, 5.0f);
    EXPECT_TRUE(g.out.slow);
    EXPECT_FLOAT_EQ(g.out.own_side_distance, -8.0f) << "slot 0's side_a is 2";
    EXPECT_FLOAT_EQ(g.out.other_side_distance, 8.0f);
    // Nothing was appended to the ring, so the base delay reads the cap.
    EXPECT_FLOAT_EQ(g.out.base_delay, event_ring_constants::kDelayCap);
}

TEST(SideGaps, MarginWeighsTheOtherColumnAgainstTheSideTime) {
    GapInputs g;
    g.heights(3.0f);
    // Column 1 leads by 2 s, column 2 by 5 s.
    g.ring.append({0, static_cast<int64_t>(2 * kTicksPerSecond), static_cast<int64_t>(5 * kTicksPerSecond)});
    g.params.p19 = 0.5f;
    g.run(5);  // slot 0, side_a 2: column 1 against time 2 (8.5 + 1)
    EXPECT_FLOAT_EQ(g.out.base_delay, 5.0f);
    // The margin is the column's lead less the side time, p19 and the span ratio: 2 - 26 = -24.
    EXPECT_FLOAT_EQ(g.out.margin, 2.0f - (9.5f + 0.5f + 16.0f));
    g.run(6);  // slot 1, side_a 1: J = max(3, 0.5), gap 1 = 5, time 1 = 2.5; column 2
    // Column 1's lead of 2 less the side time of 2.5 gives -0.5; a negative delay is kept and not
    // clamped.
    EXPECT_FLOAT_EQ(g.out.own_delay, 2.0f - 2.5f);
    EXPECT_FLOAT_EQ(g.out.margin, 5.0f - (2.5f + 0.5f + 16.0f));

    SideGapEstimate outside{};
    outside.slot = 2;
    // Times this large would show at once if they were used. Slot 2 takes off just p19 and the
    // span ratio, 0.5 + 1 = 1.5.
    outside.time_1 = outside.time_2 = 100.0f;
    outside.span_ratio = 1.0f;
    EXPECT_FLOAT_EQ(EventRing::delay_margin(&g.pair, outside, g.ring, 0, g.params), 2.0f - 1.5f)
        << "no slot: column 1 and no side time";
    SideGapEstimate first{};
    first.slot = 0;
    // The side comes from the pair, so with a null pair this second is not taken off and just p19
    // is.
    first.time_2 = 1.0f;
    EXPECT_FLOAT_EQ(EventRing::delay_margin(nullptr, first, g.ring, 0, g.params), 2.0f - 0.5f) << "no pair: no side";
}

TEST(SideGaps, ChoiceFromTheProgressDefinitions) {
    struct Case {
        uint8_t code;      // key 2 x 3 - 1 + (3 - code): the entry lies at key 7 for code 1
        float q_x, q_z;    // entity 5's position: q = x + z
        float choice_s0, choice_s1;
    };
    // p17 = 2, p18 = 3. Code 1 looks up code 2 (direction +1 turned: a = -2, c = -3); code 2
    // looks up code 1 (a = 2, c = 3), stored at key 6.
    const Case cases[] = {
        {1, 1.0f, 0.5f, 2.0f, 3.0f},    // q 1.5: |q + a| + 0.5 = 1 < |q - a| = 3.5, slot 0 takes -a
        {1, -1.0f, -0.5f, -2.0f, 2.0f}, // q -1.5: slot 0 keeps a, slot 1 takes -a
        {2, 1.0f, 0.5f, 2.0f, -2.0f},   // q 1.5, a 2: |3.5| + 0.5 < 0.5 fails, keeps a
        {2, -1.0f, -0.5f, -2.0f, -3.0f},// q -1.5, a 2: 0.5 + 0.5 < 3.5, slot 0 takes -a, slot 1 -c
    };
    for (const Case& c : cases) {
        // Fresh inputs for each case, because the choice and the position table persist from run
        // to run.
        GapInputs g;
        g.params.p17 = 2.0f;
        g.params.p18 = 3.0f;
        g.definition(c.code == 1 ? 7 : 6, 3, c.code);
        g.position_of_5(c.q_x, c.q_z);
        g.run(5);
        EXPECT_FLOAT_EQ(g.out.choice, c.choice_s0) << int(c.code) << " " << c.q_x;
        // Entity 6 has no position of its own here; its choice follows entity 5's test. When slot
        // 0 keeps a, slot 1 takes -a, and when slot 0 turns to -a, slot 1 takes -c.
        g.run(6);
        EXPECT_FLOAT_EQ(g.out.choice, c.choice_s1) << int(c.code) << " " << c.q_x;
        EXPECT_EQ(g.progress->definitions.values.count, 1) << "the record's own set is untouched";
    }
}

TEST(SideGaps, ChoiceKeepsItsValueWithoutTheKey) {
    GapInputs g;
    g.params.p17 = 2.0f;
    g.definition(7, 3, 0);  // code 0 looks up key 5
    g.out.choice = 9.0f;
    g.run(5);
    EXPECT_EQ(g.out.choice, 9.0f);
    g.progress->progress_code = 1;  // key 7; no position table: q reads 0, |a| + 0.5 < |a| fails
    g.run(5);
    EXPECT_FLOAT_EQ(g.out.choice, -2.0f);
}

// Gives the 663792-byte input a size of 1000 and leaves the other inputs empty. EXPECT_DEATH runs
// this in a child process, so the test program itself goes on.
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
    // Scripts may set the parameters, but the estimate's fields are read-only to them.
    run_error("e.gap_1 = 3");
}

}  // namespace
