#include "platform/files/worker_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "host/thread/thread.h"

uint32_t g_worker_thread_stack_bytes = 64 * 1024;
uint64_t g_worker_thread_setting = 0;

namespace {

struct FinishSignal {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
};

// Never destroyed: a worker may still end while the process runs its exit handlers.
FinishSignal& finish_signal() {
    static FinishSignal* signal = new FinishSignal;
    return *signal;
}

}  // namespace

uint64_t worker_finish_count() {
    FinishSignal& s = finish_signal();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.count;
}

void wait_for_worker_finish(uint64_t seen, uint32_t ms) {
    FinishSignal& s = finish_signal();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s.count != seen; });
}

void WorkerThread::run(void* self) {
    WorkerThread* t = static_cast<WorkerThread*>(self);
    // The entry's own requests fail themselves on std::bad_alloc; one met elsewhere ends the
    // entry with a report, and the thread still reads as finished to its owner.
    try {
        t->start_.entry(t->start_.owner);
    } catch (const std::bad_alloc&) {
        host::report_thread_out_of_memory(t->name_);
    }
    FinishSignal& s = finish_signal();
    {
        // The state is set under the lock, so a waiter that saw the old count cannot miss it.
        std::lock_guard<std::mutex> lock(s.mutex);
        t->start_.state.store(2, std::memory_order_release);
        s.count += 1;
    }
    s.changed.notify_all();
}

WorkerThread* WorkerThread::start(void (*entry)(void*), void* owner, const char* name, uint32_t stack_bytes,
                                  uint32_t config) {
    WorkerThread* t = new (std::nothrow) WorkerThread;
    if (!t) return nullptr;
    t->start_.state.store(1, std::memory_order_relaxed);
    t->start_.entry = entry;
    t->start_.owner = owner;
    t->start_.name = name;
    t->name_ = name;
    t->setting_ = g_worker_thread_setting;
    t->stack_bytes_ = stack_bytes;
    t->config_ = config;
    t->handle_ = host::thread_create(&WorkerThread::run, t, stack_bytes, name);
    if (!t->handle_) {
        delete t;
        return nullptr;
    }
    host::thread_resume(t->handle_);
    t->id_ = host::thread_id(t->handle_);
    return t;
}

void WorkerThread::join_and_delete(WorkerThread* t) {
    if (!t) return;
    if (t->handle_) {
        host::thread_close(t->handle_);
        t->handle_ = nullptr;
        t->id_ = 0;
    }
    delete t;
}
