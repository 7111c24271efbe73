/*
 * Checks three start-up services: allocation hooks that lead to the engine heap, two kinds of
 * static lock, and string constants built from literals. Lock exclusion is tried from a second
 * thread that is joined before its result is read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "script/binding/heap.h"
#include "script/binding/static_locks.h"
#include "startup/allocation_hooks.h"
#include "startup/string_constants.h"

TEST(AllocationHooks, SetOnceStartUpHasFinishedAndServedByTheEngineHeap) {
    ASSERT_NE(g_hook_aligned_malloc, nullptr);
    ASSERT_NE(g_hook_malloc, nullptr);
    ASSERT_NE(g_hook_aligned_free, nullptr);
    ASSERT_NE(g_hook_free, nullptr);
    const int64_t before = engine_heap().live_blocks();
    void* aligned = g_hook_aligned_malloc(100, 64);
    void* plain = g_hook_malloc(10);
    ASSERT_NE(aligned, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    // Both blocks must show in the engine heap's count, which proves that the hooks lead there.
    EXPECT_EQ(engine_heap().live_blocks(), before + 2);
    g_hook_aligned_free(aligned);
    g_hook_free(plain);
    EXPECT_EQ(engine_heap().live_blocks(), before);
}

TEST(StaticLocks, RecursiveLocksReenterAndSlimLocksExclude) {
    static RecursiveMutex recursive;
    recursive.lock();
    ASSERT_TRUE(recursive.try_lock());
    // Two locks less one unlock leave the mutex held once, so another thread must still be
    // refused.
    recursive.unlock();
    std::atomic<bool> other_got_it{true};
    std::thread([&] {
        other_got_it = recursive.try_lock();
        // The thread that got the lock has to release it itself, before it ends.
        if (other_got_it) recursive.unlock();
    }).join();
    EXPECT_FALSE(other_got_it);  // still held once
    recursive.unlock();

    static constinit SlimLock slim;
    slim.lock();
    std::thread([&] {
        other_got_it = slim.try_lock();
        if (other_got_it) slim.unlock();
    }).join();
    EXPECT_FALSE(other_got_it);
    slim.unlock();
}

TEST(StringConstants, TakeTheLiteralsExactLength) {
    const std::string narrow = string_constant("eleven char");
    const std::string with_zero = string_constant("ab\0cd");
    const std::u16string wide = string_constant(u"wide \u00E9");
    EXPECT_EQ(narrow.size(), 11u);
    // The length comes from the literal, so the embedded zero counts: two letters, the zero and
    // two letters make 5.
    EXPECT_EQ(with_zero.size(), 5u);
    EXPECT_EQ(with_zero[3], 'c');
    EXPECT_EQ(wide.size(), 6u);
    EXPECT_EQ(wide[5], u'\u00E9');
}
