// The entity-keyed point map: start slots, replacement, the 24-key limit, removal inside probe
// runs, and its script class.
#include "game/types/entity_vec2_map.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

// Exercises an open-addressed table that keys two floats by an entity number and a second byte.
// The first test pins the home slots; a key whose home is taken moves on to a free slot, wrapping
// from 31 to 0, which lets the removal test lay out runs from chosen keys. The script test repeats
// the rules through Lua, where a refused set raises an error instead of returning false.
TEST(EntityVec2Map, StartSlotsInUnsigned32Bit) {
    struct Case { uint8_t e, c; uint32_t slot; };
    for (const Case& k : {Case{3, 1, 1}, Case{3, 255, 31}, Case{31, 5, 5}, Case{40, 0, 0}, Case{0, 0, 8}, Case{1, 249, 9}})
        EXPECT_EQ(EntityVec2Map::start_slot(k.e, k.c, 32), k.slot) << int(k.e) << "," << int(k.c);
}

TEST(EntityVec2Map, SetGetLimitAndEmptyKey) {
    EntityVec2Map m;
    m.create();
    EXPECT_EQ(m.capacity, 32);
    EXPECT_EQ(m.max_count, 24);
    EXPECT_EQ(m.slot_size, 12);
    ASSERT_TRUE(m.set(3, 1, 1.0f, 2.0f));
    EXPECT_FALSE(m.contains(3, 2));
    float x, y;
    m.get(3, 1, &x, &y);
    EXPECT_EQ(x, 1.0f);
    m.get(9, 9, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(m.set(128, 0, 1, 1));
    // Entities 10 to 32 add 23 keys to (3, 1), which reaches the limit of 24 with 8 slots still
    // empty.
    for (int i = 0; i < 23; ++i) ASSERT_TRUE(m.set(static_cast<uint8_t>(i + 10), 0, float(i), 0)) << i;
    EXPECT_EQ(m.count, 24);
    ASSERT_TRUE(m.set(3, 1, 5.0f, 5.0f));  // replaces without counting
    EXPECT_EQ(m.count, 24);
    EXPECT_FALSE(m.set(100, 0, 1, 1));
    EXPECT_EQ(m.count, 24);
    EXPECT_FALSE(m.contains(100, 0));
}

TEST(EntityVec2Map, RemovalKeepsLaterRunEntriesReachable) {
    EntityVec2Map m;
    m.create();
    // Homes 8, 8, 8, 9: one run over slots 8..11.
    ASSERT_TRUE(m.set(0, 0, 1, 0));
    ASSERT_TRUE(m.set(0, 32, 2, 0));
    ASSERT_TRUE(m.set(0, 64, 3, 0));
    // Its home 9 already holds (0, 32) and slot 10 holds (0, 64), so it lands in 11.
    ASSERT_TRUE(m.set(1, 249, 4, 0));
    EXPECT_EQ(m.find_slot(1, 249), 11);
    // Emptying slot 9 alone would cut the run in two; the later entries move back one slot
    // instead, so (1, 249) goes from 11 to 10 and 11 becomes empty.
    ASSERT_TRUE(m.remove(0, 32));
    EXPECT_FALSE(m.remove(0, 32));
    EXPECT_EQ(m.count, 3);
    float x, y;
    m.get(0, 64, &x, &y);
    EXPECT_EQ(x, 3);
    m.get(1, 249, &x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(m.find_slot(1, 249), 10);
    EXPECT_EQ(m.slots[11].key, EntityVec2Map::kEmptyKey);
    // A run that wraps past the last slot.
    ASSERT_TRUE(m.set(3, 255, 5, 0));  // home 31
    ASSERT_TRUE(m.set(3, 31, 6, 0));   // (64 + 31) mod 32 = 31 -> slot 0
    // The entry in slot 0 must move back across the wrap to its home 31.
    ASSERT_TRUE(m.remove(3, 255));
    EXPECT_EQ(m.find_slot(3, 31), 31);
}

class EntityVec2MapScript : public ScriptFixture {};

TEST_F(EntityVec2MapScript, MethodsAndErrors) {
    run("m = EntityVec2Map() m:set(3, 1, Float2ValueA(1, 2))");
    EXPECT_EQ(number("m:instance_size()"), 408);
    // The second key part counts by its low byte: 257 - 256 = 1, the key stored above.
    EXPECT_EQ(number("m:get(3, 257).y"), 2);
    EXPECT_TRUE(truth("m:has(3, 1) and not m:has(3, 2)"));
    EXPECT_EQ(number("m:get(nil, 4).x"), 0);
    run("n = EntityVec2Map() n:copy_from(m) m:remove(3, 1)");
    EXPECT_TRUE(truth("n:has(3, 1) and not m:has(3, 1)"));
    EXPECT_NE(run_error("m:set(nil, 0, Float2ValueA(0, 0))").find("cannot be stored"), std::string::npos);
    EXPECT_NE(run_error("m:set(-5, 0, Float2ValueA(0, 0))").find("cannot be stored"), std::string::npos);
    // m is empty again after the removal, so these 24 keys exactly fill it.
    run("for i = 1, 24 do m:set(i, 7, Float2ValueA(i, 0)) end");
    EXPECT_NE(run_error("m:set(30, 7, Float2ValueA(0, 0))").find("full"), std::string::npos);
    EXPECT_EQ(number("m.count"), 24);
    EXPECT_FALSE(run_error("m:set(1, 'x', Float2ValueA(0, 0))").empty());
    EXPECT_FALSE(run_error("m:copy_from(5)").empty());
}

}  // namespace
