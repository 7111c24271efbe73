/*
 * Takes one OwnedBytes through its life: bytes are copied in, grown, shrunk and freed, and a
 * borrowed buffer becomes an owned copy when resized. The heap's live block count, taken first and
 * compared last, shows that both buffers gave their blocks back.
 */
#include "script/binding/owned_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "script/binding/heap.h"

TEST(OwnedBytes, ResizeKeepsBytesAssignCopiesAndFreeReleases) {
    int64_t before = engine_heap().live_blocks();
    OwnedBytes b{};
    const uint8_t text[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(b.assign(text, 5));
    EXPECT_EQ(b.length, 5);
    EXPECT_EQ(b.owned, 1);
    ASSERT_TRUE(b.resize(8));
    EXPECT_EQ(b.length, 8);
    EXPECT_EQ(0, std::memcmp(b.data, text, 5));
    // Growing from 5 to 8 fills the new bytes with zeros.
    EXPECT_EQ(b.data[7], 0);
    ASSERT_TRUE(b.resize(2));
    EXPECT_EQ(b.length, 2);
    EXPECT_EQ(b.data[1], 2);

    // Borrowed data is copied on resize and never freed.
    uint8_t outside[3] = {7, 8, 9};
    OwnedBytes borrowed{outside, 3, 3, 0};
    ASSERT_TRUE(borrowed.resize(4));
    EXPECT_NE(borrowed.data, outside);
    EXPECT_EQ(borrowed.data[2], 9);
    borrowed.free();
    b.free();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(engine_heap().live_blocks(), before);
}
