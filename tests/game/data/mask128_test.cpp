#include <gtest/gtest.h>

#include <cstring>

#include "game/data/tags/mask128.h"

namespace {

Mask128 shifted(Mask128 m, uint32_t n) {
    Mask128 out;
    std::memset(&out, 0xCD, sizeof out);  // the destination may hold anything
    EXPECT_EQ(bits128_shift_left(&m, &out, n), &out);
    return out;
}

TEST(Mask128, SingleBitMasks) {
    struct Case {
        uint32_t n;
        uint64_t lo, hi;
    };
    const Case cases[] = {{0, 1, 0},  {1, 2, 0},  {63, 0x8000000000000000ull, 0},
                          {64, 0, 1}, {65, 0, 2}, {127, 0, 0x8000000000000000ull}};
    for (const Case& c : cases) {
        const Mask128 m = shifted(Mask128{{1, 0}}, c.n);
        EXPECT_EQ(m.words[0], c.lo) << c.n;
        EXPECT_EQ(m.words[1], c.hi) << c.n;
        EXPECT_EQ(Mask128::bit(c.n), m);
    }
    EXPECT_TRUE(Mask128::bit(128).empty());  // outside the contract: the empty set
}

TEST(Mask128, GeneralShiftsCarryAcrossTheWords) {
    const uint64_t a = 0x8000000000000001ull, b = 0x0123456789ABCDEFull;
    struct Case {
        uint64_t lo, hi;
        uint32_t n;
        uint64_t out_lo, out_hi;
    };
    const Case cases[] = {
        {a, 0, 1, 2, 1},                               // bit 63 moves into bit 64
        {a, b, 0, a, b},                               // a copy
        {a, b, 64, 0, a},
        {a, b, 65, 0, 2},                              // a << 1, bit 63 lost
        {a, b, 4, 0x10, 0x123456789ABCDEF8ull},        // (b << 4) | (a >> 60)
        {a, b, 127, 0, 0x8000000000000000ull},
        {1, 1, 3, 8, 8},                               // not the single-bit value
        {0, 0, 77, 0, 0},
    };
    for (const Case& c : cases) {
        const Mask128 m = shifted(Mask128{{c.lo, c.hi}}, c.n);
        EXPECT_EQ(m.words[0], c.out_lo) << c.n;
        EXPECT_EQ(m.words[1], c.out_hi) << c.n;
    }
    for (uint32_t n = 0; n < 128; ++n) EXPECT_TRUE(shifted(Mask128{{0, 0}}, n).empty()) << n;
}

TEST(Mask128, TestBitReadsBothWordsAtAnyAlignment) {
    const Mask128 only64{{0, 1}};
    EXPECT_TRUE(only64.test_bit(64));
    EXPECT_FALSE(only64.test_bit(0));
    EXPECT_FALSE(only64.test_bit(63));
    EXPECT_FALSE(only64.test_bit(200));
    const Mask128 none{{0, 0}};
    for (uint32_t n = 0; n < 128; ++n) EXPECT_FALSE(none.test_bit(n));
    const Mask128 high{{0, 0x8000000000000004ull}};
    EXPECT_TRUE(high.test_bit(66));
    EXPECT_TRUE(high.test_bit(127));
    EXPECT_FALSE(high.test_bit(2));

    // A packed record with the mask at an odd offset: bytes in little-endian order.
    uint8_t record[1 + 16 + 3] = {};
    record[1 + 0] = 0x20;       // bit 5
    record[1 + 8 + 7] = 0x40;   // bit 126
    EXPECT_TRUE(Mask128::test_bit(record + 1, 5));
    EXPECT_TRUE(Mask128::test_bit(record + 1, 126));
    EXPECT_FALSE(Mask128::test_bit(record + 1, 4));
    EXPECT_FALSE(Mask128::test_bit(record + 1, 127));
    const Mask128 m = Mask128::load(record + 1) | Mask128::bit(0);
    m.store(record + 1);
    EXPECT_EQ(record[1], 0x21);
    EXPECT_EQ((~Mask128{{0, 0}}).words[1], ~uint64_t{0});
    EXPECT_EQ((m & Mask128::bit(126)), Mask128::bit(126));
}

}  // namespace
