#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/testing/thread_control.h"
#include "host/thread/thread.h"

namespace {

TEST(HostThread, CreatedSuspendedAndRunsOnlyAfterResume) {
    std::atomic<int> ran{0};
    host::Thread* t = host::thread_create([](void* p) { static_cast<std::atomic<int>*>(p)->store(1); }, &ran,
                                          64 * 1024, "suspended");
    ASSERT_NE(t, nullptr);
    host::sleep_ms(20);
    EXPECT_EQ(ran.load(), 0);
    host::thread_resume(t);
    host::thread_join(t);
    EXPECT_EQ(ran.load(), 1);
    host::thread_close(t);
}

TEST(HostThread, APlacedThreadRunsOnItsProcessorAndAProcessorOutsideTheSetIsRefused) {
    uint32_t cpus[1024];
    const uint32_t n = host::allowed_processors(cpus, 1024);
    ASSERT_EQ(n, host::processor_count());
    for (uint32_t i = 1; i < n; ++i) ASSERT_LT(cpus[i - 1], cpus[i]);
    uint32_t first_two[2] = {~0u, ~0u};
    EXPECT_EQ(host::allowed_processors(first_two, 1), 1u);  // never more than asked for
    EXPECT_EQ(first_two[0], cpus[0]);
    EXPECT_EQ(first_two[1], ~0u);

    struct Seen {
        std::atomic<int> cpu{-1};
    } seen;
    const uint32_t target = cpus[n - 1];
    host::Thread* t = host::thread_create(
        [](void* p) {
            host::sleep_ms(1);  // a first slice anywhere, then back on the processor it was given
            static_cast<Seen*>(p)->cpu.store(sched_getcpu());
        },
        &seen, 64 * 1024, "placed");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(host::thread_set_processor(t, target));
    EXPECT_FALSE(host::thread_set_processor(t, 1u << 20));  // beyond any processor set
    host::thread_resume(t);
    host::thread_join(t);
    EXPECT_EQ(seen.cpu.load(), static_cast<int>(target));
    EXPECT_FALSE(host::thread_set_processor(t, target));  // a joined thread has nothing to place
    host::thread_close(t);

    // The calling thread's own placement, on a thread of its own so this one keeps its set.
    std::thread([&] {
        EXPECT_FALSE(host::set_current_thread_processor(1u << 20));
        EXPECT_TRUE(host::set_current_thread_processor(cpus[0]));
        EXPECT_EQ(sched_getcpu(), static_cast<int>(cpus[0]));
    }).join();
}

TEST(HostThread, RequestedStackIsRecordedAndFloorApplied) {
    size_t old_floor = host::thread_stack_floor();
    host::set_thread_stack_floor(512 * 1024);
    host::Thread* small = host::thread_create([](void*) {}, nullptr, 16 * 1024, nullptr);
    host::Thread* big = host::thread_create([](void*) {}, nullptr, 1024 * 1024, nullptr);
    ASSERT_TRUE(small && big);
    EXPECT_EQ(host::thread_requested_stack(small), 16u * 1024);
    EXPECT_EQ(host::thread_actual_stack(small), 512u * 1024);
    EXPECT_EQ(host::thread_actual_stack(big), 1024u * 1024);
    host::thread_close(small);  // close joins (and resumes) a thread never resumed
    host::thread_close(big);
    host::set_thread_stack_floor(old_floor);
}

TEST(HostThread, JoinForTimesOutWhileRunning) {
    host::AutoResetEvent release;
    host::Thread* t = host::thread_create([](void* p) { static_cast<host::AutoResetEvent*>(p)->wait(host::AutoResetEvent::kWaitForever); },
                                          &release, 64 * 1024, "waiter");
    host::thread_resume(t);
    EXPECT_FALSE(host::thread_join_for(t, 20));
    release.signal();
    EXPECT_TRUE(host::thread_join_for(t, 5000));
    host::thread_close(t);
}

TEST(HostThread, AutoResetEventWakesOnceAndResets) {
    host::AutoResetEvent e;
    EXPECT_FALSE(e.wait(0));
    e.signal();
    e.signal();  // signals do not count up
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(10));
    host::AutoResetEvent pre(true);
    EXPECT_TRUE(pre.wait(0));
}

TEST(HostThread, RecursiveLockReentersPlainLockDoesNot) {
    host::Lock recursive(true);
    recursive.lock();
    EXPECT_TRUE(recursive.try_lock());
    recursive.unlock();
    recursive.unlock();
    host::Lock plain;
    plain.lock();
    EXPECT_FALSE(plain.try_lock());
    plain.unlock();
}

TEST(HostThread, PerformanceCounterRealAndVirtual) {
    EXPECT_EQ(host::perf_frequency(), 10000000);
    int64_t a = host::perf_counter();
    host::sleep_ms(5);
    int64_t b = host::perf_counter();
    EXPECT_GE(b - a, 5 * 10000);  // at least 5 ms in 100 ns ticks
    host::testing::use_virtual_clock(1000);
    EXPECT_EQ(host::perf_counter(), 1000);
    host::testing::advance_virtual_clock(250);
    EXPECT_EQ(host::perf_counter(), 1250);
    host::testing::use_real_clock();
    EXPECT_GE(host::perf_counter(), b);
}

}  // namespace
