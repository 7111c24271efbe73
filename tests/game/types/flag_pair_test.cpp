// FlagPair: two flags read and set as numbered slots.
#include "game/types/flag_pair.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class FlagPairScript : public ScriptFixture {};

TEST_F(FlagPairScript, SlotsOneAndTwoAreTheFlags) {
    run("f = FlagPair()");
    EXPECT_TRUE(truth("f.flag_a == false and f.flag_b == false"));
    EXPECT_EQ(number("f:instance_size()"), 16);
    // Slots 1 and 2 are the two flags (the slot taken as a byte); other slots read false.
    run("f:set(2, true) f:set(257, 1)");
    EXPECT_TRUE(truth("f.flag_a and f.flag_b and f:get(1) and f:get(258)"));
    run("f:set(1, false) f:set(3, true)");
    EXPECT_TRUE(truth("not f.flag_a and f:get(2) and not f:get(3) and not f:get(0)"));
}

TEST(FlagPairSlots, ASetFlagKeepsItsValue) {
    FlagPair p{};
    p.set(1, 7);
    p.set(1, 9);
    EXPECT_EQ(p.get(1), 7);
    p.set(1, 0);
    EXPECT_EQ(p.get(1), 0);
    p.set(5, 1);
    EXPECT_EQ(p.get(5), 0);
    EXPECT_EQ(p.flag_a + p.flag_b, 0);
}

}  // namespace
