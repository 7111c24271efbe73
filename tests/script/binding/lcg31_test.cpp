/*
 * Pins the exact states of a 31-bit pseudo-random generator and the values drawn from them. The
 * caller holds the state, and a draw first steps it, then derives its result from the new state.
 * The step happens even for a bound of 0 or an empty range, so the tests reset s wherever they
 * need a known sequence.
 */
#include "script/binding/lcg31.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Lcg31Test, StepsGiveTheFixedSequences) {
    struct Case {
        int32_t seed;
        int32_t states[3];
    };
    const Case cases[] = {{0, {1037688915, 139659065, 800097109}},
                          {1, {285163551, 1187514864, 1804325919}},
                          {-1, {1790214280, 486761549, 2133120374}}};
    for (const Case& c : cases) {
        int32_t s = c.seed;
        for (int32_t expected : c.states) EXPECT_EQ(lcg31_advance(s), expected) << "seed " << c.seed;
    }
    // Any negative seed steps to a state with bit 31 clear.
    int32_t s = INT32_MIN;
    EXPECT_GE(lcg31_advance(s), 0);
}

TEST(Lcg31Test, UnitValueRoundsTheTopStatesToOne) {
    EXPECT_EQ(lcg31_unit_of(2147483647), 1.0f);
    // Floats just below 2^31 lie 128 apart, so 2^31 - 64 is a tie that rounds up to 2^31, while
    // one less rounds down.
    EXPECT_EQ(lcg31_unit_of(2147483584), 1.0f);
    EXPECT_LT(lcg31_unit_of(2147483583), 1.0f);
    EXPECT_EQ(lcg31_unit_of(1073741824), 0.5f);
    EXPECT_EQ(lcg31_unit_of(0), 0.0f);
}

TEST(Lcg31Test, DrawsAdvanceOnceAndDeriveFromTheNewState) {
    // Seed 0 steps to 1037688915 then 139659065.
    int32_t s = 0;
    EXPECT_EQ(lcg31_next_below(s, 0), 0);
    EXPECT_EQ(s, 1037688915);
    EXPECT_EQ(lcg31_next_below(s, 1000), 139659065 % 1000);
    s = 0;
    // The span 4 - 5 + 1 is 0, so the lower bound comes back.
    EXPECT_EQ(lcg31_next_int_range(s, 5, 4), 5);
    EXPECT_EQ(s, 1037688915);
    EXPECT_EQ(lcg31_next_int_range(s, 3, 3), 3);
    EXPECT_EQ(s, 139659065);
    s = 0;
    EXPECT_EQ(lcg31_next_int_range(s, -10, 10), -10 + 1037688915 % 21);
    // A full-range span wraps to a non-positive value and gives a.
    EXPECT_EQ(lcg31_next_int_range(s, INT32_MIN, INT32_MAX), INT32_MIN);
    s = 0;
    EXPECT_EQ(lcg31_next_bits23(s), 1037688915 & 0x7FFFFF);
    s = 0;
    EXPECT_FLOAT_EQ(lcg31_next_range(s, 2.0f, 4.0f), 2.0f + 2.0f * (1037688915.0f / 2147483648.0f));
    s = 1;  // units 0.133, 0.553, 0.840
    EXPECT_FALSE(lcg31_next_bool(s));
    EXPECT_TRUE(lcg31_next_bool(s));
    EXPECT_TRUE(lcg31_next_bool(s));
    // The range reaches b exactly from a top state.
    int32_t top = 0;
    // Searches for a seed whose next state has unit value 1, so the draw gives 1 + 2 x 1 = 3.
    for (top = 0; lcg31_step(top) < 2147483584; ++top) {
    }
    int32_t t = top;
    EXPECT_EQ(lcg31_next_range(t, 1.0f, 3.0f), 3.0f);
}

}  // namespace
