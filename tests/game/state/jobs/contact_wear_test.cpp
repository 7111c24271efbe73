/*
 * Tests the controller that turns contact totals into six wear levels per entity, and the writer
 * and reader that carry those levels as frame bytes. An update reads an entity's totals, moves its
 * levels within the current bounds and copies them to the model when they differ enough. The
 * current parameters come from blending two sets by a weight. The fixture links entity 2 to its
 * totals, levels and model through three tables, so a test changes the inputs, runs an update and
 * reads the results directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/model_link.h"
#include "game/state/jobs/contact_wear.h"
#include "game/state/jobs/node_trail.h"
#include "tests/game/state/jobs/jobs_test_support.h"

using namespace jobs_test;

namespace {

// Builds a float from its exact bits. 0x3f7ffffe is 1 - 2^-23, slightly below 1, and the tests
// compare it exactly because a rounded decimal could hide a level that reached 1.
float from_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The controller keeps plain pointers to these tables, so the tables are members that live as long
// as it does. The entity list holds entity 2 alone, the same key used for the rows below.
struct WearFixture : ::testing::Test {
    TablePtr stats_table = make_table<NodeTrailStats>(4);
    TablePtr levels_table = make_table<WearLevels>(4);
    TablePtr link_table = make_table<ModelLink>(4);
    ModelObject model{};
    WearController c;
    NodeTrailStats* stats = nullptr;
    WearLevels* levels = nullptr;
    EntityList list = list_of({2});

    void SetUp() override {
        stats = static_cast<NodeTrailStats*>(stats_table->insert(2));
        *stats = NodeTrailStats{};
        levels = static_cast<WearLevels*>(levels_table->insert(2));
        *levels = WearLevels{};
        *static_cast<ModelLink*>(link_table->insert(2)) = ModelLink{nullptr, &model};
        c.stats_table = stats_table.get();
        c.levels_table = levels_table.get();
        c.pose_table = link_table.get();
    }
};

TEST_F(WearFixture, DefaultsRiseWithContactStopBelowOneAndLeaveLevelFive) {
    EXPECT_EQ(c.current.max[0], from_bits(0x3f7ffffe));
    // Total 4 feeds level 0, total 5 level 1, totals 6 to 8 level 2, 2 and 3 level 3, 0 and 1 level 4.
    const float totals[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(stats->totals, totals, sizeof totals);
    // The default gain is 0.01 and the step of 0.5 does not scale it: total 4 is 5, which gives
    // level 0 a value of 0.05. Level 2 sums 7 + 8 + 9 = 24 and gets 0.24. Level 5 takes nothing
    // from the totals.
    c.update(list, 0.5f);
    const float expected[6] = {0.05f, 0.06f, 0.24f, 0.07f, 0.03f, 0.0f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(levels->level[k], expected[k]) << k;
    EXPECT_EQ(stats->reset, 1);  // the next trail run restarts the totals
    for (int k = 0; k < 6; ++k) EXPECT_EQ(model.wear[k], levels->level[k]);
    EXPECT_EQ(model.wear_changed, 1);

    // No trail run clears the totals here, so every update adds the same amounts again. Even the
    // slowest level, at 0.03 a step, reaches its maximum well within 100 updates.
    for (int i = 0; i < 100; ++i) c.update(list, 0.5f);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(levels->level[k], from_bits(0x3f7ffffe)) << k;
    EXPECT_EQ(levels->level[5], 0.0f);
    std::memset(stats->totals, 0, sizeof stats->totals);
    c.update(list, 0.5f);
    EXPECT_EQ(levels->level[0], from_bits(0x3f7ffffe));  // never falls without a rate
}

TEST_F(WearFixture, BoundsRatesAndLevelFive) {
    c.current.min[0] = 0.6f, c.current.max[0] = 0.4f;  // minimum above maximum: the minimum wins
    c.current.rate[1] = -1.0f;                          // falls to its minimum 0
    c.current.rate[5] = 0.1f;
    c.weight = 0.3f;
    levels->level[1] = 0.2f;
    c.update(list, 1.0f);
    EXPECT_EQ(levels->level[0], 0.6f);
    EXPECT_EQ(levels->level[1], 0.0f);
    // The rate brings level 5 to 0.1, below the weight of 0.3, so it is raised to 0.3. The next
    // update adds another 0.1 to that.
    EXPECT_FLOAT_EQ(levels->level[5], 0.3f);  // the weight is its floor
    c.update(list, 1.0f);
    EXPECT_FLOAT_EQ(levels->level[5], 0.4f);
    // A request for a single update: it forces the level to 0 despite the weight's floor, then
    // clears itself.
    c.reset_level_5 = 1;
    c.update(list, 1.0f);
    EXPECT_EQ(levels->level[5], 0.0f);
    EXPECT_EQ(c.reset_level_5, 0);
    c.current.flag[3] = true;  // the fixed step replaces the given one
    // If the given step of 100 were used, the rate of 0.1 would push the level to its maximum. The
    // expected value comes from the fixed step, again with the weight as floor.
    c.update(list, 100.0f);
    EXPECT_FLOAT_EQ(levels->level[5], std::fmax(0.1f * wear_constants::kFixedStep, 0.3f));
}

TEST_F(WearFixture, FlagsZeroOnceOrHoldTheMinimumWithoutConsumingTotals) {
    for (float& v : levels->level) v = 0.5f;
    // Flag 1 acts once and clears itself, while flag 2 below stays set and holds the levels at
    // their minimums. Under both, `reset` stays 0, so the collected totals are not marked as used.
    c.current.flag[1] = true;
    c.update(list, 1.0f);
    for (float v : levels->level) EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(c.current.flag[1]);
    EXPECT_EQ(stats->reset, 0);

    c.current.flag[2] = true;
    for (int k = 0; k < 6; ++k) c.current.min[k] = 0.1f * (k + 1);
    c.update(list, 1.0f);
    // Repeated to show that the held levels do not move from one update to the next.
    c.update(list, 1.0f);
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(levels->level[k], 0.1f * (k + 1));
    EXPECT_TRUE(c.current.flag[2]);
    EXPECT_EQ(stats->reset, 0);
}

TEST_F(WearFixture, WeightBlendsTheTwoSetsOnlyWhenItChanges) {
    for (int k = 0; k < 6; ++k) c.set_b.min[k] = 0.2f, c.set_b.rate[k] = 4.0f, c.set_b.gain[k] = 1.0f;
    c.set_weight(0.0f);  // equal to the stored weight: no blend
    EXPECT_EQ(c.current.rate[0], 0.0f);
    c.set_weight(0.5f);
    EXPECT_FLOAT_EQ(c.current.min[3], 0.1f);
    EXPECT_FLOAT_EQ(c.current.rate[5], 2.0f);
    EXPECT_FLOAT_EQ(c.current.gain[5], 0.5f);
    // Halfway between the default gain 0.01 of the first set and 1.0 of the second. Gain 5 starts
    // from 0 and so gives 0.5.
    EXPECT_FLOAT_EQ(c.current.gain[0], 0.505f);
    EXPECT_FLOAT_EQ(c.current.max[0], from_bits(0x3f7ffffe));
    // The blend limits the weight to the range 0 to 1, but the stored weight keeps the value it
    // was given, as the -2 checked below shows.
    c.set_weight(7.0f);  // above the unit: blends as 1
    EXPECT_FLOAT_EQ(c.current.rate[2], 4.0f);
    c.set_weight(-2.0f);
    EXPECT_FLOAT_EQ(c.current.rate[2], 0.0f);
    c.set_b.rate[2] = 8.0f;
    // A comparison with NaN is false, so the call neither blends nor replaces the stored weight.
    c.set_weight(NAN);  // unordered: nothing
    EXPECT_EQ(c.weight, -2.0f);
    c.current.flag[2] = true;
    c.blend();
    EXPECT_TRUE(c.current.flag[2]);  // flags are not blended
}

TEST_F(WearFixture, SmallChangesAreNotPublished) {
    model.wear[0] = 0.5f;
    levels->level[0] = 0.5f;
    // The first update moves the level by half the publishing distance, which is too little to
    // copy. The level itself still keeps that half, so the second update brings the difference to
    // a whole distance and the model follows.
    c.current.rate[0] = wear_constants::kPublishDelta * 0.5f;
    c.update(list, 1.0f);
    EXPECT_EQ(model.wear[0], 0.5f);
    EXPECT_EQ(model.wear_changed, 0);
    c.update(list, 1.0f);  // now a whole delta away
    EXPECT_EQ(model.wear[0], levels->level[0]);
    EXPECT_EQ(model.wear_changed, 1);
}

TEST_F(WearFixture, FrameChannelsQuantiseAndInterpolate) {
    WearLevelsWriter writer(nullptr, nullptr);
    writer.list = list_of({2, 9});  // entity 9 has no model: zeros, so readers stay in step
    writer.pose_table = link_table.get();
    const float values[6] = {0.0f, -0.5f, 1.0f, 2.0f, 0.5f, 0.999f};
    std::memcpy(model.wear, values, sizeof values);
    uint8_t bytes[12];
    std::memset(bytes, 0xAB, sizeof bytes);
    FrameBytes buffer{bytes, 0};
    EXPECT_TRUE(writer.write_frame(buffer));
    EXPECT_EQ(buffer.length, 12);
    // Values are limited to 0 to 1, multiplied by 255 and cut off, not rounded: 0.5 gives 127.5
    // and is stored as 127, 0.999 gives 254. Six zeros for entity 9 complete the twelve bytes.
    const uint8_t expected[12] = {0, 0, 255, 255, 127, 254, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);
    EXPECT_EQ(writer.value_ceiling(), 1.0f);

    WearLevelsReader reader(nullptr, StringPool::instance().intern("wear"));
    reader.list = list_of({2, 9});
    reader.pose_table = link_table.get();
    // Entity 9's bytes are non-zero here although it has no model. The reader must still step over
    // them, so both cursors end at 12.
    const uint8_t prev_bytes[12] = {0, 255, 100, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    const uint8_t next_bytes[12] = {255, 0, 100, 0, 0, 0, 2, 2, 2, 2, 2, 2};
    FrameCursor prev{prev_bytes, 0}, next{next_bytes, 0};
    model.wear_changed = 0;
    // A fraction of 0.25 lies a quarter of the way from the previous frame to the next: 0 to 255
    // gives 0.25, 255 to 0 gives 0.75, and equal bytes stay at 100 / 255.
    reader.read_frames(prev, nullptr, next, nullptr, 0.25f);
    EXPECT_EQ(prev.position, 12);
    EXPECT_EQ(next.position, 12);
    EXPECT_FLOAT_EQ(model.wear[0], 0.25f);
    EXPECT_FLOAT_EQ(model.wear[1], 0.75f);
    EXPECT_FLOAT_EQ(model.wear[2], 100.0f / 255.0f);
    EXPECT_EQ(model.wear_changed, 1);
}

}  // namespace
