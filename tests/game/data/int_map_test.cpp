// The integer map and its script class.
#include <gtest/gtest.h>

#include "game/data/defs/int_map.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(IntMap, SetReplacesGetOptionalMissesAndGrowthKeepsEntries) {
    IntMap m;
    m.init();
    EXPECT_EQ(m.map.capacity(), 0);
    // A lookup must work before the first insertion, while the capacity is still 0 and there is no
    // slot to probe.
    const IntMapLookup none = m.get_optional(5);
    EXPECT_EQ(none.value, 0);
    EXPECT_FALSE(none.found);
    // The keys are multiples of 7919, from 0 to 783981, and inserting 100 of them into a map
    // without storage makes it grow with entries already in it.
    for (int32_t k = 0; k < 100; ++k) ASSERT_EQ(m.set(k * 7919, k), IntMap::SetResult::Stored);
    // 7919 is the key stored for k = 1, so this replaces a value: the count stays at 100 and that
    // key reads -4.
    EXPECT_EQ(m.set(7919, -4), IntMap::SetResult::Stored);
    EXPECT_EQ(m.map.count(), 100);
    for (int32_t k = 0; k < 100; ++k) EXPECT_EQ(m.get_optional(k * 7919).value, k == 1 ? -4 : k);
    // The key -1 marks an empty slot, so storing it is refused and looking it up is a miss.
    EXPECT_EQ(m.set(-1, 3), IntMap::SetResult::EmptyKey);
    EXPECT_FALSE(m.get_optional(-1).found);
    m.clear();
    EXPECT_EQ(m.map.count(), 0);
    EXPECT_FALSE(m.get_optional(0).found);
    m.destroy();
    EXPECT_EQ(m.map.entries, nullptr);
    EXPECT_EQ(m.map.capacity(), 0);
}

class IntMapScript : public ScriptFixture {};

TEST_F(IntMapScript, MethodsAndPairs) {
    run("m = IntMap()");
    EXPECT_EQ(number("(function() local n = 0 for _ in pairs(m.pairs) do n = n + 1 end return n end)()"), 0);
    EXPECT_TRUE(truth("m:get(3) == nil"));
    run("m:set(3, 30) m:set(-7, 70) m:set(3, 31)");
    EXPECT_EQ(number("m:get(3)"), 31);
    EXPECT_EQ(number("m.pairs[-7]"), 70);
    // Key 3 was set twice and -7 once, which leaves two pairs.
    EXPECT_EQ(number("(function() local n = 0 for _ in pairs(m.pairs) do n = n + 1 end return n end)()"), 2);
    run("m:clear()");
    EXPECT_TRUE(truth("m:get(3) == nil"));
    EXPECT_NE(run_error("m:set(-1, 1)").find("-1"), std::string::npos);
    EXPECT_NE(run_error("IntMap.get({}, 1)").find("IntMap"), std::string::npos);
    run("m = nil");
    collect();
}

TEST_F(IntMapScript, PutTakesLowWordsAndValuesReadUnsigned) {
    // Keys and values keep their low 32 bits: -1 is stored as 0xFFFFFFFF and read back as
    // 4294967295, while the key -3 stays signed in the items view.
    run("m = IntMap() m:put(5, -1) m:put(4294967302, 7) m:put(-3, 2147483648)");
    EXPECT_EQ(number("m:get(5)"), 4294967295.0);
    EXPECT_EQ(number("m:get(6)"), 7) << "key 2^32 + 6 is key 6";
    EXPECT_EQ(number("m.items[5]"), 4294967295.0);
    EXPECT_EQ(number("m.items[-3]"), 2147483648.0);
    EXPECT_TRUE(truth("m:get(9) == nil"));
    run("m:clear()");
    EXPECT_TRUE(truth("m:get(5) == nil and next(m.items) == nil"));
    // The low word of 4294967295 is the reserved key -1, so the refusal is made on the reduced key
    // and the message names that one.
    EXPECT_NE(run_error("m:put(4294967295, 1)").find("-1"), std::string::npos);
}

}  // namespace
