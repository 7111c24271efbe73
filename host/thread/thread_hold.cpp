/*
 * Parks a thread from its own signal handler, at once or when its outermost HoldOff ends, and
 * tells other threads so through two atomics.
 */
#include "host/thread/thread_hold.h"

#include <unistd.h>

namespace thread_hold {
[[gnu::tls_model("initial-exec")]] constinit thread_local int t_depth = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local bool t_asked = false;
}  // namespace thread_hold

namespace {
std::atomic<bool> g_held{false};
std::atomic<bool> g_held_inside{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

[[noreturn]] void thread_hold::hold_here() {
    g_held.store(true);
    // pause() returns whenever a signal handler has run, so the loop keeps the thread here.
    for (;;) pause();
}

void hold_thread_on_signal(bool at_once) {
    if (thread_hold::t_depth > 0 && !at_once) {
        thread_hold::t_asked = true;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return;
    }
    // Stored before g_held, so whoever sees g_held set also sees this.
    if (thread_hold::t_depth > 0) g_held_inside.store(true);
    thread_hold::hold_here();
}

bool thread_hold_taken() { return g_held.load(); }

bool thread_held_inside_hold_off() { return g_held_inside.load(); }
