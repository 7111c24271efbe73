#include "host/thread/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "host/thread/thread_hooks.h"

namespace host {

namespace thread_hooks {
std::atomic<bool> g_virtual_clock{false};
std::atomic<int64_t> g_virtual_ticks{0};
std::atomic<int64_t> g_threads_created{0};
}  // namespace thread_hooks

namespace {
#if defined(ENGINE_SANITIZER_BUILD)
// Instrumented code keeps its locals apart with guard zones and calls into the checker's runtime:
// frames grow several times over.
constexpr size_t kDefaultStackFloor = 4 * 1024 * 1024;
#else
constexpr size_t kDefaultStackFloor = 256 * 1024;
#endif
std::atomic<size_t> g_stack_floor{kDefaultStackFloor};
}

class Thread {
public:
    pthread_t handle{};
    ThreadEntry entry = nullptr;
    void* arg = nullptr;
    size_t requested = 0;
    size_t actual = 0;
    std::mutex mutex;
    std::condition_variable cv;
    bool resumed = false;
    bool finished = false;
    bool joined = false;
    std::atomic<uint64_t> id{0};
    char name[16] = {};
};

void report_thread_out_of_memory(const char* name) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "engine: the %s thread ran out of memory: it ends\n",
                                name && name[0] ? name : "unnamed");
    if (n > 0) {
        const ssize_t written = ::write(2, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
        (void)written;
    }
}

static void* thread_main(void* p) {
    Thread* t = static_cast<Thread*>(p);
    t->id.store(current_thread_id(), std::memory_order_release);
    {
        std::unique_lock<std::mutex> lock(t->mutex);
        t->cv.wait(lock, [t] { return t->resumed; });
    }
    // A thread body whose allocation the process cannot have (an address space a script holds)
    // ends its thread with a report rather than the process with std::terminate: the bodies fail
    // the request in hand themselves, and this is what is left for any other place. The report
    // is written from the stack, as no memory may be had for it.
    try {
        t->entry(t->arg);
    } catch (const std::bad_alloc&) {
        report_thread_out_of_memory(t->name);
    }
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->finished = true;
    }
    t->cv.notify_all();
    return nullptr;
}

Thread* thread_create(ThreadEntry entry, void* arg, size_t requested_stack_bytes, const char* name) {
    Thread* t = new (std::nothrow) Thread;
    if (!t) return nullptr;
    t->entry = entry;
    t->arg = arg;
    t->requested = requested_stack_bytes;
    size_t floor = g_stack_floor.load(std::memory_order_relaxed);
    size_t actual = requested_stack_bytes < floor ? floor : requested_stack_bytes;
    if (actual < static_cast<size_t>(PTHREAD_STACK_MIN)) actual = PTHREAD_STACK_MIN;
    t->actual = actual;
    if (name) std::strncpy(t->name, name, sizeof t->name - 1);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, actual);
    int rc = pthread_create(&t->handle, &attr, thread_main, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete t;
        return nullptr;
    }
    if (t->name[0]) pthread_setname_np(t->handle, t->name);
    thread_hooks::g_threads_created.fetch_add(1, std::memory_order_relaxed);
    return t;
}

void thread_resume(Thread* t) {
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->resumed = true;
    }
    t->cv.notify_all();
}

void thread_join(Thread* t) {
    if (t->joined) return;
    thread_resume(t);
    pthread_join(t->handle, nullptr);
    t->joined = true;
}

bool thread_join_for(Thread* t, uint32_t timeout_ms) {
    if (t->joined) return true;
    thread_resume(t);
    {
        std::unique_lock<std::mutex> lock(t->mutex);
        if (!t->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [t] { return t->finished; })) return false;
    }
    thread_join(t);
    return true;
}

void thread_close(Thread* t) {
    if (!t) return;
    thread_join(t);
    delete t;
}

size_t thread_requested_stack(const Thread* t) { return t->requested; }
size_t thread_actual_stack(const Thread* t) { return t->actual; }
uint64_t thread_id(const Thread* t) { return t->id.load(std::memory_order_acquire); }
uint64_t current_thread_id() { return static_cast<uint64_t>(pthread_self()); }

void set_thread_stack_floor(size_t bytes) { g_stack_floor.store(bytes, std::memory_order_relaxed); }
size_t thread_stack_floor() { return g_stack_floor.load(std::memory_order_relaxed); }

void sleep_ms(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

uint32_t processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<uint32_t>(n);
    }
    return 1;
}

struct AutoResetEvent::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
};

AutoResetEvent::AutoResetEvent(bool initially_signalled) : impl_(new Impl) { impl_->signalled = initially_signalled; }
AutoResetEvent::~AutoResetEvent() { delete impl_; }

void AutoResetEvent::signal() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->signalled = true;
    }
    impl_->cv.notify_one();
}

bool AutoResetEvent::wait(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    auto ready = [this] { return impl_->signalled; };
    if (timeout_ms == kWaitForever) {
        impl_->cv.wait(lock, ready);
    } else if (!impl_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return false;
    }
    impl_->signalled = false;
    return true;
}

static_assert(sizeof(pthread_mutex_t) <= 48);

Lock::Lock(bool recursive) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(storage_), &attr);
    pthread_mutexattr_destroy(&attr);
}
Lock::~Lock() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void Lock::lock() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }
bool Lock::try_lock() { return pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(storage_)) == 0; }
void Lock::unlock() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

// A spin lock's waiter yields every this many steps of its wait.
constexpr uint32_t kSpinLockYieldEvery = 64;

void SpinLock::wait_unlocked() {
    for (uint32_t spins = 1; locked_.load(std::memory_order_relaxed); ++spins) spin_step(spins, kSpinLockYieldEvery);
}

int64_t perf_counter() {
    if (thread_hooks::g_virtual_clock.load(std::memory_order_acquire))
        return thread_hooks::g_virtual_ticks.load(std::memory_order_acquire);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kPerfFrequency + ts.tv_nsec / (1000000000 / kPerfFrequency);
}

}  // namespace host

namespace host {

bool set_current_thread_priority(int32_t level) {
    // Each level is five steps of the thread's nice value; -2 gives 10.
    const int nice_value = -5 * level;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice_value) == 0;
}

}  // namespace host
