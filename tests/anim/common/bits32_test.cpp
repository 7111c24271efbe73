// Flag-word bits wrap modulo 32.
#include <gtest/gtest.h>

#include "anim/common/bits32.h"

TEST(Bits32Test, BitNumbersWrapModulo32) {
    uint32_t w = 0;
    Bits32::set(&w, 33);
    EXPECT_EQ(w, 0x2u);
    EXPECT_TRUE(Bits32::test(w, 1));
    EXPECT_TRUE(Bits32::test(w, 65));
    EXPECT_FALSE(Bits32::test(w, 0));
    Bits32::set(&w, 31);
    EXPECT_EQ(w, 0x80000002u);
    EXPECT_TRUE(Bits32::test(w, 63));
}
