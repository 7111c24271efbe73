// The hold of a thread by another: a hold that comes while the thread is inside a HoldOff waits
// for the outermost one's end (the thread does its stretch's work, leaves it, and is held there);
// one asked at once holds it inside. A held thread never runs again, so each case has its own, and
// the scenario runs in a process of its own.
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

// What is not as it should be, as one bit each: the scenario runs in a process of its own (a held
// thread never runs again, and the hold's mark is the process's), which exits with the bits.
enum HoldFault : int {
    kHeldInsideTheStretch = 1 << 0,
    kNotHeldAtItsEnd = 1 << 1,
    kStretchNotDone = 1 << 2,
    kRanPastItsEnd = 1 << 3,
    kLockKept = 1 << 4,
    kNotHeldAtOnce = 1 << 5,
    kWentOnAfterTheHoldAtOnce = 1 << 6,
    kNoThread = 1 << 7,
};

int run_holds() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_polite;
    sigaction(kPoliteSignal, &action, nullptr);
    action.sa_handler = on_at_once;
    sigaction(kAtOnceSignal, &action, nullptr);
    int faults = 0;

    // Asked politely inside: the stretch's work is all done, its lock given back, then the hold.
    static Stretch polite;
    pthread_t first;
    if (pthread_create(&first, nullptr, run_stretch, &polite) != 0) return kNoThread;
    if (!wait_until([&] { return polite.inside.load(); })) return kNoThread;
    pthread_kill(first, kPoliteSignal);
    usleep(20000);
    if (thread_hold_taken()) faults |= kHeldInsideTheStretch;
    polite.go_on.store(true);
    if (!wait_until([] { return thread_hold_taken(); })) faults |= kNotHeldAtItsEnd;
    if (!polite.inner_done.load() || !polite.outer_done.load() || thread_held_inside_hold_off())
        faults |= kStretchNotDone;
    usleep(20000);
    if (polite.after.load()) faults |= kRanPastItsEnd;
    if (!polite.lock.try_lock()) faults |= kLockKept;
    else polite.lock.unlock();

    // Asked at once: held where it is, inside the stretch, with the lock.
    static Stretch at_once;
    pthread_t second;
    if (pthread_create(&second, nullptr, run_stretch, &at_once) != 0) return faults | kNoThread;
    if (!wait_until([&] { return at_once.inside.load(); })) return faults | kNoThread;
    pthread_kill(second, kAtOnceSignal);
    if (!wait_until([] { return thread_held_inside_hold_off(); })) faults |= kNotHeldAtOnce;
    at_once.go_on.store(true);
    usleep(20000);
    if (at_once.inner_done.load() || at_once.lock.try_lock()) faults |= kWentOnAfterTheHoldAtOnce;
    return faults;
}

TEST(ThreadHoldDeathTest, AHoldInsideAHoldOffWaitsForTheOutermostEndAndOneAtOnceDoesNot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(run_holds()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
