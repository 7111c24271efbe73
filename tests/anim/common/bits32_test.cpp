// Flag-word bits wrap modulo 32; the fixed pointer list fills up to its capacity.
#include <gtest/gtest.h>

#include "anim/common/bits32.h"
#include "anim/common/ptr_list.h"

// Sets and tests bits by number in one word, where 33 acts as bit 1 (0x2) and 63 as bit 31, then
// pushes pointers into a two-slot list until the third push kills the process.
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

TEST(PtrListTest, PushFixedAppendsUntilFullThenEndsTheProgram) {
    struct Block {
        // The slots must directly follow the list header: push_fixed gets only the header's
        // address and writes the pointers behind it.
        PtrList list{0, 2};
        void* slots[2] = {};
    } block;
    int a = 0, b = 0;
    EXPECT_EQ(PtrList::push_fixed(&a, &block.list), 1);
    EXPECT_EQ(PtrList::push_fixed(&b, &block.list), 2);
    EXPECT_EQ(block.slots[0], &a);
    EXPECT_EQ(block.slots[1], &b);
    EXPECT_DEATH(PtrList::push_fixed(&a, &block.list), "");
}
