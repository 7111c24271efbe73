#pragma once
// The hold of a thread where it is, by another. The stop watchdog's take-over holds the frame
// loop's thread (a signal whose handler never returns) and then saves the journal and the queued
// writes, and stops the services, from its own thread. A thread held in the middle of changing
// what those steps read, or holding a lock they take, would leave them a half-made queue or a
// lock that never comes free. So such a stretch runs inside a `HoldOff`: a hold that comes while
// one is open waits until the outermost one ends, and the thread is held there. A stretch inside
// one is short and never runs script code (a finaliser that never returns could not be waited
// for); the C library's allocator and the engine heap's locks, the interned names', the
// framework's pool and symbols', the input devices' and the file layer's locks, the user file
// store's and the file service's queues, the journal's records and the web clients' queues are
// kept so.
//
// The count and the mark are the thread's own and are read by its own signal handler only, so
// they need no atomic operation: a compiler fence keeps their order against the handler.
#include <atomic>
#include <mutex>

namespace thread_hold {
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int t_depth;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local bool t_asked;
// Holds the calling thread for good (it never returns), once saying so to the holder.
[[noreturn]] void hold_here();
}  // namespace thread_hold

class HoldOff {
public:
    HoldOff() {
        ++thread_hold::t_depth;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~HoldOff() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (--thread_hold::t_depth == 0) {
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (thread_hold::t_asked) thread_hold::hold_here();
        }
    }
    HoldOff(const HoldOff&) = delete;
    HoldOff& operator=(const HoldOff&) = delete;
};

// A lock taken inside a HoldOff: the thread is held, if at all, once the lock is given back.
template <class Mutex>
class HeldOffLock {
public:
    explicit HeldOffLock(Mutex& lock) : guard_(lock) {}

private:
    HoldOff off_;  // made first, so it ends after the guard
    std::lock_guard<Mutex> guard_;
};

// What the handler of the signal that asks for the hold calls, on the thread to be held: holds it
// at once, or, inside a HoldOff, marks the hold asked for and returns (the outermost HoldOff's end
// holds it). `at_once` holds it even inside one (the holder has waited for its end long enough).
void hold_thread_on_signal(bool at_once);
// True once a thread has been held (its hold_here has begun).
bool thread_hold_taken();
// True when the held thread was held inside a HoldOff (the holder asked for it at once).
bool thread_held_inside_hold_off();
