/*
 * Exercises the growable and fixed arrays, the arena with its scopes, the sorts and the strided
 * binary search. The arena tests follow one path: a scope takes memory from its region, moves on
 * to heap chunks when the region is full, and on end rewinds the region. Two of them swap the heap
 * in the shared engine context for one that refuses a given size, and must put the old one back
 * before the local heap goes away.
 */
#include "script/binding/arena.h"
#include "script/binding/dyn_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "script/binding/heap.h"
#include "tests/support/size_refusing_heap.h"

TEST(DynArray, DoublingGrowthFromEmpty) {
    DynArray4 a;
    a.init(-1);
    // A step of -1 means doubling. The first insertion goes from 0 to 1, the fourth still fits in
    // 4, and the fifth finds 4 full and takes 8.
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 5; ++i) {
        *static_cast<int32_t*>(a.insert_at(a.count)) = i;
        capacities.push_back(a.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    a.release();
    EXPECT_EQ(a.data, nullptr);
    // Release frees the storage but keeps the growth rule, so the array can be filled again.
    EXPECT_EQ(a.grow_step, -1);
}

TEST(DynArray, InsertAtFrontMovesTail) {
    DynArray4 a;
    a.init(4);
    for (int32_t v : {1, 2, 3}) a.push(v);
    *static_cast<int32_t*>(a.insert_at(0)) = 0;
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(a.as<int32_t>(i), i);
    a.release();
}

TEST(DynArray, FixedStepRefusesWhenFull) {
    DynArray4 a;
    a.init(0);
    ASSERT_TRUE(a.reserve(4));
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(a.push(i));
    // With a step of 0 only an explicit reserve gives room. A refused insertion returns null and
    // leaves the count alone, so callers must test the result before writing through it.
    EXPECT_EQ(a.insert_at(4), nullptr);
    EXPECT_EQ(a.count, 4);
    a.release();
}

TEST(FixedArray, FullArrayRefuses) {
    FixedArray8<2> f;
    f.init();
    uint64_t v = 5;
    EXPECT_TRUE(f.push_back(&v));
    EXPECT_TRUE(f.push_back(&v));
    EXPECT_EQ(f.insert_at(0), nullptr);
    // The elements are 8 bytes wide, yet their storage is aligned to 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f.elements) % 16, 0u);
}

TEST(DynArrayDeathTest, SpanIndexOutsideAborts) {
    uint64_t data[2] = {1, 2};
    Span8 span{2, data};
    EXPECT_DEATH(span.at(2), "");
    // The index is signed, so a check against the count alone would let -1 through.
    EXPECT_DEATH(span.at(-1), "");
}

TEST(Arena, RegionFillsThenChunksDouble) {
    static unsigned char region_memory[65536];
    Arena region;
    region.init(region_memory, sizeof region_memory);
    ArenaScope scope;
    scope.begin(&region, 0);
    // 4096 * 16 = 65536 bytes, which fills the region to its last byte without needing a chunk.
    for (int i = 0; i < 4096; ++i) ASSERT_NE(scope.allocate(16, 16), nullptr);
    EXPECT_EQ(region.cursor, region.end);
    EXPECT_EQ(scope.chunks, nullptr);
    scope.allocate(16, 16);
    ASSERT_NE(scope.chunks, nullptr);
    EXPECT_EQ(scope.chunks->arena.end - scope.chunks->arena.start, 65536);
    // With the one before, these make 4096 allocations and fill the first chunk, so the next call
    // has to open another.
    for (int i = 0; i < 4095; ++i) scope.allocate(16, 16);
    scope.allocate(16, 16);
    // The growth size adds up the chunks taken: 65536 + 65536 = 131072. The list head is the
    // newest chunk.
    EXPECT_EQ(scope.chunks->arena.end - scope.chunks->arena.start, 131072);
    scope.end();
    EXPECT_EQ(region.cursor, region.start);
    // End moves the cursor back but keeps the high-water mark, which records the region's peak
    // use.
    EXPECT_EQ(region.high_water, region.end);
    EXPECT_EQ(region.current_scope, nullptr);
}

// A full region whose grown chunk (64 KiB, the region's size) is refused: the fallible form
// gives null and adds nothing; the fatal form takes a chunk just big enough instead, and the
// growth size it keeps counts that chunk.
TEST(Arena, AGrownChunkThatCannotBeHadIsNullOrAChunkJustBigEnough) {
    static unsigned char region_memory[65536];
    Arena region;
    region.init(region_memory, sizeof region_memory);
    ArenaScope scope;
    scope.begin(&region, 0);
    ASSERT_NE(scope.allocate(65536, 16), nullptr);
    SizeRefusingHeap heap;
    heap.rest = engine_context().heap;
    heap.refused = 65536;
    engine_context().heap = &heap;
    EXPECT_EQ(scope.try_allocate(100, 16), nullptr);
    EXPECT_EQ(scope.chunks, nullptr);
    EXPECT_EQ(scope.current, &region);
    EXPECT_EQ(scope.try_add_chunk(100), nullptr);
    void* p = scope.allocate(100, 16);
    // Restored before the ASSERTs, which may leave the test early; the context would then point at
    // a dead local object.
    engine_context().heap = heap.rest;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(scope.chunks, nullptr);
    // The 100 bytes asked for plus 16 for alignment.
    EXPECT_EQ(scope.chunks->arena.end - scope.chunks->arena.start, 116);
    EXPECT_EQ(scope.next_chunk_size, 65536 + 116);
    EXPECT_NE(scope.try_allocate(100, 16), nullptr);  // the grown chunk, now that it can be had
    // The small chunk has at most 16 bytes left, so a second 100 needs a new one, now of 65652
    // bytes.
    EXPECT_EQ(scope.chunks->arena.end - scope.chunks->arena.start, 65536 + 116);
    scope.end();
    EXPECT_EQ(region.cursor, region.start);
}

// The growth size stays below 2 GiB however many bytes the chunks add up to (it is a 32-bit count).
TEST(Arena, TheGrowthSizeIsHeldBelowTwoGibibytes) {
    alignas(16) static unsigned char memory[64];
    Arena region;
    region.init(memory, sizeof memory);
    ArenaScope scope;
    scope.begin(&region, 0);
    // Set directly, so the limit is reached without allocating gigabytes. Adding the 116-byte
    // chunk would give 2147483755, which is above INT32_MAX and would not fit the signed field.
    scope.next_chunk_size = INT32_MAX - 8;
    SizeRefusingHeap heap;
    heap.rest = engine_context().heap;
    heap.refused = static_cast<size_t>(INT32_MAX - 8);
    engine_context().heap = &heap;
    ASSERT_NE(scope.allocate(100, 16), nullptr);  // in a chunk of 116 bytes, the grown one refused
    engine_context().heap = heap.rest;
    EXPECT_EQ(scope.chunks->arena.end - scope.chunks->arena.start, 116);
    EXPECT_EQ(scope.next_chunk_size, INT32_MAX);
    scope.end();
}

TEST(Arena, PaddingOfAnAllocationThatMovesToAChunkStaysCounted) {
    alignas(16) static unsigned char memory[64];
    Arena region;
    region.init(memory, sizeof memory);
    ArenaScope scope;
    scope.owner_word = &region;  // the owner's word is left alone by begin
    scope.begin(&region, 0);
    EXPECT_EQ(scope.owner_word, &region);
    scope.allocate(40, 16);
    scope.allocate(20, 16);  // the aligned cursor (48) fits, 20 bytes do not
    // The first 40 bytes are padded to 48, and 48 + 20 = 68 exceeds the 64 available. The cursor
    // stays at 48, so the 8 bytes of padding remain part of the used count.
    EXPECT_EQ(region.cursor - region.start, 48);
    EXPECT_EQ(scope.used_bytes(), 48u + 20u);
    scope.end();
}

TEST(Arena, CleanupsRunNewestFirstAndAlignmentRounds) {
    static unsigned char memory[1024];
    Arena region;
    region.init(memory, sizeof memory);
    ArenaScope scope;
    scope.begin(&region, 0);
    std::vector<int> order;
    // Cleanups are plain function pointers, so the lambdas cannot capture; a static pointer gives
    // them access to the local vector.
    static std::vector<int>* s_order;
    s_order = &order;
    scope.add_cleanup(reinterpret_cast<void*>(1), [](void* u) { s_order->push_back(int(reinterpret_cast<intptr_t>(u))); });
    scope.add_cleanup(reinterpret_cast<void*>(2), [](void* u) { s_order->push_back(int(reinterpret_cast<intptr_t>(u))); });
    // 24 is not a power of two, so the rounding cannot be done by masking low bits.
    void* p = scope.allocate(1, 24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 24, 0u);
    // An alignment of 0 stands for the default of 16.
    void* q = scope.allocate(1, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
    ArenaScope inner;
    inner.begin_nested(&scope, 0);
    inner.allocate(100);
    // The inner scope ends before the outer one, which makes the outer scope current again.
    inner.end();
    EXPECT_EQ(region.current_scope, &scope);
    scope.end();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Sort, QuicksortOrdersAndHandlesTinyRanges) {
    std::vector<int32_t> v = {5, 3, 9, 1, 5, 0, -2, 7};
    SortSwap swapper{[](void* a, void* b, size_t, void*) { std::swap(*static_cast<int32_t*>(a), *static_cast<int32_t*>(b)); }};
    // Subtraction is enough for these small values; operands far apart would overflow an int.
    auto cmp = [](const void* a, const void* b, void*) { return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b); };
    // Both bounds are inclusive, hence size minus one. The range 0 to -1 further down is therefore
    // the empty one.
    quicksort_with_swap(v.data(), 4, cmp, &swapper, 0, int32_t(v.size()) - 1, nullptr);
    EXPECT_EQ(v, (std::vector<int32_t>{-2, 0, 1, 3, 5, 5, 7, 9}));
    std::vector<int32_t> one = {4};
    quicksort_with_swap(one.data(), 4, cmp, &swapper, 0, 0, nullptr);
    quicksort_with_swap(one.data(), 4, cmp, &swapper, 0, -1, nullptr);
    EXPECT_EQ(one[0], 4);

    int a = 3, b = 1, c = 2;
    std::vector<int*> ptrs = {&a, &b, &c};
    // The comparator gets the addresses of the array's words, which are pointers themselves, so it
    // dereferences twice.
    quicksort_words(ptrs.data(), 8, [](const void* x, const void* y, void*) { return **static_cast<int* const*>(x) - **static_cast<int* const*>(y); }, 0, 0, 2, nullptr);
    EXPECT_EQ(ptrs, (std::vector<int*>{&b, &c, &a}));
}

TEST(BinarySearchStride, FindsByFirstWordUnsigned) {
    struct Rec {
        uint32_t key;
        uint32_t value;
    } recs[] = {{1, 10}, {5, 50}, {0x80000000u, 80}, {0xFFFFFFF0u, 90}};
    // As signed numbers the last two keys would be negative and the table out of order; the search
    // has to compare unsigned.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(binary_search_stride(recs, 4, &recs[i].key, 8), int32_t(i));
    uint32_t missing = 6;
    // The key 6 lies between two records, and the result is a plain -1 with no hint of where it
    // would go.
    EXPECT_EQ(binary_search_stride(recs, 4, &missing, 8), -1);
    EXPECT_EQ(binary_search_stride(recs, 0, &missing, 8), -1);
}
