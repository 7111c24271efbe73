/*
 * Exercises the host layer's threads, events, locks and performance counter through their public
 * calls. Threads are created suspended, so a test resumes one, joins it and then closes it, and
 * the state handed over by pointer lives on the test's stack and has to outlive the thread. The
 * clock test swaps in a virtual clock and puts the real one back at the end.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "host/testing/thread_control.h"
#include "host/thread/thread.h"

namespace {

TEST(HostThread, CreatedSuspendedAndRunsOnlyAfterResume) {
    std::atomic<int> ran{0};
    host::Thread* t = host::thread_create([](void* p) { static_cast<std::atomic<int>*>(p)->store(1); }, &ran,
                                          64 * 1024, "suspended");
    ASSERT_NE(t, nullptr);
    // Leaves a thread that started too early enough time to store 1, so the check for 0 can catch
    // it.
    host::sleep_ms(20);
    EXPECT_EQ(ran.load(), 0);
    host::thread_resume(t);
    host::thread_join(t);
    EXPECT_EQ(ran.load(), 1);
    host::thread_close(t);
}

TEST(HostThread, RequestedStackIsRecordedAndFloorApplied) {
    // The floor outlasts this test, so its old value is kept and put back at the end.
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
    // The thread waits on an event not yet signalled, so the 20 ms run out; after the signal the
    // second join has 5000 ms to succeed.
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
    // The successful try_lock counts as a second hold, hence two unlocks.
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
