/*
 * Checks the index pools, the texture size estimate, the heap copy and the resource state table
 * that rendering builds on, using plain values and no device. The pools and the table own storage,
 * which the tests hand back through free_storage at their end. Expected numbers are traced by hand
 * from the rules, so a change in reuse order, rounding or capacity shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include "render/handle_pool.h"
#include "render/resource_state_table.h"
#include "render/render_device.h"
#include "script/binding/heap.h"

TEST(HandlePool, HandsOutInOrderAndReusesLastInFirstOut) {
    HandlePool p;
    ASSERT_TRUE(p.init(4));
    EXPECT_EQ(p.allocate(), 0);
    EXPECT_EQ(p.allocate(), 1);
    EXPECT_EQ(p.allocate(), 2);
    // Releasing 1 and then 2 puts 2 on top, so it comes back first. Index 3, not handed out
    // before, follows once both are reused, and with all four taken the answer is -1.
    p.release(1);
    p.release(2);
    EXPECT_EQ(p.allocate(), 2);
    EXPECT_EQ(p.allocate(), 1);
    EXPECT_EQ(p.allocate(), 3);
    EXPECT_EQ(p.allocate(), -1);
    p.free_storage();
}

TEST(HandlePool, InUseListWalksLiveEntriesNewestFirst) {
    HandlePool p;
    ASSERT_TRUE(p.init(8));
    // Five allocations link the live entries as 4, 3, 2, 1, 0. Releasing from the middle, the head
    // and the tail covers the three ways to unlink and leaves 3, 1. A negative index ends the
    // walk.
    for (int i = 0; i < 5; ++i) p.allocate();
    p.release(2);  // middle
    p.release(4);  // head
    p.release(0);  // tail
    std::vector<int32_t> live;
    for (int32_t i = p.in_use_head; i >= 0; i = p.next_in_use(i)) live.push_back(i);
    EXPECT_EQ(live, (std::vector<int32_t>{3, 1}));
    EXPECT_FALSE(p.in_use(2));
    EXPECT_TRUE(p.in_use(3));
    p.free_storage();
}

TEST(PointerHandleTable, HandlesAreOneBasedAndZeroWhenFull) {
    PointerHandleTable t;
    ASSERT_TRUE(t.init(2));
    uint16_t a = t.allocate();
    uint16_t b = t.allocate();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(t.allocate(), 0u);
    int x = 0;
    t.slot(a) = &x;
    EXPECT_TRUE(t.valid(a));
    // Release ends the handle's validity without clearing its slot, so a non-null pointer in the
    // slot does not show that the handle is live; valid() does.
    t.release(a);
    EXPECT_FALSE(t.valid(a));
    EXPECT_EQ(t.slot(a), &x);  // the slot keeps its old pointer
    EXPECT_EQ(t.allocate(), 1u);
    t.free_storage();
}

struct MemoryCase {
    uint32_t w, h, d, mips, bits;
    bool gpu_written;
    uint32_t expected;
};

TEST(TextureMemorySize, Estimates) {
    // Values worked by hand from the estimate's rule.
    const MemoryCase cases[] = {
        // 1000 x 600 RGBA: 1024 x 1024, B uses height 1024: 1024 * 1024 * 32 / 8 = 4 MiB.
        {1000, 600, 1, 1, 32, false, 4u << 20},
        // 1024 x 2048, 2 mips: A = B = 2^26; level 2^24; (2^26 + 2^24) >> 3.
        {1024, 2048, 1, 2, 32, false, (67108864u + 16777216u) >> 3},
        // Small textures are counted as 64 KiB.
        {4, 4, 1, 1, 32, false, 65536},
        // 512 x 512 render target: A = 2^23, M = ((64 * 512 >> 3) + 255) & ~255 = 4096; (2^23 + 8 * 4096) >> 3.
        {512, 512, 1, 1, 32, true, (8388608u + 32768u) >> 3},
        // 1-D strip: no rounding when height, depth and mips are 1.
        {3000, 1, 1, 1, 128, false, 65536},
        // 2048 x 1200: height over 1024 stays 1200 in B.
        {2048, 1200, 1, 1, 32, false, ((1200u * 2048u * 32u) & 0xFFFF0000u) >> 3},
    };
    // Sizes are summed in bits and shifted down to bytes: the two-mip case gives 83886080 >> 3 =
    // 10485760, and the render target's extra 32768 bits add 4096 bytes.
    for (const MemoryCase& c : cases)
        EXPECT_EQ(texture_memory_size(c.w, c.h, c.d, c.mips, c.bits, c.gpu_written), c.expected) << c.w << "x" << c.h;
}

TEST(HeapCopyResize, KeepsThePrefix) {
    const char text[] = "abcdef";
    char* grown = static_cast<char*>(heap_copy_resize(nullptr, text, 3, 8));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown, 3), "abc");
    // The copy length is the smaller of the old and new sizes, here 2 of 7. The source stays
    // untouched, and the caller owns the result.
    char* shrunk = static_cast<char*>(heap_copy_resize(nullptr, text, 7, 2));
    EXPECT_EQ(std::string(shrunk, 2), "ab");
    EXPECT_EQ(heap_copy_resize(nullptr, text, 7, 0), nullptr);
    engine_heap().free(grown);
    engine_heap().free(shrunk);
}

TEST(ResourceStateTable, ATableWithoutStorageTakesItWithItsFirstRequest) {
    ResourceStateTable t;
    EXPECT_EQ(t.find(5), nullptr);
    ResourceStateTable::clear(&t);
    // The empty marker cannot be a key, and it is refused before any storage is taken, so slots is
    // still null afterwards.
    EXPECT_FALSE(t.request(ResourceStateTable::kEmptyHandle, 0, 1));
    EXPECT_EQ(t.slots, nullptr);
    EXPECT_TRUE(t.request(5, 1, 3));
    EXPECT_EQ(t.capacity, 2730);
    EXPECT_EQ(t.limit, 2048);
    EXPECT_EQ(t.count, 1);
    ASSERT_NE(t.find(5), nullptr);
    EXPECT_EQ(t.find(5)->state, 3u);
    EXPECT_EQ(t.find(6), nullptr);
    t.free_storage();
}

TEST(ResourceStateTable, RequestsAreKeptByHandleAndDroppedOnClear) {
    ResourceStateTable t;
    ASSERT_TRUE(ResourceStateTable::init(&t));
    EXPECT_EQ(t.capacity, 2730);
    EXPECT_EQ(t.limit, 2048);
    EXPECT_TRUE(t.request(5, 1, 3));
    EXPECT_TRUE(t.request(0x8005, 0, 1));  // the buffer with index 5 is another key
    EXPECT_TRUE(t.request(5, 2, 4));       // replaces
    EXPECT_EQ(t.count, 2);
    ASSERT_NE(t.find(5), nullptr);
    EXPECT_EQ(t.find(5)->generation, 2u);
    EXPECT_EQ(t.find(5)->state, 4u);
    ASSERT_TRUE(ResourceStateTable::init(&t));  // re-initialised: the requests move over
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.find(0x8005)->state, 1u);
    // Two requests are already held, so these 2046 new handles bring the count to exactly 2048 and
    // the next new key is refused.
    for (uint16_t h = 100; h < 100 + 2046; ++h) EXPECT_TRUE(t.request(h, 0, 1));
    EXPECT_FALSE(t.request(9000, 0, 1));  // the limit is 2,048 requests
    ResourceStateTable::clear(&t);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.find(5), nullptr);
    t.free_storage();
}
