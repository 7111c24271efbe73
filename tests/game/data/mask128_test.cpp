/*
 * Checks a 128-bit set kept as two 64-bit words, the low word first: shifting, testing, setting,
 * clearing and counting bits, and scoring one set against others. Expected results are written out
 * as word values, so an error in carrying from word 0 to word 1 shows directly. Single-bit masks
 * are compared with a shifted 1 first, and later tests build their sets from such masks. Positions
 * of 128 and above are tried as well and must neither wrap around nor change a set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "game/data/tags/mask128.h"

namespace {

// The source is taken by value and the destination is separate, so a result word that the shift
// fails to write keeps the fill pattern and fails the caller's comparison. The function must also
// return its destination.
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
    // The first value has just its lowest and highest bits set, so a shift by 1 shows both the
    // carry into the next word and the bit that stays. A count of 0 needs care: a carry computed
    // as a >> (64 - n) would shift by 64, which C++ leaves undefined.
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
    // The set bits are 2 and 63 of the high word, which are positions 66 and 127. Position 2 must
    // stay false, or the word index is being dropped.
    const Mask128 high{{0, 0x8000000000000004ull}};
    EXPECT_TRUE(high.test_bit(66));
    EXPECT_TRUE(high.test_bit(127));
    EXPECT_FALSE(high.test_bit(2));

    // A packed record with the mask at an odd offset: bytes in little-endian order.
    uint8_t record[1 + 16 + 3] = {};
    record[1 + 0] = 0x20;       // bit 5
    // Bit 126 is in byte 15 of the mask at bit 6, since 15 * 8 + 6 = 126.
    record[1 + 8 + 7] = 0x40;   // bit 126
    EXPECT_TRUE(Mask128::test_bit(record + 1, 5));
    EXPECT_TRUE(Mask128::test_bit(record + 1, 126));
    EXPECT_FALSE(Mask128::test_bit(record + 1, 4));
    EXPECT_FALSE(Mask128::test_bit(record + 1, 127));
    // Load and store work on an address that isn't aligned for 64-bit words. Adding bit 0 turns
    // the first byte from 0x20 into 0x21.
    const Mask128 m = Mask128::load(record + 1) | Mask128::bit(0);
    m.store(record + 1);
    EXPECT_EQ(record[1], 0x21);
    EXPECT_EQ((~Mask128{{0, 0}}).words[1], ~uint64_t{0});
    EXPECT_EQ((m & Mask128::bit(126)), Mask128::bit(126));
}

}  // namespace

namespace {

// Positions of 128 and above add nothing, because their single-bit mask is empty.
Mask128 bits(std::initializer_list<uint32_t> ns) {
    Mask128 m{{0, 0}};
    for (uint32_t n : ns) m = m | Mask128::bit(n);
    return m;
}

TEST(Mask128, BitCountAndClear) {
    Mask128 m = bits({1, 40, 100});
    EXPECT_EQ(Mask128::bit_count(m), 3);
    Mask128::clear_bit(&m, 40);
    EXPECT_EQ(m, bits({1, 100}));
    Mask128::clear_bit(&m, 200);  // outside the set: unchanged
    EXPECT_EQ(m, bits({1, 100}));
    EXPECT_EQ(Mask128::bit_count(Mask128{{~0ull, ~0ull}}), 128);
}

TEST(Mask128, SetBitPlacesEachBitAndIgnoresTheNoBitValue) {
    // Bit b lives in 32-bit word b / 32 at position b mod 32 (little-endian memory order).
    Mask128 m{{0, 0}};
    // The positions sit on the edges of the 32-bit words: 0 and 31 give 0x80000001 in the first
    // word, 32 and 63 the same in the second, 64 is the lowest bit of the third and 127 the
    // highest of the fourth.
    for (uint32_t b : {0u, 31u, 32u, 63u, 64u, 127u}) Mask128::set_bit(&m, b);
    uint32_t w[4];
    std::memcpy(w, &m, sizeof w);
    EXPECT_EQ(w[0], 0x80000001u);
    EXPECT_EQ(w[1], 0x80000001u);
    EXPECT_EQ(w[2], 0x00000001u);
    EXPECT_EQ(w[3], 0x80000000u);

    Mask128 full{{~0ull, ~0ull}};
    EXPECT_FALSE(full.test_bit(128));
    Mask128::set_bit(&m, 128);
    // If the position were reduced modulo 128, this would clear bit 0 and leave 127 bits.
    Mask128::clear_bit(&full, 128);
    EXPECT_EQ(Mask128::bit_count(m), 6);
    EXPECT_EQ(Mask128::bit_count(full), 128);
}

// A set is rejected with score 0 if it lacks a required bit or has an excluded one. Otherwise a
// base is raised by 1 for each matched bit of the first preference and lowered by 1 for each of
// the second. In these cases the base is 8 without a group bit, 256 with one in the first
// preference, 128 with one in both and 4 with one in the second alone. The group bit is bit 63, or
// bit 127 when that preference has nothing in word 0.
TEST(Mask128, MatchScore) {
    struct Case {
        const char* what;
        Mask128 t, r, p1, p2, x;
        bool ok;
        int32_t score;
    };
    const Mask128 none{{0, 0}};
    // In the third case two preferred bits and one unwanted bit match, so the score is 8 + 2 - 1 =
    // 9.
    const Case cases[] = {
        {"no conditions accept and score 8", bits({5}), none, none, none, none, true, 8},
        {"empty tags, no conditions", none, none, none, none, none, true, 8},
        {"preferences add and subtract", bits({1, 2, 3}), none, bits({1, 2}), bits({3}), none, true, 9},
        {"required present", bits({4, 70}), bits({4, 70}), none, none, none, true, 8},
        {"a required bit missing", bits({4}), bits({4, 70}), bits({4}), none, none, false, 0},
        {"an excluded bit present", bits({4, 9}), bits({4}), none, none, bits({9, 10}), false, 0},
        {"group bit first only", bits({63}), none, bits({63}), none, none, true, 256 + 1},
        {"group bit both", bits({63}), none, bits({63}), bits({63}), none, true, 128},
        {"second group bit in word 1 with word 0 zero", bits({63, 127}), none, bits({63}), bits({127}), none, true,
         128 + 1 - 1},
        {"word 1 top bit ignored when word 0 is not zero", bits({63, 1, 127}), none, bits({63}), bits({1, 127}), none,
         true, 256 + 1 - 2},
        {"group bit second only", bits({127, 2}), none, bits({2}), bits({127}), none, true, 4 + 1 - 1},
        {"bit 127 of the first preference", bits({127}), none, bits({127}), none, none, true, 257},
    };
    for (const Case& c : cases) {
        // 77 is none of the expected scores, so the comparison also proves that the score is
        // written on rejection.
        int32_t score = 77;
        EXPECT_EQ(Mask128::match_score(c.t, c.r, c.p1, c.p2, c.x, &score), c.ok) << c.what;
        EXPECT_EQ(score, c.score) << c.what;
    }
}

}  // namespace
