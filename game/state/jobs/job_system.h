#pragma once
// The engine job system: a group of worker threads, each with a 32-bit busy word that dispatchers
// claim, record arrays allocated through the system, and submissions that callers wait on.
//
// Protocol of one dispatch (script thread): claim a worker (busy 0 -> 1), hand it a record array
// (set_worker_jobs), wake it (wake_workers, bit slot), submit, and later wait and release the
// handle. Slots are numbered from 1: the worker with busy word i is slot i + 1, wake bit 1 << (i + 1).
// The worker returns its busy word to 0 after the array has run and before the submission counts
// as done, so a wait that returns leaves the worker free. Every job of a submission happens before
// the return of wait (release by the workers, acquire by the waiter); everything written before
// submit is visible to the kernels.
//
// Idle workers help: when the first jobs of an array show that the rest will take a while, its
// worker asks the idle ones to join, so the jobs of one array may run on several workers at once
// and kernels write only the outputs of their own record. A wait never takes a submission back
// from its worker: the jobs of a submission run on the workers alone.
//
// Jobs run in chunks of consecutive records, each chunk inside a KernelChunkScope
// (script/binding/kernel_chunk.h): what kernels leave to the chunk's end is done before the
// submission counts as done.
#include <atomic>
#include <cstdint>

#include "game/state/jobs/job_record.h"
#include "script/binding/fatal_error.h"

struct JobWorker;
struct JobWaitHandle;

// {a static record of the dispatching module, 0}; the job system keeps the record's address.
struct JobCompletion {
    const void* tag;
    uint64_t zero;
};

struct WorkerGroup {
    static constexpr int32_t kMaxWorkers = 31;

    struct alignas(64) BusyWord {
        std::atomic<int32_t> value;  // 0 free, 1 busy
    };

    int32_t worker_count;
    BusyWord busy[kMaxWorkers];
    JobWorker* workers[kMaxWorkers];
};

class JobSystem {
public:
    WorkerGroup* group;  // the first word of the job system

    // A job system with `workers` threads (1 to 31; other values are clamped). Its threads start
    // with start_workers, or else with the first work handed over. std::bad_alloc when the heap
    // refuses its blocks (nothing is left made).
    static JobSystem* create(int32_t workers);
    // Starts the worker threads now; false when one cannot be started (those started stay, and
    // the next call or hand-over tries the rest). Work handed over while a thread is missing is
    // refused with std::bad_alloc before anything of it is taken.
    bool start_workers();
    // Stops and joins the workers. Submissions still running are waited for first.
    static void destroy(JobSystem* system);

    // An array of at least max(count, capacity) records whose input and output counts and argument
    // flags are 0; the array's count is `count`. Null when the heap refuses.
    JobRecord* allocate_jobs(int32_t count, int32_t capacity);
    // The array (the same one when it has room) holding at least count records, counts and flags 0.
    JobRecord* resize_jobs(JobRecord* array, int32_t count);
    // Frees an array; null is ignored. Freeing an array that a submission still runs is fatal.
    void free_jobs(JobRecord* array);
    static int32_t job_count(const JobRecord* array);

    // The first free worker (its busy word set to 1 by compare-exchange) as a slot from 1. When
    // every worker is busy it waits for one that runs a submission to come free; 0 when every
    // worker is claimed and not yet handed a submission (a script's job tickets hold them), since
    // then no wait would end. The claim lasts until submit or unclaim_worker.
    static int32_t claim_worker(WorkerGroup* group);
    // A claimed worker that was handed nothing is free again.
    static void unclaim_worker(WorkerGroup* group, int32_t slot);
    // Runs every job of the array on the calling thread: what a dispatch does when no worker can
    // be had (counted with the jobs run elsewhere).
    void run_here(JobRecord* array);
    // Runs the array to its end: submitted on a free worker and waited for, or, when no worker
    // can be had, run on the calling thread.
    void run_to_end(JobRecord* array, const JobCompletion& completion);
    static void set_worker_jobs(WorkerGroup* group, JobRecord* array, int32_t slot);
    static void wake_workers(WorkerGroup* group, uint32_t mask);
    // Starts the slot's array; never null. Fatal when the slot is not a worker or holds no array.
    static JobWaitHandle* submit(WorkerGroup* group, int32_t slot, const JobCompletion& completion);
    // The common one-worker dispatch: claims a worker (fatal when none can be had: callers a
    // script reaches use run_to_end), gives it the array, wakes it and starts the submission.
    static JobWaitHandle* submit_on_free_worker(WorkerGroup* group, JobRecord* array, const JobCompletion& completion) {
        const int32_t slot = claim_worker(group);
        if (slot == 0) fatal_error("job system: no free worker");
        set_worker_jobs(group, array, slot);
        wake_workers(group, 1u << slot);
        return submit(group, slot, completion);
    }
    // Returns once every job of the submission has run (spinning first, then sleeping).
    void wait(JobWaitHandle* handle);
    bool is_done(const JobWaitHandle* handle) const;
    // Gives the handle back. A submission still running is waited for first, so nothing it uses
    // is freed under it.
    void release_wait(JobWaitHandle* handle);

    // Single jobs. A free record whose counts and flags are 0 and whose completion word (the
    // record's system word) is 0; std::bad_alloc when the heap refuses.
    JobRecord* allocate_job();
    // Hands a filled record to the workers. It goes to the queue of its home worker: the one
    // whose queue took the last job writing the same first output block (a new block takes the
    // next worker in turn), so that the block's lines are still in that worker's cache. The home
    // worker takes its own jobs first; an idle worker whose own queue is empty takes any other's.
    // The completion word is 0 until the job has run and non-zero after (release order, so that
    // a reader who sees it non-zero sees the job's outputs).
    void submit_job(JobRecord* record);
    // Returns once the record's job has run; at once for a record that was never submitted.
    void wait_job(JobRecord* record);
    static bool job_done(const JobRecord* record);
    // Gives the record back for reuse; a job still queued or running is waited for first. Records
    // not given back are freed with the system.
    void release_job(JobRecord* record);

    // Array allocations made so far (allocate_jobs and growing resizes).
    int64_t allocations() const { return allocation_count.load(std::memory_order_relaxed); }

    // Returns once every submission and single job handed over before the call has run, without
    // taking any back from its worker (a frame's barrier: the workers run what they were given).
    void wait_idle();

    // What has run so far: submissions and single jobs handed over, and jobs run by the workers
    // and by other threads (waiters that took a submission back, the stop).
    struct Stats {
        int64_t submissions;
        int64_t jobs_on_workers;
        int64_t jobs_elsewhere;
    };
    Stats stats() const;

    std::atomic<int64_t> allocation_count;
};

// One worker per spare processor: at least one, at most 31.
int32_t default_job_worker_count();

// The engine-wide job system: the one the program started at boot (engine_set_job_system), or, in
// a program that starts none, one started on first use with default_job_worker_count() workers
// and stopped at exit.
JobSystem* engine_job_system();
// Installs the program's job system (null: none, the first-use one again).
void engine_set_job_system(JobSystem* system);
