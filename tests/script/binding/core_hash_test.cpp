/*
 * Pins the name hashes and the integer hash to fixed numbers, so a change to either shows up here.
 * Names are hashed in 32 and 64 bits, with and without folding of A-Z. The integer hash is tested
 * together with the rule that sizes its table.
 */
#include "script/binding/hash.h"
#include "script/binding/int_hash_map.h"

#include <gtest/gtest.h>

#include <cstring>

// Vectors computed independently of the engine (published FNV-1a values and a separate script).
TEST(NameHash, Fnv1a32Variants) {
    struct Case {
        const char* text;
        uint32_t signed_hash;
    } cases[] = {
        {"", 0x811C9DC5u},
        {"a", 0xE40C292Cu},
        {"foobar", 0xBF9CF968u},
        {"\xE9", 0xEBF38B44u},      // the byte enters as the 32-bit value -23
        {"caf\xE9", 0xF4F5ED7Cu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hash_name32(c.text), c.signed_hash) << c.text;
        EXPECT_EQ(hash_name32(c.text, std::strlen(c.text)), c.signed_hash) << c.text;
    }
    // Bytes below 0x80 are the same signed or unsigned, so both variants agree here.
    EXPECT_EQ(hash_bytes32("a", 1), 0xE40C292Cu);
    EXPECT_NE(hash_bytes32("\xE9", 1), 0xEBF38B44u);  // textbook variant takes bytes unsigned
    EXPECT_EQ(hash_name_lower32("FooBar"), hash_name32("foobar"));
    EXPECT_EQ(hash_name_lower32("\xC9"), hash_name32("\xC9"));  // only A-Z fold
}

TEST(NameHash, Fnv1a64LowerCase) {
    EXPECT_EQ(hash_name_lower64("", 0), 0xCBF29CE484222325ull);
    EXPECT_EQ(hash_name_lower64("a", 1), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(hash_name_lower64("FooBar", 6), 0x85944171F73967E8ull);
    EXPECT_EQ(hash_name_lower64("\xC9t\xE9", 3), 0x449CE818176F805Bull);
}

// A Schrage step can go below zero. It is not corrected here, so results may lie above 2^31, as
// for key 0.
TEST(IntHashStart, SchrageFormWithoutCorrection) {
    struct Case {
        int32_t key;
        uint32_t start;
    } cases[] = {
        {static_cast<int32_t>(0xDEADBEEFu), 0u},
        {0, 3771870162u},
        {1, 3771853355u},
        {-1, 523080327u},
        {0x12345678, 2356475685u},
        {42, 3771164268u},
    };
    for (const Case& c : cases) EXPECT_EQ(int_hash_start(c.key), c.start) << c.key;
    // A third more slots, rounded down: 16 * 4 / 3 gives 21. One entry gets 2 slots, leaving one
    // free.
    EXPECT_EQ(int_hash_capacity_for(16), 21);
    EXPECT_EQ(int_hash_capacity_for(32), 42);
    EXPECT_EQ(int_hash_capacity_for(1), 2);
}
