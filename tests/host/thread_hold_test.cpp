// The hold of a thread by another: a hold that comes while the thread is inside a HoldOff waits
// for the outermost one's end (the thread does its stretch's work, leaves it, and is held there);
// one asked at once holds it inside. A held thread never runs again, so each case has its own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "host/thread/thread_hold.h"

namespace {

constexpr int kPoliteSignal = SIGUSR1;
constexpr int kAtOnceSignal = SIGUSR2;

void on_polite(int) { hold_thread_on_signal(false); }
void on_at_once(int) { hold_thread_on_signal(true); }

struct Stretch {
    std::atomic<bool> inside{false}, go_on{false}, inner_done{false}, outer_done{false}, after{false};
    std::mutex lock;
};

// Enters a HoldOff (and a HeldOffLock inside it), says so, waits to be let go on, finishes the
// inner and then the outer stretch; `after` is set only if the thread was never held.
void* run_stretch(void* data) {
    Stretch& s = *static_cast<Stretch*>(data);
    {
        HoldOff outer;
        {
            HeldOffLock inner(s.lock);
            s.inside.store(true);
            while (!s.go_on.load()) usleep(1000);
            s.inner_done.store(true);
        }
        s.outer_done.store(true);
    }
    s.after.store(true);
    return nullptr;
}

template <class Done>
bool wait_until(Done done) {
    for (int i = 0; i < 20000 && !done(); ++i) usleep(1000);
    return done();
}

TEST(ThreadHold, AHoldInsideAHoldOffWaitsForTheOutermostEndAndOneAtOnceDoesNot) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_polite;
    ASSERT_EQ(sigaction(kPoliteSignal, &action, nullptr), 0);
    action.sa_handler = on_at_once;
    ASSERT_EQ(sigaction(kAtOnceSignal, &action, nullptr), 0);

    // Asked politely inside: the stretch's work is all done, its lock given back, then the hold.
    Stretch polite;
    pthread_t first;
    ASSERT_EQ(pthread_create(&first, nullptr, run_stretch, &polite), 0);
    pthread_detach(first);
    ASSERT_TRUE(wait_until([&] { return polite.inside.load(); }));
    pthread_kill(first, kPoliteSignal);
    usleep(20000);
    EXPECT_FALSE(thread_hold_taken());  // not inside the stretch
    polite.go_on.store(true);
    ASSERT_TRUE(wait_until([] { return thread_hold_taken(); }));
    EXPECT_TRUE(polite.inner_done.load());
    EXPECT_TRUE(polite.outer_done.load());
    EXPECT_FALSE(thread_held_inside_hold_off());
    usleep(20000);
    EXPECT_FALSE(polite.after.load());  // held at the stretch's end: nothing after it ran
    EXPECT_TRUE(polite.lock.try_lock());  // and the lock is free
    polite.lock.unlock();

    // Asked at once: held where it is, inside the stretch, with the lock.
    Stretch at_once;
    pthread_t second;
    ASSERT_EQ(pthread_create(&second, nullptr, run_stretch, &at_once), 0);
    pthread_detach(second);
    ASSERT_TRUE(wait_until([&] { return at_once.inside.load(); }));
    pthread_kill(second, kAtOnceSignal);
    ASSERT_TRUE(wait_until([] { return thread_held_inside_hold_off(); }));
    at_once.go_on.store(true);
    usleep(20000);
    EXPECT_FALSE(at_once.inner_done.load());
    EXPECT_FALSE(at_once.lock.try_lock());
}

}  // namespace
