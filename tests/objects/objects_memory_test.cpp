/*
 * Checks the allocation layer: which heap serves a request, where a free ends up, and how small
 * blocks are reused. The fixture installs a counting heap as the base, and tests push further
 * heaps on top and pop them again, with counters showing who was asked. Small blocks follow a
 * separate path that leaves the heap's counters alone. The final test uses a heap that moves its
 * block on each resize, to show that a list copes with being handed its own element.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "objects/core/fw_list.h"
#include "objects/core/fw_memory.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_value.h"
#include "script/binding/heap.h"

namespace {

// A heap that counts what goes through it.
struct CountingHeap : Heap {
    // Atomic because the threads in OverridesArePerThread allocate from one heap at the same time.
    std::atomic<int> allocations{0};
    std::atomic<int> frees{0};
    void* allocate(size_t size, size_t alignment) override {
        ++allocations;
        return Heap::allocate(size, alignment);
    }
    void free(void* block) override {
        // Freeing null is not counted, so frees can be compared directly with allocations.
        if (block) ++frees;
        Heap::free(block);
    }
};

struct AllocatorFixture : testing::Test {
    CountingHeap host_heap;
    // The allocators get the address of this pointer rather than the heap itself, so the pointer
    // must live as long as they are installed. TearDown runs before the members are destroyed.
    Heap* host_field = &host_heap;
    void SetUp() override { fw_install_allocators(&host_field); }
    void TearDown() override { fw_reset_allocators(); }
};

}  // namespace

TEST_F(AllocatorFixture, PushedHeapsServeAllocationsInnermostFirst) {
    CountingHeap first, second;
    EXPECT_EQ(fw_heap_push(&first), 1);
    EXPECT_EQ(fw_heap_push(&second), 2);
    void* a = fw_mem_alloc(32);
    EXPECT_EQ(second.allocations, 1);
    fw_heap_pop();
    void* b = fw_mem_alloc(32);
    EXPECT_EQ(first.allocations, 1);
    fw_heap_pop();
    void* c = fw_mem_alloc(32);
    EXPECT_EQ(host_heap.allocations, 1);
    // Frees reach the owning heap whatever is pushed now.
    fw_heap_push(&first);
    fw_mem_free(a);
    fw_mem_free(c);
    fw_heap_pop();
    fw_mem_free(b);
    EXPECT_EQ(second.frees, 1);
    EXPECT_EQ(host_heap.frees, 1);
    EXPECT_EQ(first.frees, 1);
}

TEST_F(AllocatorFixture, AFifthPushIsRefused) {
    CountingHeap h;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(fw_heap_push(&h), i);
    // The depth stays at 4, so four pops are enough to return to 0. A fifth pop would have no
    // matching push.
    EXPECT_EQ(fw_heap_push(&host_heap), 4);
    void* p = fw_mem_alloc(8);
    EXPECT_EQ(h.allocations, 1);  // the fourth heap, not the refused fifth
    fw_mem_free(p);
    for (int i = 0; i < 4; ++i) fw_heap_pop();
    EXPECT_EQ(fw_heap_depth(), 0);
}

TEST_F(AllocatorFixture, ReallocKeepsContentsAndNullBlocksAllocate) {
    // Resizing a null block acts as a plain allocation of 4 bytes, just enough for "abc" with its
    // terminator.
    char* p = static_cast<char*>(g_fw_realloc(g_fw_heap, nullptr, 4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abc", 4);
    p = static_cast<char*>(fw_mem_realloc(p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    fw_mem_free(p);
    g_fw_free(g_fw_heap, nullptr);  // ignored
    EXPECT_EQ(host_heap.allocations, host_heap.frees);
}

TEST_F(AllocatorFixture, OverridesArePerThread) {
    CountingHeap mine;
    // Pushed on the main thread only. The workers do not see it and fall back to the installed
    // heap: 4 threads with 1000 rounds make the 4000 expected below.
    fw_heap_push(&mine);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) fw_mem_free(fw_mem_alloc(16 + i % 64));
        });
    }
    for (auto& t : threads) t.join();
    fw_heap_pop();
    EXPECT_EQ(mine.allocations, 0);
    EXPECT_EQ(host_heap.allocations, 4000);
    EXPECT_EQ(host_heap.frees, 4000);
}

TEST(SmallAllocator, BlocksPairWithTheirFreesAndAreReused) {
    // Counts are compared with this starting value, since other code in the process may hold small
    // blocks already.
    const int64_t before = fw_small_live_blocks();
    void* a = fw_small_alloc(24);
    void* b = fw_small_alloc(48);
    EXPECT_EQ(fw_small_live_blocks(), before + 2);
    fw_small_free(a, 24);
    // The block is live again after this call, which is why a can be freed a second time below.
    EXPECT_EQ(fw_small_alloc(24), a);  // the freed block comes back first
    fw_small_free(a, 24);
    fw_small_free(b, 48);
    EXPECT_EQ(fw_small_live_blocks(), before);
    EXPECT_EQ(fw_small_alloc(0), nullptr);
    EXPECT_EQ(fw_small_alloc(kFwSmallMax + 1), nullptr);
}

TEST(SmallAllocator, BoxesGoBackThroughTheSmallAllocatorNotTheHeap) {
    CountingHeap host_heap;
    Heap* field = &host_heap;
    fw_install_allocators(&field);
    const int64_t before = fw_small_live_blocks();
    FwBoxedInt* box = fw_box_int(7);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->memory_source(), FwObject::Memory::kSmall);
    EXPECT_EQ(fw_small_live_blocks(), before + 1);
    EXPECT_EQ(box->release(), 0);
    EXPECT_EQ(fw_small_live_blocks(), before);
    EXPECT_EQ(host_heap.frees, 0);
    // Has to happen before host_heap and field leave scope, since the allocators would keep
    // pointing at them.
    fw_reset_allocators();
}

namespace {
// A heap whose resizes always move the block and scribble over the old one before freeing it.
struct MovingHeap : Heap {
    void* reallocate(void* block, size_t size, size_t alignment) override {
        if (!block) return Heap::allocate(size, alignment);
        void* moved = Heap::allocate(size, alignment);
        if (!moved) return nullptr;
        // The old size is read while the block is still valid, and the smaller size limits the
        // copy, so shrinking does not write past the new block. A failed allocation returns
        // earlier and leaves the old block untouched.
        const size_t old_size = Heap::block_size(block);
        std::memcpy(moved, block, old_size < size ? old_size : size);
        std::memset(block, 0xDD, old_size);
        Heap::free(block);
        return moved;
    }
};
}  // namespace

TEST(FwLists, PushingAnElementOfTheListItselfAcrossAGrowthKeepsItsValue) {
    MovingHeap heap;
    Heap* field = &heap;
    fw_install_allocators(&field);
    {
        FwList<uint64_t> list{};
        for (uint64_t v = 1; v <= 4; ++v) list.push(v * 0x1111);
        ASSERT_EQ(list.count, list.capacity);  // the next push must grow
        // The argument lies inside the block that growth replaces, so its value must be secured
        // before the resize. A read from the old block afterwards could give 0xDD bytes instead of
        // 0x1111.
        list.push(list[0]);
        list.push(list[2]);
        EXPECT_EQ(list.count, 6u);
        EXPECT_EQ(list[4], 0x1111u);
        EXPECT_EQ(list[5], 0x3333u);
        list.release();
    }
    fw_reset_allocators();
}
