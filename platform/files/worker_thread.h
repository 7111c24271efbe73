#pragma once
// A worker thread object: created suspended, then resumed; its start block reports 2 once the
// entry function has returned.
#include <atomic>
#include <cstdint>

namespace host {
class Thread;
}

// Stack asked for by the user file jobs, the file service and the input poller (64 KiB by
// default; the host applies its own floor on top).
extern uint32_t g_worker_thread_stack_bytes;
// Process-wide value copied into every worker thread object.
extern uint64_t g_worker_thread_setting;

struct WorkerThreadStart {
    std::atomic<int32_t> state;  // 1 from creation, 2 once the entry function has returned
    void (*entry)(void* owner);
    void* owner;
    const char* name;
};

// Counts the worker entry functions that have returned, process-wide. A caller that pumps jobs
// reads it before a pass and then waits with wait_for_worker_finish, so it wakes as soon as a
// worker it is waiting for ends rather than after a whole sleep.
uint64_t worker_finish_count();
// Returns once worker_finish_count() differs from `seen`, or after about `ms` milliseconds.
void wait_for_worker_finish(uint64_t seen, uint32_t ms);

class WorkerThread {
public:
    // Creates the thread suspended and resumes it; null when no thread can be had.
    static WorkerThread* start(void (*entry)(void*), void* owner, const char* name,
                               uint32_t stack_bytes = g_worker_thread_stack_bytes, uint32_t config = 6);
    // Waits for the thread without time limit, then frees it. Null is ignored.
    static void join_and_delete(WorkerThread* thread);

    int32_t state() const { return start_.state.load(std::memory_order_acquire); }
    bool finished() const { return state() == 2; }
    uint32_t stack_bytes() const { return stack_bytes_; }
    const char* name() const { return name_; }

private:
    WorkerThread() = default;
    static void run(void* self);

    WorkerThreadStart start_{};
    const char* name_ = nullptr;
    uint64_t setting_ = 0;
    host::Thread* handle_ = nullptr;
    uint64_t id_ = 0;
    uint32_t stack_bytes_ = 0;
    uint32_t config_ = 0;
};
