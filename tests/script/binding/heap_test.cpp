#include "script/binding/heap.h"

#include "host/testing/page_faults.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

bool aligned_to(const void* p, size_t alignment) { return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0; }

// Fills a block with a pattern derived from its address and size, so a block overlapping another
// or moved without its bytes shows.
void fill(void* block, size_t size, uint8_t seed) {
    auto* bytes = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
}
bool holds(const void* block, size_t size, uint8_t seed) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<uint8_t>(seed + i * 7)) return false;
    return true;
}

TEST(Heap, BlocksOfEverySizeAndAlignmentAreAlignedDistinctAndRoomy) {
    Heap& heap = engine_heap();
    const int64_t before = heap.live_blocks();
    struct Case {
        size_t size;
        size_t alignment;
    } cases[] = {{0, 0},      {1, 16},     {16, 16},     {17, 16},     {24, 0},      {255, 16},  {257, 16},
                 {1000, 16},  {1025, 16},  {4097, 16},   {32768, 16},  {32769, 16},  {100000, 16}, {8, 4},
                 {48, 32},    {100, 64},   {320, 128},   {1, 256},     {5000, 4096}, {32768, 65536},
                 {40000, 64}, {24, 1 << 17}};
    std::vector<void*> blocks;
    for (const Case& c : cases) {
        void* p = heap.allocate(c.size, c.alignment);
        ASSERT_NE(p, nullptr) << c.size << "/" << c.alignment;
        EXPECT_TRUE(aligned_to(p, c.alignment < 16 ? 16 : c.alignment)) << c.size << "/" << c.alignment;
        EXPECT_GE(Heap::block_size(p), c.size);
        fill(p, c.size, static_cast<uint8_t>(c.size));
        blocks.push_back(p);
    }
    EXPECT_EQ(heap.live_blocks(), before + static_cast<int64_t>(std::size(cases)));
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(holds(blocks[i], cases[i].size, static_cast<uint8_t>(cases[i].size))) << cases[i].size;
        heap.free(blocks[i]);
    }
    EXPECT_EQ(heap.live_blocks(), before);
}

// Zeroed blocks read 0 throughout, also where a freed block of the same size held other bytes;
// a large one leaves its pages untouched until written; a heap of another kind zeroes what its
// own allocate gives.
TEST(Heap, ZeroedBlocksReadZeroAndLeaveLargePagesUntouched) {
    Heap& heap = engine_heap();
    const int64_t before = heap.live_blocks();
    for (const size_t size : {size_t{1}, size_t{100}, size_t{4000}, size_t{32768}, size_t{32769}, size_t{65520},
                              size_t{1} << 20}) {
        for (const size_t alignment : {size_t{16}, size_t{64}, size_t{4096}, size_t{8192}}) {
            void* dirty = heap.allocate(size, alignment);
            fill(dirty, size, 5);
            heap.free(dirty);
            auto* p = static_cast<uint8_t*>(heap.allocate_zeroed(size, alignment));
            ASSERT_NE(p, nullptr) << size;
            EXPECT_TRUE(aligned_to(p, alignment));
            EXPECT_GE(Heap::block_size(p), size);
            size_t nonzero = 0;
            for (size_t i = 0; i < size; ++i) nonzero += p[i] != 0;
            EXPECT_EQ(nonzero, 0u) << size << "/" << alignment;
            void* q = heap.reallocate(p, size * 2 + 64);  // a zeroed block resizes like any other
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(static_cast<uint8_t*>(q)[size - 1], 0);
            heap.free(q);
        }
    }
    EXPECT_EQ(heap.live_blocks(), before);

    auto resident_kb = [] {
        FILE* f = std::fopen("/proc/self/statm", "r");
        long pages = 0, resident = 0;
        if (f && std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        if (f) std::fclose(f);
        return resident * 4;
    };
#ifndef ENGINE_SANITIZER_BUILD
    {  // the checked builds' allocators clear or shadow every block they hand out
        constexpr size_t kLarge = size_t(64) << 20;
        for (const size_t alignment : {size_t{16}, size_t{64}}) {
            const long resident_before = resident_kb();
            void* large = heap.allocate_zeroed(kLarge, alignment);
            ASSERT_NE(large, nullptr);
            EXPECT_TRUE(aligned_to(large, alignment));
            static_cast<uint8_t*>(large)[kLarge / 2] = 1;
            EXPECT_LT(resident_kb() - resident_before, 8 * 1024) << alignment;  // far below the block's 64 MB
            heap.free(large);
        }
    }
#else
    (void)resident_kb;
#endif

    struct FailingHeap : Heap {
        void* allocate(size_t, size_t) override { return nullptr; }
    } failing;
    EXPECT_EQ(failing.allocate_zeroed(100000), nullptr);
}

#ifndef ENGINE_SANITIZER_BUILD
// One block of a large size class, taken by a thread that has allocated nothing before, writes
// only the memory pages under it (and its neighbour's link): the rest of its 64 KiB pool page stays
// as the system gave it (zero) until later blocks need it. Whether a page is resident says nothing
// here, as the heap's range may be backed by 2 MiB pages that are resident whole; what was written
// does.
TEST(Heap, AFirstLargeClassBlockLeavesTheRestOfItsPoolPageUnwritten) {
    for (const size_t size : {size_t{1024}, size_t{2048}, size_t{5000}, size_t{12000}}) {
        SCOPED_TRACE(size);
        size_t written = 0, first_written = 0;
        uintptr_t block_end = 0;
        std::thread([&] {
            void* block = engine_heap().allocate(size);
            ASSERT_NE(block, nullptr);
            const uintptr_t pool_page = reinterpret_cast<uintptr_t>(block) & ~uintptr_t(0xFFFF);
            block_end = reinterpret_cast<uintptr_t>(block) + size;
            // Past the block's own pages and one page of links, nothing may be written.
            const uintptr_t untouched = ((block_end + 4095) & ~uintptr_t(4095)) + 4096;
            for (uintptr_t at = untouched; at < pool_page + 65536; ++at)
                if (*reinterpret_cast<const unsigned char*>(at) != 0) {
                    if (written++ == 0) first_written = at - pool_page;
                }
            engine_heap().free(block);
        }).join();
        EXPECT_NE(block_end, 0u);
        EXPECT_EQ(written, 0u) << "first written byte at pool page offset " << first_written;
    }
}
#endif

class NamedTestHeap : public Heap {
public:
    explicit NamedTestHeap(const char* heap_name) : heap_name_(heap_name) {}
    const char* name() const override { return heap_name_; }

private:
    const char* heap_name_;
};

TEST(Heap, NamedHeapsAreFoundByPointerOrTextInOrderElseTheDefault) {
    // A name in a buffer of its own: equal text, another pointer.
    char copied[] = "audio";
    NamedTestHeap audio("audio"), audio_again(copied), scratch("scratch"), unnamed(nullptr);
    Heap& fallback = engine_heap();
    EXPECT_EQ(&heap_named("audio"), &fallback);
    EXPECT_FALSE(add_named_heap(&unnamed));
    EXPECT_FALSE(add_named_heap(nullptr));
    ASSERT_TRUE(add_named_heap(&scratch));
    ASSERT_TRUE(add_named_heap(&audio_again));
    ASSERT_TRUE(add_named_heap(&audio));
    EXPECT_EQ(&heap_named("scratch"), &scratch);
    // The first match in order wins, whether it matched by text or by pointer.
    EXPECT_EQ(&heap_named("audio"), &audio_again);
    EXPECT_EQ(&heap_named(copied), &audio_again);
    EXPECT_EQ(&heap_named("audi"), &fallback);
    EXPECT_EQ(&heap_named(nullptr), &fallback);
    EXPECT_TRUE(remove_named_heap(&audio_again));
    EXPECT_FALSE(remove_named_heap(&audio_again));
    EXPECT_EQ(&heap_named("audio"), &audio);
    EXPECT_EQ(&heap_named("scratch"), &scratch);
    EXPECT_TRUE(remove_named_heap(&scratch));
    EXPECT_TRUE(remove_named_heap(&audio));
    EXPECT_EQ(engine_context().named_heap_count, 0);
    // The list holds a fixed number of heaps.
    std::vector<NamedTestHeap> many(EngineContext::kMaxNamedHeaps + 1, NamedTestHeap("many"));
    for (int i = 0; i < EngineContext::kMaxNamedHeaps; ++i) EXPECT_TRUE(add_named_heap(&many[i]));
    EXPECT_FALSE(add_named_heap(&many.back()));
    for (int i = 0; i < EngineContext::kMaxNamedHeaps; ++i) EXPECT_TRUE(remove_named_heap(&many[i]));
}

TEST(Heap, RefusesWhatCannotBeServed) {
    Heap& heap = engine_heap();
    EXPECT_EQ(heap.allocate(64, 48), nullptr);  // not a power of two
    EXPECT_EQ(heap.allocate(SIZE_MAX - 8), nullptr);
    void* p = heap.allocate(100);
    fill(p, 100, 3);
    EXPECT_EQ(heap.reallocate(p, SIZE_MAX / 2 + 1), nullptr);
    EXPECT_TRUE(holds(p, 100, 3));  // the failed resize kept the block
    heap.free(p);
    heap.free(nullptr);
    EXPECT_EQ(Heap::block_size(nullptr), 0u);
}

TEST(Heap, ReallocateKeepsThePrefixAcrossEveryKindOfMove) {
    Heap& heap = engine_heap();
    const int64_t before = heap.live_blocks();
    // small -> same class, small -> larger class, small -> large, large -> larger large,
    // large -> small, small -> much smaller class.
    const size_t steps[] = {40, 48, 700, 50000, 300000, 90000, 2000, 20};
    void* p = heap.reallocate(nullptr, 32);
    size_t size = 32;
    fill(p, size, 9);
    for (size_t next : steps) {
        void* q = heap.reallocate(p, next);
        ASSERT_NE(q, nullptr) << next;
        EXPECT_TRUE(holds(q, size < next ? size : next, 9)) << size << " -> " << next;
        EXPECT_GE(Heap::block_size(q), next);
        fill(q, next, 9);
        p = q;
        size = next;
    }
    heap.free(p);
    EXPECT_EQ(heap.live_blocks(), before);
}

TEST(Heap, ResizesWithinTheBlocksRoomStayInPlace) {
    if (Heap::kExactBlocks) GTEST_SKIP() << "the address-checking build has no pool";
    Heap& heap = engine_heap();
    void* p = heap.allocate(100);  // a 112-byte class
    EXPECT_EQ(heap.reallocate(p, 112), p);
    EXPECT_EQ(heap.reallocate(p, 60), p);
    void* moved = heap.reallocate(p, 20);  // under half the room: a smaller class
    EXPECT_NE(moved, p);
    EXPECT_LT(Heap::block_size(moved), 112u);
    heap.free(moved);
    // An over-aligned block that no longer has the alignment asked for moves.
    std::vector<void*> spare;
    void* q = heap.allocate(48);
    while (aligned_to(q, 64)) {
        spare.push_back(q);
        q = heap.allocate(48);
    }
    for (void* s : spare) heap.free(s);
    void* r = heap.reallocate(q, 48, 64);
    EXPECT_NE(r, q);
    EXPECT_TRUE(aligned_to(r, 64));
    heap.free(r);
}

TEST(Heap, FreedBlocksAreHandedOutAgain) {
    if (Heap::kExactBlocks) GTEST_SKIP() << "the address-checking build has no pool";
    // Rounds of allocating and freeing the same shape keep to one working set of blocks.
    Heap& heap = engine_heap();
    std::set<void*> seen;
    std::vector<void*> blocks(5000);
    for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = heap.allocate(i % 2 ? 48 : 200);
        seen.insert(blocks.begin(), blocks.end());
        for (void* b : blocks) heap.free(b);
    }
    EXPECT_LT(seen.size(), 2 * blocks.size());
}

// The system pages under the blocks that are resident in memory, of those the blocks span.
size_t resident_pages(const std::vector<void*>& blocks, size_t size) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    std::set<uintptr_t> pages;
    for (void* b : blocks)
        for (uintptr_t a = reinterpret_cast<uintptr_t>(b) & ~(page - 1); a < reinterpret_cast<uintptr_t>(b) + size; a += page)
            pages.insert(a);
    size_t resident = 0;
    for (uintptr_t a : pages) {
        unsigned char in_core = 0;
        if (mincore(reinterpret_cast<void*>(a), page, &in_core) == 0) resident += in_core & 1;
    }
    return resident;
}

// Whether the system page holding `p` is mapped at all (mincore fails on an unmapped page).
bool page_mapped(const void* p) {
    unsigned char in_core = 0;
    return mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(4095)), 4096, &in_core) == 0;
}

#ifndef ENGINE_SANITIZER_BUILD
// A zeroed block of a few hundred KiB leaves its memory pages untouched even where the C library
// would hand out again memory it has written: after a larger mapped block is freed the library
// serves blocks of this size from its reused arena, which calloc must clear.
TEST(Heap, MidSizedZeroedBlocksLeaveTheirPagesUntouched) {
    if (Heap::kExactBlocks) GTEST_SKIP() << "the address-checking build lays out every block its own way";
    Heap& heap = engine_heap();
    const int64_t before = heap.live_blocks();
    std::free(std::malloc(size_t(8) << 20));  // the C library's mapping threshold follows this free
    constexpr size_t kSize = 600 * 1024;
    for (const size_t alignment : {size_t{16}, size_t{64}, size_t{4096}}) {
        void* dirty = std::malloc(kSize);
        fill(dirty, kSize, 7);
        std::free(dirty);
        auto* p = static_cast<uint8_t*>(heap.allocate_zeroed(kSize, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned_to(p, alignment));
        EXPECT_LE(resident_pages({p}, kSize), 1u) << alignment;  // at most the header's page
        p[kSize - 1] = 3;
        EXPECT_EQ(p[kSize / 2], 0);
        EXPECT_EQ(heap.reallocate(p, kSize - 100), p) << "a small shrink stays in place";
        auto* q = static_cast<uint8_t*>(heap.reallocate(p, 2 * kSize));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q[kSize - 1], 3);
        // The block moved; its whole mapping went back, the last page too.
        EXPECT_FALSE(page_mapped(p + kSize - 1)) << alignment;
        heap.free(q);
    }
    EXPECT_EQ(heap.live_blocks(), before);
}
#endif

TEST(Heap, EmptyPagesGiveTheirMemoryBackAndServeAgain) {
    if (Heap::kExactBlocks) GTEST_SKIP() << "the address-checking build has no pool";
    Heap& heap = engine_heap();
    constexpr size_t kSize = 1000;  // 64 blocks a 64 KiB page: 200 pages
    std::vector<void*> blocks(200 * 64);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = heap.allocate(kSize);
        fill(blocks[i], kSize, static_cast<uint8_t>(i));
    }
    const size_t written = resident_pages(blocks, kSize);
    ASSERT_GT(written, 3000u);
    for (void* b : blocks) heap.free(b);
    Heap::release_unused();
    EXPECT_LT(resident_pages(blocks, kSize), written / 50);

    // The same pages serve again, written and read like new.
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = heap.allocate(kSize);
        fill(blocks[i], kSize, static_cast<uint8_t>(i + 3));
    }
    int bad = 0;
    for (size_t i = 0; i < blocks.size(); ++i) bad += holds(blocks[i], kSize, static_cast<uint8_t>(i + 3)) ? 0 : 1;
    EXPECT_EQ(bad, 0);

    // Without being asked: pages left empty for longer than half a second give theirs back when
    // the heap next takes a page from the pool (the blocks here need 20 of them).
    for (void* b : blocks) heap.free(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::vector<void*> others(20 * 8);
    for (void*& p : others) p = heap.allocate(8000);
    EXPECT_LT(resident_pages(blocks, kSize), written / 4);
    for (void* p : others) heap.free(p);
}

// A large block freed serves the next large block of about its size from the same memory, which
// goes back to the system when the heap is asked to give back what it does not use, or by itself
// after half a second unused.
TEST(Heap, FreedLargeBlocksServeAgainThenGoBack) {
    if (Heap::kExactBlocks) GTEST_SKIP() << "the address-checking build frees every block at once";
    Heap& heap = engine_heap();
    const int64_t before = heap.live_blocks();
    constexpr size_t kSize = size_t(1) << 20;
    // The C library maps every block from 128 KiB on and unmaps it when freed (its threshold
    // otherwise follows the blocks freed before), so a block given back shows as unmapped.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    Heap::release_unused();
    void* first = heap.allocate(kSize);
    fill(first, kSize, 9);
    heap.free(first);
    void* again = heap.allocate(kSize - 1000);  // a little smaller still fits the kept block
    EXPECT_EQ(again, first);
    void* other = heap.allocate(kSize / 2);  // far smaller: a block of its own
    EXPECT_NE(other, first);
    EXPECT_EQ(heap.live_blocks(), before + 2);
    heap.free(again);
    heap.free(other);
    EXPECT_EQ(heap.live_blocks(), before);
    ASSERT_TRUE(page_mapped(first));
    Heap::release_unused();
    EXPECT_FALSE(page_mapped(first));  // the C library maps blocks this large, and unmapped this one

    void* aged = heap.allocate(kSize);
    void* later = heap.allocate(3 * kSize);
    heap.free(aged);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    heap.free(later);  // the next large free looks at the kept blocks
    EXPECT_FALSE(page_mapped(aged));
    Heap::release_unused();
}

TEST(Heap, SmallBlocksComeFromTheCLibraryWhenNoPageCanBeCommitted) {
    if (Heap::kExactBlocks) GTEST_SKIP() << "the address-checking build has no pool";
    Heap& heap = engine_heap();
    const int64_t before = heap.live_blocks();
    host::testing::fail_page_commits(1 << 30);
    // Fill what pages are left until a block comes from the fallback: its room is exactly the 100
    // bytes asked for, not the 112 of the size class.
    std::vector<void*> blocks;
    bool fell_back = false;
    for (int i = 0; i < 1000000 && !fell_back; ++i) {
        void* p = heap.allocate(100);
        ASSERT_NE(p, nullptr);
        fill(p, 100, static_cast<uint8_t>(i));
        blocks.push_back(p);
        fell_back = Heap::block_size(p) == 100;
    }
    host::testing::fail_page_commits(0);
    EXPECT_TRUE(fell_back);
    int bad = 0;
    for (size_t i = 0; i < blocks.size(); ++i) bad += holds(blocks[i], 100, static_cast<uint8_t>(i)) ? 0 : 1;
    EXPECT_EQ(bad, 0);
    for (void* p : blocks) heap.free(p);  // fallback blocks are freed like any other
    EXPECT_EQ(heap.live_blocks(), before);
    // The pages in use when commits failed are whole again: blocks of two classes, made side by
    // side, keep their own bytes.
    blocks.clear();
    for (int i = 0; i < 40000; ++i) {
        void* p = heap.allocate(i % 2 ? 100 : 40);
        fill(p, i % 2 ? 100 : 40, static_cast<uint8_t>(i));
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); ++i) bad += holds(blocks[i], i % 2 ? 100 : 40, static_cast<uint8_t>(i)) ? 0 : 1;
    EXPECT_EQ(bad, 0);
    for (void* p : blocks) heap.free(p);
    EXPECT_EQ(heap.live_blocks(), before);
}

TEST(Heap, ThreadsAllocateAndFreeEachOthersBlocks) {
    Heap& heap = engine_heap();
    const int64_t before = heap.live_blocks();
    constexpr int kThreads = 4;
    constexpr int kBlocks = 20000;
    std::vector<std::vector<void*>> made(kThreads);
    // Each thread makes blocks of mixed sizes and checks its own; the next thread frees them after
    // they are all made, so every small block is freed by a thread that does not own its page.
    auto size_of = [](int t, int i) { return static_cast<size_t>((i * 37 + t * 11) % 3000 + 1); };
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t)
        makers.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                void* p = heap.allocate(size_of(t, i));
                fill(p, size_of(t, i), static_cast<uint8_t>(t + i));
                made[t].push_back(p);
                if (i % 3 == 0) {  // some short lives on the owner's own thread
                    void* q = heap.reallocate(nullptr, 24);
                    heap.free(q);
                }
            }
        });
    for (auto& m : makers) m.join();  // the makers' heaps are set aside with their pages
    EXPECT_EQ(heap.live_blocks(), before + kThreads * kBlocks);
    std::vector<std::thread> freers;
    int corrupt = 0;
    std::vector<int> bad(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        freers.emplace_back([&, t] {
            const int owner = (t + 1) % kThreads;
            for (int i = 0; i < kBlocks; ++i) {
                void* p = made[owner][i];
                if (!holds(p, size_of(owner, i), static_cast<uint8_t>(owner + i))) ++bad[t];
                heap.free(p);
                // and allocate meanwhile, taking over the pages of the ended makers
                void* q = heap.allocate(size_of(t, i));
                fill(q, size_of(t, i), 1);
                heap.free(q);
            }
        });
    for (auto& f : freers) f.join();
    for (int b : bad) corrupt += b;
    EXPECT_EQ(corrupt, 0);
    EXPECT_EQ(heap.live_blocks(), before);
    // The blocks freed from other threads are reusable: a new thread taking over a heap finds them.
    std::thread reuse([&] {
        std::vector<void*> again;
        for (int i = 0; i < 1000; ++i) again.push_back(heap.allocate(200));
        for (void* p : again) heap.free(p);
    });
    reuse.join();
    EXPECT_EQ(heap.live_blocks(), before);
}

// The native count a thread keeps: what it holds of large blocks, from the engine heap and from the
// global operator new (std containers, strings, plain and aligned new), at about the size asked
// for (at most a page more: the C library's usable size); small blocks count nothing; a vector
// grown by doubling counts what it keeps, not every step; every release takes back exactly what
// its block counted.
TEST(Heap, TheNativeCountIsWhatTheThreadKeepsOfLargeBlocksFromEitherAllocator) {
    Heap& heap = engine_heap();
    // Each case makes its blocks, gives the bytes they should count and frees them.
    struct Case {
        const char* what;
        size_t bytes;
        void (*run)(Heap&, size_t bytes, int64_t& held);
    };
    const Case cases[] = {
        {"an engine heap block", 65536,
         [](Heap& h, size_t n, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             void* p = h.allocate(n);
             fill(p, n, 1);
             held = Heap::thread_native_bytes() - start;
             h.free(p);
         }},
        {"a zeroed engine heap block (its own pages)", size_t(1) << 20,
         [](Heap& h, size_t n, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             void* p = h.allocate_zeroed(n);
             held = Heap::thread_native_bytes() - start;
             h.free(p);
         }},
        {"an engine heap block grown", 262144,
         [](Heap& h, size_t n, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             void* p = h.reallocate(h.allocate(40000), n);
             fill(p, n, 2);
             held = Heap::thread_native_bytes() - start;
             h.free(p);
         }},
        {"small engine heap blocks", 0,
         [](Heap& h, size_t, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             void* p = h.allocate(1000);
             void* q = h.allocate(Heap::kMaxSmallBlock);
             held = Heap::thread_native_bytes() - start;
             h.free(p);
             h.free(q);
         }},
        {"a vector grown by doubling", size_t(1) << 20,
         [](Heap&, size_t n, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             std::vector<char> v;
             for (size_t i = 0; i < n; ++i) v.push_back(static_cast<char>(i));
             EXPECT_EQ(v.capacity(), n);
             held = Heap::thread_native_bytes() - start;
         }},
        {"a string", 100000,
         [](Heap&, size_t n, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             std::string text(n - 1, 'x');
             held = Heap::thread_native_bytes() - start;
             EXPECT_EQ(text[n / 2], 'x');
         }},
        {"a plain array new (its delete has no size)", 200000,
         [](Heap&, size_t n, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             auto* bytes = new char[n];
             fill(bytes, n, 3);
             held = Heap::thread_native_bytes() - start;
             EXPECT_TRUE(holds(bytes, n, 3));
             delete[] bytes;
         }},
        {"an over-aligned new", 65536,
         [](Heap&, size_t n, int64_t& held) {
             struct alignas(4096) Page {
                 char bytes[4096];
             };
             const int64_t start = Heap::thread_native_bytes();
             auto* pages = new Page[n / sizeof(Page)];
             EXPECT_TRUE(aligned_to(pages, 4096));
             fill(pages, n, 4);
             held = Heap::thread_native_bytes() - start;
             EXPECT_TRUE(holds(pages, n, 4));
             delete[] pages;
         }},
        {"small news", 0,
         [](Heap&, size_t, int64_t& held) {
             const int64_t start = Heap::thread_native_bytes();
             std::vector<std::string> names;
             for (int i = 0; i < 100; ++i) names.emplace_back(200, 'n');
             auto block = std::make_unique<char[]>(Heap::kMaxSmallBlock / 2);
             held = Heap::thread_native_bytes() - start;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t start = Heap::thread_native_bytes();
        int64_t held = -1;
        c.run(heap, c.bytes, held);
        if (c.bytes == 0) EXPECT_EQ(held, 0);
        else {
            EXPECT_GE(held, static_cast<int64_t>(c.bytes));
            EXPECT_LE(held, static_cast<int64_t>(c.bytes) + 8192);
        }
        EXPECT_EQ(Heap::thread_native_bytes() - start, 0);  // all given back
    }
}

// The address-checking build hands out blocks of exactly the size asked for, so the checker sees a
// read one byte past an engine block (the sanitizer stage would miss such overreads otherwise).
TEST(HeapDeathTest, ExactBlocksShowAReadOnePastTheEnd) {
    if (!Heap::kExactBlocks) GTEST_SKIP() << "only the address-checking build has exact blocks";
    Heap& heap = engine_heap();
    for (size_t size : {size_t(1), size_t(13), size_t(100), size_t(40000)}) {
        auto* p = static_cast<volatile uint8_t*>(heap.allocate(size, size == 13 ? 64 : 0));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Heap::block_size(const_cast<uint8_t*>(p)), size);
        p[size - 1] = 1;
        EXPECT_DEATH(p[size] = p[size - 1], "heap-buffer-overflow") << size;
        heap.free(const_cast<uint8_t*>(p));
    }
}

}  // namespace
