// The counter pair's capped counts and slot search, and the vector-pair tag value's members.
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class PairValueScripts : public ScriptFixture {};

TEST_F(PairValueScripts, CounterPairCountsAndSearches) {
    run("p = CounterPair()");
    EXPECT_FALSE(truth("p:any_flag()"));
    EXPECT_EQ(number("p:take_next()"), 0);
    EXPECT_TRUE(truth("p:has_room(1)"));

    run("p:set_flag(2, true) for i = 1, 5 do p:increment(2) end");
    EXPECT_EQ(number("p:count(2)"), 3) << "increment stops at the cap";
    EXPECT_FALSE(truth("p:has_room(2)"));
    EXPECT_EQ(number("p:next_slot()"), 2);
    EXPECT_EQ(number("p:count(2)"), 3) << "next_slot does not count";
    EXPECT_EQ(number("p:take_next()"), 2);
    EXPECT_EQ(number("p:count(2)"), 4);
    EXPECT_EQ(number("p:take_next()"), 0);

    // Both flags: slot 1 is served until its count passes the cap.
    run("q = CounterPair() q:set_flag(1, 1) q:set_flag(2, 1) served = {} for i = 1, 6 do served[i] = q:take_next() end");
    EXPECT_EQ(text("table.concat(served, ',')"), "1,1,1,1,2,2");

    // Slots are bytes: 257 is slot 1; other slots read nothing and change nothing.
    run("r = CounterPair() r:set_flag(257, true) r:increment(258)");
    EXPECT_TRUE(truth("r:any_flag()"));
    EXPECT_EQ(number("r:count(2)"), 1);
    run("r:increment(0) r:increment(3) r:set_flag(7, true)");
    EXPECT_EQ(number("r:count(0)") + number("r:count(3)"), 0);
    EXPECT_FALSE(truth("r:has_room(3)"));
    EXPECT_EQ(number("r:count(1)") + number("r:count(2)"), 1);
    run("r:set_flag(1, false)");
    EXPECT_FALSE(truth("r:any_flag()"));
}

TEST_F(PairValueScripts, VectorPairTagIsCopiedByValue) {
    run("v = VectorPairTag()");
    EXPECT_EQ(number("v.point_a.x") + number("v.point_b.y") + number("v.u_value"), 0);
    EXPECT_TRUE(truth("v.p_value == Enum65.Value0"));
    EXPECT_EQ(text("v.tag"), "");
    run("v.tag = 'ABCDEFGHIJ' v.u_value = -12 v.p_value = Enum65.Value44");
    EXPECT_EQ(text("v.tag"), "ABCDEFG");
    EXPECT_EQ(number("v.u_value"), -12);
    EXPECT_TRUE(truth("v.p_value == Enum65.Value44 and v.p_value ~= Enum65.Value43"));
    // The empty key 64 is a value of its own; 65 is none.
    run("v.p_value = Enum65.Value64");
    EXPECT_TRUE(truth("v.p_value == Enum65.Value64 and Enum65.Value65 == nil"));
    EXPECT_FALSE(run_error("v.p_value = 'x'").empty());
    run("v.point_a = Float2ValueA(1, 2) w = v w2 = v.point_a w2.x = 9");
    EXPECT_EQ(number("v.point_a.x"), 1) << "a pushed member is a copy";
}

}  // namespace
