#pragma once
// Threads, sleeps, events, locks and the high-resolution performance counter.
// Threads are created suspended and begin running on resume(), as the engine's worker objects
// expect. Stack sizes are recorded as the caller asked for them; the size actually given to the
// thread is at least the configurable floor, because the C library and sanitizers need more
// than the budgets the engine was designed around.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host {

using ThreadEntry = void (*)(void* arg);

class Thread;

// A new, suspended thread that will run entry(arg) once resumed; null when the operating system
// refuses. `name` (may be null) is given to the thread for debuggers (cut to 15 characters).
Thread* thread_create(ThreadEntry entry, void* arg, size_t requested_stack_bytes, const char* name);
// Writes "engine: the <name> thread ran out of memory: it ends" to stderr, needing no memory: what
// a thread whose body met std::bad_alloc outside any request of its own reports before it ends.
void report_thread_out_of_memory(const char* name);
// Lets a suspended thread run. Resuming twice has no further effect.
void thread_resume(Thread* thread);
// Waits without limit until the thread has returned. A thread never resumed is resumed first.
void thread_join(Thread* thread);
// Waits at most timeout_ms; true when the thread has returned.
bool thread_join_for(Thread* thread, uint32_t timeout_ms);
// Releases the handle. A thread still running is joined first.
void thread_close(Thread* thread);
size_t thread_requested_stack(const Thread* thread);
size_t thread_actual_stack(const Thread* thread);
uint64_t thread_id(const Thread* thread);
uint64_t current_thread_id();

// The smallest stack given to any thread (default 256 KiB; 4 MiB in the sanitizer builds).
void set_thread_stack_floor(size_t bytes);
size_t thread_stack_floor();

// Sleeps the calling thread; 0 only yields the processor.
void sleep_ms(uint32_t ms);

// Sets the calling thread's priority on the platform's scale (-2 lowest normal .. 2 highest).
// Lowering always works; raising may be refused (false).
bool set_current_thread_priority(int32_t level);

// The processors this process may run on (at least 1).
uint32_t processor_count();

// The processor's hint that the caller is in a busy wait.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
// Step `spins` of a busy wait: a pause, and every `yield_every`-th step the rest of the time
// slice, so that a spinning thread on a crowded machine lets the thread it waits for run.
inline void spin_step(uint32_t spins, uint32_t yield_every) {
    if (spins != 0 && spins % yield_every == 0)
        sleep_ms(0);
    else
        cpu_relax();
}

// An auto-reset event: signal() wakes one waiter, or the next wait when nobody waits.
class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initially_signalled = false);
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;
    void signal();
    // kWaitForever waits without limit; true when signalled (the signal is consumed).
    bool wait(uint32_t timeout_ms);
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

private:
    struct Impl;
    Impl* impl_;
};

// Plain and recursive locks.
class Lock {
public:
    explicit Lock(bool recursive = false);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    alignas(8) unsigned char storage_[48];
};

// A lock over a few pointer moves: one atomic exchange takes it and a plain store lets it go,
// where a mutex costs more than such work. A waiter spins by spin_step, pausing and now and then
// yielding, so a holder that is descheduled or holds it longer does not keep the others busy. Not
// recursive.
class SpinLock {
public:
    void lock() {
        while (locked_.exchange(true, std::memory_order_acquire)) wait_unlocked();
    }
    // One attempt, without writing the lock's line while another thread holds it.
    bool try_lock() {
        return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    void wait_unlocked();
    std::atomic<bool> locked_{false};
};

template <typename L = Lock>
class ScopedLock {
public:
    explicit ScopedLock(L& lock) : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    L& lock_;
};

// The performance counter: ticks of a fixed frequency from CLOCK_MONOTONIC, or from the virtual
// clock of the test control face when one is installed.
constexpr int64_t kPerfFrequency = 10000000;  // 100 ns ticks
int64_t perf_counter();
inline int64_t perf_frequency() { return kPerfFrequency; }

}  // namespace host
