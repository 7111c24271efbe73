#include "game/state/jobs/job_system.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "game/state/jobs/cache_prefetch.h"
#include "host/thread/thread.h"
#include "script/binding/engine_services.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kernel_chunk.h"

namespace {

// One step of a spin: a pause, and, once the spin has gone on for a while, now and then the rest
// of the time slice, so that a spinning thread on a crowded machine lets the thread it waits for
// run. The first spins (several microseconds) only pause: a frame's dispatches take a few
// microseconds, while a yield costs a system call and may hand the processor to another thread for
// a whole slice.
constexpr uint32_t kSpinsBeforeYield = 256;
inline void spin_pause(uint32_t spins) { host::spin_step(spins, kSpinsBeforeYield); }

// A thread waiting for a submission spins with pauses only at first, so that it sees the end of a
// short list at once; after that it offers its processor every few pauses. The workers it waits
// for may need that processor (a group with as many workers as the processors the program may
// use, and the waiting thread besides), and until they get it the waiter only holds them up;
// with a processor to spare, the offer returns at once.
constexpr auto kWaiterSpinBeforeYield = std::chrono::microseconds(20);

// How long a worker or a waiter spins before it sleeps: a frame's dispatches follow each other
// closely, and waking a sleeping thread costs far more than a short kernel list.
constexpr auto kSpinTime = std::chrono::microseconds(1000);
constexpr size_t kWorkerStack = 256 * 1024;
// The estimated rest of a submission above which its owner asks idle workers to help.
constexpr auto kHelpWorth = std::chrono::microseconds(40);

// The ring of submitted single jobs: many threads push, idle workers pop, each with one
// compare-exchange on its own end's counter, so that workers taking jobs do not hold up the
// thread that submits them. A cell's sequence number tells whose turn it is: pos when free for
// the push of turn pos, pos + 1 once filled for the pop of that turn.
class SingleJobRing {
public:
    static constexpr uint64_t kSize = 256;

    SingleJobRing() {
        for (uint64_t i = 0; i < kSize; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
    }
    // False when the ring is full.
    bool push(JobRecord* record) {
        uint64_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& c = cells_[pos & (kSize - 1)];
            const int64_t dif = int64_t(c.seq.load(std::memory_order_acquire) - pos);
            if (dif == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    c.record = record;
                    c.seq.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (dif < 0) {
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }
    // Null when the ring is empty.
    JobRecord* pop() {
        uint64_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& c = cells_[pos & (kSize - 1)];
            const int64_t dif = int64_t(c.seq.load(std::memory_order_acquire) - (pos + 1));
            if (dif == 0) {
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    JobRecord* r = c.record;
                    c.seq.store(pos + kSize, std::memory_order_release);
                    return r;
                }
            } else if (dif < 0) {
                return nullptr;
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
    }
    // Whether a pop may find a job; reads only, so polling workers leave the lines shared.
    bool maybe_filled() const {
        const uint64_t pos = head_.load(std::memory_order_acquire);
        return cells_[pos & (kSize - 1)].seq.load(std::memory_order_acquire) == pos + 1;
    }
    // The check of a worker about to sleep: a push it must not miss has moved the tail (a stale
    // head only makes it stay awake).
    bool has_pushes_left() const {
        const uint64_t tail = tail_.load(std::memory_order_seq_cst);
        return tail != head_.load(std::memory_order_seq_cst);
    }

private:
    struct alignas(64) Cell {
        std::atomic<uint64_t> seq;
        JobRecord* record = nullptr;
    };
    Cell cells_[kSize];
    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<uint64_t> head_{0};
};

// The header in front of every record array. The array runs while fewer submissions of it have
// finished than were started; the two counts lie on lines of their own, so that the submitting
// thread and the finishing worker each write only their own line and neither waits for the
// other's cache.
struct alignas(64) JobArrayHeader {
    int32_t count;
    int32_t capacity;
    std::atomic<uint32_t> submitted;
    alignas(64) std::atomic<uint32_t> finished;

    bool running() const {
        const uint32_t done = finished.load(std::memory_order_acquire);
        return submitted.load(std::memory_order_acquire) != done;
    }
};
static_assert(sizeof(JobArrayHeader) == 128);

// Records begin 16 bytes past a line (still 16-byte aligned). A kernel call reads a record's
// context, its first input references and its first output references. With records on line
// boundaries, a kernel of five inputs and two outputs reads five lines of each record (the fifth
// input and the first output each straddle two); 16 bytes on, the same reads take four: the
// context's line, two lines of inputs and one line that holds the first three outputs whole.
constexpr size_t kRecordsOffset = sizeof(JobArrayHeader) + 16;
constexpr size_t line_of(size_t record_byte) { return (kRecordsOffset + record_byte) / 64; }
static_assert(sizeof(JobRecord) % 64 == 0 && kRecordsOffset % 16 == 0);
static_assert(line_of(offsetof(JobRecord, context)) == line_of(offsetof(JobRecord, context) + sizeof(EntityContext) - 1) &&
              line_of(offsetof(JobRecord, inputs)) == line_of(offsetof(JobRecord, context)) + 1 &&
              line_of(offsetof(JobRecord, inputs) + 5 * sizeof(ComponentRef) - 1) == line_of(offsetof(JobRecord, inputs)) + 1 &&
              line_of(offsetof(JobRecord, outputs)) == line_of(offsetof(JobRecord, outputs) + 3 * sizeof(ComponentRef) - 1));

JobArrayHeader* header_of(const JobRecord* array) {
    return reinterpret_cast<JobArrayHeader*>(reinterpret_cast<uint8_t*>(const_cast<JobRecord*>(array)) - kRecordsOffset);
}

// Objects of the job system live on the engine heap. A block the heap refuses is std::bad_alloc:
// the engine's start of the job system reports it as a start out of memory, and a submission's
// handle a script's call asked for is that call's "not enough memory".
template <class T>
T* heap_new() {
    void* block = engine_heap().allocate(sizeof(T), alignof(T));
    if (!block) throw std::bad_alloc();
    return new (block) T();
}
template <class T>
void heap_delete(T* object) {
    object->~T();
    engine_heap().free(object);
}

void clear_counts(JobRecord* records, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        records[i].has_argument = 0;
        records[i].input_count = 0;
        records[i].output_count = 0;
    }
}

}  // namespace

// A submission's state in four lines: what submit writes and helpers read, the cursor they take
// jobs from (an owner that runs alone touches neither: it runs from the copy in its own line),
// the finisher's word that the waiter polls, and the waiter's own. So a dispatch that no helper
// joins moves only the finish word's line from the worker to the waiter.
//
// The finisher's word counts up by one per submission, to `finish_seq` once done; the finisher
// stores it once, so that the line moves to the spinning waiter once rather than twice. Submit
// reads it to set `finish_seq` instead of writing it, so the word's line moves only from the
// finisher to the waiter. After that store the finisher still looks for a sleeping waiter and may
// signal `finished`; by then the handle may serve the next submission, whose waiter wakes once
// more than it needs to and looks at its word again (handles are pooled and freed only with the
// system, after its workers have been joined).
//
// The claim cursor and the count of what is left lie on a line of their own: every chunk a helper
// takes writes the cursor, and on the line of the submission's fixed fields that write would take
// those fields away from every other participant each time.
struct JobWaitHandle {
    JobRecord* jobs = nullptr;
    int32_t count = 0;
    int32_t chunk = 1;  // jobs taken at once
    const void* tag = nullptr;
    JobWorker* owner = nullptr;  // the worker the submission was handed to
    alignas(64) std::atomic<int32_t> next{0};  // the next job to take
    std::atomic<int32_t> remaining{0};         // jobs not yet run plus participants still inside
    alignas(64) std::atomic<uint32_t> finish_word{0};
    std::atomic<int32_t> waiter_asleep{0};  // the waiter may be blocked on `finished`
    alignas(64) uint32_t finish_seq = 0;    // the finisher's word once this submission is done
    JobWaitHandle* free_next = nullptr;
    host::AutoResetEvent finished;
};

struct JobWorker {
    JobSystem* system = nullptr;
    int32_t index = 0;
    host::Thread* thread = nullptr;
    host::AutoResetEvent wake;
    // The dispatcher's line: what it writes to hand over a submission and reads to wake the
    // worker. The worker only reads it (a submission is new while `posted` differs from the
    // worker's `taken`), so the dispatcher finds the line still in its cache at the next dispatch.
    // The submission's records, count and chunk are copied here, so that the worker starts on
    // them without a second line.
    struct Submitted {
        JobWaitHandle* handle;
        JobRecord* jobs;
        int32_t count;
        int32_t chunk;
    };
    alignas(64) Submitted submitted = {};
    std::atomic<uint32_t> posted{0};
    std::atomic<int32_t> asleep{0};  // the worker may be blocked on `wake`
    // Set by set_worker_jobs and read by submit on the dispatching thread, on a line the worker
    // never reads: on the submission line, that earlier store would take the line from the polling
    // worker once, and the submission's stores a second time.
    alignas(64) JobRecord* assigned = nullptr;
    // Written by this worker alone (plain stores, no locked adds), summed by stats and wait_idle.
    alignas(64) std::atomic<int64_t> jobs_run{0};
    std::atomic<int64_t> finished{0};  // submissions and single jobs it completed
    uint32_t taken = 0;                // submissions taken, by the worker (and by the stop after it)
    // Single jobs whose home this worker is: it takes them before any other, and idle workers
    // take them when their own are done.
    SingleJobRing home_jobs;
};

namespace {

// Everything of a job system besides its group; the group lies inside it.
struct JobSystemState {
    JobSystem system;
    WorkerGroup group;
    std::atomic<bool> stopping{false};
    // The worker threads start with JobSystem::start_workers (the engine's job system, at its
    // start) or else with the first work handed to the system, so a program that never dispatches
    // starts none of them.
    std::atomic<bool> started{false};
    std::mutex start_lock;
    // Submissions and single jobs handed over (written by the submitting threads) and those
    // completed off the workers; each worker counts what it completed and ran on its own line.
    // What is still open is the handed count less every completed count (wait_idle).
    alignas(64) std::atomic<int64_t> handed{0};
    alignas(64) std::atomic<int64_t> finished_elsewhere{0};
    std::atomic<int64_t> jobs_elsewhere{0};
    // Workers claimed and not yet handed a submission (bit i: the worker with busy word i): such a
    // worker comes free only when its claimer submits or gives it back, so a claim never waits
    // for it.
    std::atomic<uint32_t> claimed_idle{0};
    alignas(64) std::mutex help_lock;
    std::atomic<JobWaitHandle*> help{nullptr};  // an open submission idle workers may join
    // The handles given back, on a line of their own: idle workers poll `help` above.
    alignas(64) host::SpinLock pool_lock;
    JobWaitHandle* pool = nullptr;
    // Single jobs: the shared queue, the records given back, and the waiters' wake-up.
    // Submitted single jobs go to their home worker's ring; when it is full, to this ring; when
    // that is full too, to the list behind the lock (its own line, with the queued count of the
    // list on another).
    SingleJobRing single_ring;
    alignas(64) host::SpinLock single_lock;
    JobRecord* single_head = nullptr;
    JobRecord* single_tail = nullptr;
    alignas(64) std::atomic<int32_t> single_queued{0};
    alignas(64) JobRecord* free_records = nullptr;
    JobRecord* all_records = nullptr;  // every single-job record made, freed with the system
    std::mutex done_lock;
    std::condition_variable single_done;
    std::atomic<int32_t> single_waiters{0};  // waiters that may block on single_done
    // The home worker of a single job by the block its first output writes: a block seen before
    // goes to the worker that wrote it last time, so its lines are still in that worker's cache;
    // a new block takes the next worker in turn. Entries pack the block's address above the
    // worker index; a lost race only picks another home.
    static constexpr uint32_t kHomeSlots = 1024;
    alignas(64) std::atomic<uint32_t> next_home{0};
    std::atomic<uint64_t> homes[kHomeSlots] = {};
};

// The worker whose thread this is (null off the workers): jobs it runs count as the workers'.
thread_local JobWorker* t_worker = nullptr;

// A worker's own counters have a single writer, so a plain store of the sum is enough.
void add_own(std::atomic<int64_t>& counter, int64_t n, std::memory_order order) {
    counter.store(counter.load(std::memory_order_relaxed) + n, order);
}

void count_jobs(JobSystemState* st, int32_t n) {
    if (n <= 0) return;
    if (t_worker) add_own(t_worker->jobs_run, n, std::memory_order_relaxed);
    else st->jobs_elsewhere.fetch_add(n, std::memory_order_relaxed);
}

// One submission or single job completed (release: wait_idle that counts it sees its jobs).
void count_finished(JobSystemState* st) {
    if (t_worker) add_own(t_worker->finished, 1, std::memory_order_release);
    else st->finished_elsewhere.fetch_add(1, std::memory_order_release);
}

// The job system's own words of a single-job record: the queue link and the submitted byte lie in
// the record's reserved block, the completion word is its system word.
JobRecord*& record_next(JobRecord* r) { return *reinterpret_cast<JobRecord**>(r->reserved_a); }
uint8_t& record_submitted(JobRecord* r) { return r->reserved_a[8]; }
JobRecord*& record_all_next(JobRecord* r) { return *reinterpret_cast<JobRecord**>(r->reserved_a + 16); }
std::atomic_ref<uint64_t> completion_word(JobRecord* r) { return std::atomic_ref<uint64_t>(r->system_word); }

// A kernel whose allocation cannot be had (an arena chunk past its frame, with a script holding
// the address space) fails its own job alone, wherever it runs (a worker, or the calling thread's
// run_here): the job counts as run, its outputs left where the kernel stopped, so that the
// submission completes and its waiter returns, and the failure is reported (the first ones, then
// at each power of two). No exception leaves a worker's loop.
[[gnu::cold, gnu::noinline]] void kernel_out_of_memory(const JobRecord& r) {
    static std::atomic<int64_t> failures{0};
    const int64_t n = failures.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n <= 3 || (n & (n - 1)) == 0)
        engine_report_error("job system: a job of type %llu ran out of memory: its outputs are left where it stopped "
                            "(%lld such jobs so far)",
                            static_cast<unsigned long long>(r.context.descriptor.words[1]), static_cast<long long>(n));
}

inline void run_kernel(JobRecord& r) {
    try {
        job_type_kernel(r.context.descriptor)(0.0f, &r.context, r.inputs, nullptr, r.outputs);
    } catch (const std::bad_alloc&) {
        kernel_out_of_memory(r);
    }
}

void run_single(JobSystemState* st, JobRecord* r) {
    run_kernel(*r);
    count_jobs(st, 1);
    completion_word(r).store(1, std::memory_order_seq_cst);
    count_finished(st);
    // A waiter announces itself before it looks at the word under the lock, so either it sees the
    // word or this sees it.
    if (st->single_waiters.load(std::memory_order_seq_cst) == 0) return;
    { std::lock_guard<std::mutex> guard(st->done_lock); }
    st->single_done.notify_all();
}

// The queue's head, taken off under the held lock.
JobRecord* pop_single(JobSystemState* st) {
    JobRecord* r = st->single_head;
    if (!r) return nullptr;
    st->single_head = record_next(r);
    if (!st->single_head) st->single_tail = nullptr;
    st->single_queued.fetch_sub(1, std::memory_order_relaxed);
    return r;
}

JobRecord* take_single(JobSystemState* st) {
    if (JobRecord* r = st->single_ring.pop()) return r;
    std::lock_guard<host::SpinLock> guard(st->single_lock);
    return pop_single(st);
}

// An idle worker's attempt. The list, used only while the ring is full, goes first so that its
// jobs are not left behind the ring's; while another thread holds its lock the worker goes back
// to its idle loop rather than queueing on the lock with the other workers.
bool try_single(JobSystemState* st, JobWorker* w) {
    JobRecord* r = w->home_jobs.maybe_filled() ? w->home_jobs.pop() : nullptr;
    if (!r && st->single_queued.load(std::memory_order_acquire) != 0 && st->single_lock.try_lock()) {
        r = pop_single(st);
        st->single_lock.unlock();
    }
    if (!r && st->single_ring.maybe_filled()) r = st->single_ring.pop();
    for (int32_t k = 1; !r && k < st->group.worker_count; ++k) {
        JobWorker* other = st->group.workers[(w->index + k) % st->group.worker_count];
        if (other->home_jobs.maybe_filled()) r = other->home_jobs.pop();
    }
    if (!r) return false;
    run_single(st, r);
    return true;
}

// Whether a push to any single-job queue may not have been seen yet (the check of a worker about
// to sleep).
bool single_pushes_left(JobSystemState* st) {
    if (st->single_queued.load(std::memory_order_seq_cst) || st->single_ring.has_pushes_left()) return true;
    for (int32_t i = 0; i < st->group.worker_count; ++i)
        if (st->group.workers[i]->home_jobs.has_pushes_left()) return true;
    return false;
}

// The home ring of a single job, from the block of its first output (the record itself without one).
SingleJobRing& home_of(JobSystemState* st, const JobRecord* record) {
    const void* block = record->output_count > 0 && record->outputs[0].data ? record->outputs[0].data : record;
    const uint64_t address = reinterpret_cast<uintptr_t>(block);
    const uint32_t slot = static_cast<uint32_t>(((address >> 4) * 0x9E3779B97F4A7C15ull) >> 54) % JobSystemState::kHomeSlots;
    const uint64_t entry = st->homes[slot].load(std::memory_order_relaxed);
    const int32_t n = st->group.worker_count;
    int32_t home;
    if ((entry >> 8) == address && static_cast<int32_t>(entry & 0xFF) < n) {
        home = static_cast<int32_t>(entry & 0xFF);
    } else {
        home = static_cast<int32_t>(st->next_home.fetch_add(1, std::memory_order_relaxed) % static_cast<uint32_t>(n));
        st->homes[slot].store((address << 8) | static_cast<uint64_t>(home), std::memory_order_relaxed);
    }
    return st->group.workers[home]->home_jobs;
}

JobSystemState* state_of(WorkerGroup* group) {
    return reinterpret_cast<JobSystemState*>(reinterpret_cast<uint8_t*>(group) - offsetof(JobSystemState, group));
}
JobSystemState* state_of(JobSystem* system) { return reinterpret_cast<JobSystemState*>(system); }

// Asks for the lines of a record that its kernel reads: a record is far longer than what a
// kernel uses of it (its context, its first references and its outputs lie lines apart), so
// consecutive records are no stream the processor would fetch ahead by itself.
inline void prefetch_record(const JobRecord& r) {
    prefetch_for_read(&r.context);
    prefetch_for_read(&r.inputs[0]);
    prefetch_for_read(&r.inputs[4]);
    prefetch_for_read(&r.outputs[0]);
}

// Asks for the first lines of the blocks that a record's kernel writes, in the state that lets
// it write. At the start of a submission those lines are most often shared with the thread that
// dispatched it (which read them, or lines beside them, since the last run), and each first write
// would otherwise wait for that copy to be given up.
inline void prefetch_outputs(const JobRecord& r) {
    const int32_t n = r.output_count < 4 ? r.output_count : 4;
    for (int32_t k = 0; k < n; ++k)
        if (r.outputs[k].data) prefetch_for_write(r.outputs[k].data);
}

// Runs the chunk of jobs [first, last); returns how many ran. The next record is asked for while
// one runs, up to `ahead` (the chunk's end when the next chunk may go to another participant).
int32_t run_range(JobRecord* jobs, int32_t first, int32_t last, int32_t ahead) {
    // What the kernels leave to the chunk's end runs before the chunk counts as run.
    KernelChunkScope scope;
    for (int32_t i = first; i < last; ++i) {
        JobRecord& r = jobs[i];
        if (i + 1 < ahead) prefetch_record(jobs[i + 1]);
        run_kernel(r);
    }
    return last - first;
}

int32_t chunk_end(int32_t first, int32_t chunk, int32_t count) { return first + chunk < count ? first + chunk : count; }

// Runs every job of an array, chunk after chunk on this thread alone (an owner that nobody can
// join): the chunks keep their scopes, and the record after each is asked for while it runs.
//
// The first record runs last. Its outputs most often begin on the line that also holds the end of
// their table's header, which the dispatching thread read for the unchanged-build test since this
// worker last wrote it: run first, its kernel would wait for that line to come back before anything
// else could start, while at the end the line (asked for when the submission was taken) has long
// arrived. Jobs of one array may run in any order.
int32_t run_all(JobRecord* jobs, int32_t count, int32_t chunk) {
    JobRecord* const end = jobs + count;
    JobRecord* r = count > 1 ? jobs + 1 : jobs;  // position p runs record p + 1, the last record 0
    for (int32_t first = 0; first < count;) {
        const int32_t last = chunk_end(first, chunk, count);
        {
            KernelChunkScope scope;
            for (int32_t p = first; p < last; ++p) {
                JobRecord* const next = r + 1 < end ? r + 1 : jobs;
                if (p + 1 < count) prefetch_record(*next);
                run_kernel(*r);
                r = next;
            }
        }
        first = last;
    }
    return count;
}

// Takes and runs the next chunk of jobs among several participants; returns how many ran, or -1
// when none was left.
int32_t run_chunk(JobWaitHandle* s) {
    const int32_t first = s->next.fetch_add(s->chunk, std::memory_order_relaxed);
    if (first >= s->count) return -1;
    const int32_t last = chunk_end(first, s->chunk, s->count);
    return run_range(s->jobs, first, last, last);
}

// Runs jobs of the submission until none is left; returns how many this thread ran.
int32_t run_jobs(JobWaitHandle* s) {
    int32_t ran = 0;
    for (int32_t n; (n = run_chunk(s)) >= 0;) ran += n;
    return ran;
}

// Sleeping and waking without lost signals and without a lock on the fast path: the sleeper
// announces itself and then looks once more for work; the waker publishes the work and then looks
// for a sleeper (both sequentially consistent, so at least one of them sees the other).
void wake(JobWorker* w) {
    if (w->asleep.load(std::memory_order_seq_cst)) w->wake.signal();
}

// A participant leaves after running `ran` jobs; true for the last one out, which completes the
// submission.
bool leave(JobSystemState* st, JobWaitHandle* s, int32_t ran) {
    count_jobs(st, ran);
    return s->remaining.fetch_sub(ran + 1, std::memory_order_acq_rel) == ran + 1;
}

// The completion's first count: the array no longer runs. Made before the handle is marked done,
// since its waiter may free the array then; wait_idle's count comes after the mark (count_finished),
// so that every submission is done by the time wait_idle returns.
void count_array_finished(JobRecord* jobs) {
    header_of(jobs)->finished.fetch_add(1, std::memory_order_release);  // submissions of one array may finish at once
}

// The completion's last step. One store ends the submission (a release store: the busy word
// stored just before and the kernels' outputs are seen with it, and both lines' transfers may
// overlap); the fence then orders it before the look at the waiter's flag, which the waiter sets
// before it looks at the word, so that one of the two sees the other.
void mark_done(JobWaitHandle* s) {
    // Only the finisher writes the word, so it holds the previous submission's final value.
    const uint32_t word = s->finish_word.load(std::memory_order_relaxed);
    s->finish_word.store(word + 1, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (s->waiter_asleep.load(std::memory_order_relaxed)) s->finished.signal();
}

bool try_help(JobSystemState* st) {
    if (!st->help.load(std::memory_order_acquire)) return false;
    JobWaitHandle* s = nullptr;
    {
        std::lock_guard<std::mutex> guard(st->help_lock);
        s = st->help.load(std::memory_order_relaxed);
        if (!s || s->next.load(std::memory_order_relaxed) >= s->count) return false;
        s->remaining.fetch_add(1, std::memory_order_relaxed);  // a live owner token keeps s alive
    }
    if (leave(st, s, run_jobs(s))) {
        count_array_finished(s->jobs);
        mark_done(s);
        count_finished(st);
    }
    return true;
}

// Asks idle workers to help with the rest of the submission.
void open_for_help(JobSystemState* st, JobWorker* w, JobWaitHandle* s) {
    {
        std::lock_guard<std::mutex> guard(st->help_lock);
        st->help.store(s, std::memory_order_seq_cst);
    }
    for (int32_t i = 0; i < st->group.worker_count; ++i)
        if (i != w->index && st->group.busy[i].value.load(std::memory_order_relaxed) == 0) wake(st->group.workers[i]);
}

void run_owned(JobSystemState* st, JobWorker* w, const JobWorker::Submitted& sub) {
    // Idle workers are asked to help once the jobs run so far say that the rest is worth it:
    // waking a worker costs more than a short list. The estimate is taken after every chunk until
    // then, since the first jobs of a list may be cheap ones (entities with nothing to do).
    //
    // Until it asks, the owner is the submission's only participant (idle workers join only a
    // submission its owner opened for help): it runs from the copy of the submission in its own
    // line and counts chunks in a local, without reading or writing the handle, and a locked add
    // per chunk does not wait each time for the kernels' stores to drain. Opening for help
    // publishes the next job in the handle.
    JobWaitHandle* s = sub.handle;
    if (sub.count > 0) prefetch_outputs(sub.jobs[0]);
    const bool may_ask = st->group.worker_count > 1;
    const auto start = may_ask ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    bool alone = true;
    int32_t next = 0;
    int32_t ran = 0;
    // In a group of one, nobody can be asked: the owner runs the whole array without estimates.
    if (!may_ask) ran = run_all(sub.jobs, sub.count, sub.chunk), next = sub.count;
    for (;;) {
        int32_t n;
        if (alone) {
            if (next >= sub.count) break;
            const int32_t last = chunk_end(next, sub.chunk, sub.count);
            n = run_range(sub.jobs, next, last, sub.count);  // the owner most often runs the next chunk too
            next = last;
        } else if ((n = run_chunk(s)) < 0) {
            break;
        }
        ran += n;
        if (!alone || !may_ask) continue;
        const int32_t left = sub.count - next;
        if (left <= 0) break;
        if ((std::chrono::steady_clock::now() - start) * left >= kHelpWorth * ran) {
            s->next.store(next, std::memory_order_relaxed);  // ordered before the helpers by the help lock
            open_for_help(st, w, s);
            alone = false;
        }
    }
    if (!alone) {
        std::lock_guard<std::mutex> guard(st->help_lock);
        if (st->help.load(std::memory_order_relaxed) == s) st->help.store(nullptr, std::memory_order_relaxed);
    }
    // An owner that ran alone is the last one out without counting down.
    bool last = true;
    if (alone) count_jobs(st, ran);
    else last = leave(st, s, ran);
    if (last) count_array_finished(sub.jobs);
    // Free before done: a caller that waited may dispatch to this worker at once. Stored after the
    // array's count, so that the busy word's line and the finish word's move together.
    st->group.busy[w->index].value.store(0, std::memory_order_release);
    if (last) {
        mark_done(s);
        count_finished(st);
    }
}

void worker_main(void* arg) {
    auto* w = static_cast<JobWorker*>(arg);
    t_worker = w;
    JobSystemState* st = state_of(w->system);
    auto idle_since = std::chrono::steady_clock::now();
    uint32_t spins = 0;
    // A worker spins only once it has run something: until the first dispatch nothing is likely to
    // follow closely, and a group that spins from its start burns a processor per worker while
    // the program boots.
    bool ran_work = false;
    for (;;) {
        if (w->posted.load(std::memory_order_acquire) != w->taken) {
            // Submit writes the next submission only after this one has freed the worker.
            ++w->taken;
            run_owned(st, w, w->submitted);
            ran_work = true;
            idle_since = std::chrono::steady_clock::now();
            spins = 0;
            continue;
        }
        if (st->stopping.load(std::memory_order_acquire)) return;
        if (try_help(st) || try_single(st, w)) {
            ran_work = true;
            idle_since = std::chrono::steady_clock::now();
            spins = 0;
            continue;
        }
        if (ran_work && ((++spins & 63) != 0 || std::chrono::steady_clock::now() - idle_since < kSpinTime)) {
            spin_pause(spins);
            continue;
        }
        w->asleep.store(1, std::memory_order_seq_cst);
        if (w->posted.load(std::memory_order_seq_cst) == w->taken && !st->stopping.load(std::memory_order_seq_cst) &&
            !st->help.load(std::memory_order_seq_cst) && !single_pushes_left(st))
            w->wake.wait(host::AutoResetEvent::kWaitForever);
        w->asleep.store(0, std::memory_order_relaxed);
        idle_since = std::chrono::steady_clock::now();
        spins = 0;
    }
}

// Starts every worker thread not started yet; false when one cannot be had (a thread's stack is
// address space: a script holding it all leaves none), with those started kept and the others
// tried again at the next call.
bool start_workers_now(JobSystemState* st) {
    std::lock_guard<std::mutex> hold(st->start_lock);
    if (st->started.load(std::memory_order_relaxed)) return true;
    for (int32_t i = 0; i < st->group.worker_count; ++i) {
        JobWorker* w = st->group.workers[i];
        if (w->thread) continue;
        w->thread = host::thread_create(worker_main, w, kWorkerStack, "job worker");
        if (!w->thread) return false;
        host::thread_resume(w->thread);
    }
    st->started.store(true, std::memory_order_release);
    return true;
}

// Before work is first handed over: a worker that cannot be started refuses the work (the caller
// has changed nothing yet) rather than leaving it to a worker that never runs.
inline void start_workers_before_work(JobSystemState* st) {
    if (!st->started.load(std::memory_order_acquire)) [[unlikely]]
        if (!start_workers_now(st)) throw std::bad_alloc();
}

}  // namespace

JobSystem* JobSystem::create(int32_t workers) {
    if (workers < 1) workers = 1;
    if (workers > WorkerGroup::kMaxWorkers) workers = WorkerGroup::kMaxWorkers;
    auto* st = heap_new<JobSystemState>();
    st->system.group = &st->group;
    st->system.allocation_count.store(0, std::memory_order_relaxed);
    st->group.worker_count = 0;
    for (int32_t i = 0; i < workers; ++i) {
        JobWorker* w = nullptr;
        try {
            w = heap_new<JobWorker>();
        } catch (const std::bad_alloc&) {
            destroy(&st->system);
            throw;
        }
        st->group.worker_count = i + 1;
        w->system = &st->system;
        w->index = i;
        st->group.workers[i] = w;
        st->group.busy[i].value.store(0, std::memory_order_relaxed);
    }
    return &st->system;
}

bool JobSystem::start_workers() { return start_workers_now(state_of(this)); }

void JobSystem::destroy(JobSystem* system) {
    if (!system) return;
    JobSystemState* st = state_of(system);
    st->stopping.store(true, std::memory_order_seq_cst);
    // Every worker is joined before any is freed: a running worker may look at the others' rings.
    for (int32_t i = 0; i < st->group.worker_count; ++i) {
        JobWorker* w = st->group.workers[i];
        if (!w->thread) continue;  // never started: nothing was handed over
        w->wake.signal();
        host::thread_join(w->thread);
        host::thread_close(w->thread);
    }
    // Work handed over after the stop request never ran: run it here so that its waiters return.
    for (int32_t i = 0; i < st->group.worker_count; ++i) {
        JobWorker* w = st->group.workers[i];
        if (w->posted.load(std::memory_order_acquire) != w->taken) {
            ++w->taken;
            run_owned(st, w, w->submitted);
        }
    }
    for (int32_t i = 0; i < st->group.worker_count; ++i)
        while (JobRecord* r = st->group.workers[i]->home_jobs.pop()) run_single(st, r);
    while (JobRecord* r = take_single(st)) run_single(st, r);
    for (int32_t i = 0; i < st->group.worker_count; ++i) heap_delete(st->group.workers[i]);
    while (JobWaitHandle* h = st->pool) {
        st->pool = h->free_next;
        heap_delete(h);
    }
    while (JobRecord* r = st->all_records) {
        st->all_records = record_all_next(r);
        engine_heap().free(r);
    }
    heap_delete(st);
}

JobRecord* JobSystem::allocate_jobs(int32_t count, int32_t capacity) {
    if (count < 0) count = 0;
    const int32_t n = capacity > count ? capacity : count;
    void* block = engine_heap().allocate(kRecordsOffset + static_cast<size_t>(n) * sizeof(JobRecord), 64);
    if (!block) return nullptr;
    new (block) JobArrayHeader{count, n, {0}, {0}};
    auto* records = reinterpret_cast<JobRecord*>(static_cast<uint8_t*>(block) + kRecordsOffset);
    clear_counts(records, n);
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    return records;
}

JobRecord* JobSystem::resize_jobs(JobRecord* array, int32_t count) {
    if (!array) return allocate_jobs(count, count);
    if (count < 0) count = 0;
    JobArrayHeader* header = header_of(array);
    if (header->running()) fatal_error("job system: job records resized while they run");
    if (count <= header->capacity) {
        header->count = count;
        clear_counts(array, header->capacity);
        return array;
    }
    JobRecord* fresh = allocate_jobs(count, count);
    if (fresh) free_jobs(array);
    return fresh;
}

void JobSystem::free_jobs(JobRecord* array) {
    if (!array) return;
    JobArrayHeader* header = header_of(array);
    if (header->running()) fatal_error("job system: job records freed while they run");
    engine_heap().free(header);
}

int32_t JobSystem::job_count(const JobRecord* array) { return array ? header_of(array)->count : 0; }

int32_t JobSystem::claim_worker(WorkerGroup* group) {
    JobSystemState* st = state_of(group);
    for (uint32_t spins = 0;; ++spins) {
        uint32_t busy_mask = 0;
        for (int32_t i = 0; i < group->worker_count; ++i) {
            std::atomic<int32_t>& busy = group->busy[i].value;
            if (busy.load(std::memory_order_relaxed) == 1) {
                busy_mask |= 1u << i;
                continue;
            }
            // The dispatch writes the worker's submission line next: start taking it over while the
            // compare-exchange waits for the busy word.
            prefetch_for_write(&group->workers[i]->posted);
            int32_t expected = 0;
            if (busy.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                st->claimed_idle.fetch_or(1u << i, std::memory_order_relaxed);
                return i + 1;
            }
            busy_mask |= 1u << i;
        }
        // Every worker busy: those running a submission come free once it has run; when none
        // does, no wait would end.
        if ((busy_mask & ~st->claimed_idle.load(std::memory_order_relaxed)) == 0) return 0;
        spin_pause(spins);
    }
}

void JobSystem::unclaim_worker(WorkerGroup* group, int32_t slot) {
    if (slot < 1 || slot > group->worker_count) fatal_error("job system: a worker slot outside the group");
    group->workers[slot - 1]->assigned = nullptr;
    state_of(group)->claimed_idle.fetch_and(~(1u << (slot - 1)), std::memory_order_relaxed);
    group->busy[slot - 1].value.store(0, std::memory_order_release);
}

void JobSystem::run_here(JobRecord* array) {
    const int32_t n = job_count(array);
    if (n <= 0) return;
    run_range(array, 0, n, n);
    state_of(this)->jobs_elsewhere.fetch_add(n, std::memory_order_relaxed);
}

void JobSystem::run_to_end(JobRecord* array, const JobCompletion& completion) {
    const int32_t slot = claim_worker(group);
    if (slot == 0) {
        run_here(array);
        return;
    }
    set_worker_jobs(group, array, slot);
    wake_workers(group, 1u << slot);
    JobWaitHandle* h = submit(group, slot, completion);
    wait(h);
    release_wait(h);
}

void JobSystem::set_worker_jobs(WorkerGroup* group, JobRecord* array, int32_t slot) {
    if (slot < 1 || slot > group->worker_count) fatal_error("job system: a worker slot outside the group");
    group->workers[slot - 1]->assigned = array;
}

void JobSystem::wake_workers(WorkerGroup* group, uint32_t mask) {
    for (int32_t i = 0; i < group->worker_count; ++i)
        if (mask & (1u << (i + 1))) wake(group->workers[i]);
}

JobWaitHandle* JobSystem::submit(WorkerGroup* group, int32_t slot, const JobCompletion& completion) {
    if (slot < 1 || slot > group->worker_count) fatal_error("job system: a worker slot outside the group");
    JobWorker* w = group->workers[slot - 1];
    JobRecord* jobs = w->assigned;
    if (!jobs) fatal_error("job system: submitted with no jobs set on the worker");
    JobSystemState* st = state_of(group);
    start_workers_before_work(st);
    JobWaitHandle* h = nullptr;
    {
        std::lock_guard<host::SpinLock> guard(st->pool_lock);
        if ((h = st->pool)) st->pool = h->free_next;
    }
    if (!h) h = heap_new<JobWaitHandle>();
    h->jobs = jobs;
    h->count = job_count(jobs);
    h->chunk = h->count >= 64 ? (h->count / 32 < 16 ? h->count / 32 : 16) : 1;
    h->tag = completion.tag;
    h->owner = w;
    h->free_next = nullptr;
    h->next.store(0, std::memory_order_relaxed);
    h->remaining.store(h->count + 1, std::memory_order_relaxed);
    // The handle's previous submission (if any) is done, and its waiter left waiter_asleep at 0.
    h->finish_seq = h->finish_word.load(std::memory_order_relaxed) + 1;
    header_of(jobs)->submitted.fetch_add(1, std::memory_order_relaxed);
    st->handed.fetch_add(1, std::memory_order_relaxed);
    w->assigned = nullptr;
    st->claimed_idle.fetch_and(~(1u << (slot - 1)), std::memory_order_relaxed);
    w->submitted = JobWorker::Submitted{h, jobs, h->count, h->chunk};
    w->posted.store(w->posted.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
    wake(w);
    return h;
}

bool JobSystem::is_done(const JobWaitHandle* handle) const {
    return handle->finish_word.load(std::memory_order_acquire) == handle->finish_seq;
}

void JobSystem::wait(JobWaitHandle* handle) {
    // The submission is its worker's to run (the waiter never takes it back): jobs handed to the
    // job system run on the workers, and the waiter spins, then sleeps, until they are done.
    // The clock is read only once the spin has begun: most waits of a frame's short lists (and
    // every release of a finished one) end before that.
    std::chrono::steady_clock::time_point start;
    const uint32_t done = handle->finish_seq;
    uint32_t spins = 0;
    while (handle->finish_word.load(std::memory_order_acquire) != done) {
        if ((++spins & 63) != 0) {
            host::cpu_relax();
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (spins == 64) start = now;
        const auto waited = now - start;
        if (waited < kSpinTime) {
            if (waited >= kWaiterSpinBeforeYield) host::sleep_ms(0);
            continue;
        }
        handle->waiter_asleep.store(1, std::memory_order_seq_cst);
        // The wait is timed, and a signal left over from this handle's previous use only ends one
        // sleep early.
        if (handle->finish_word.load(std::memory_order_seq_cst) != done) handle->finished.wait(1);
        handle->waiter_asleep.store(0, std::memory_order_relaxed);
    }
    // The worker that ran it is free now, and a frame's next dispatch most often goes to it: ask
    // for its busy word and its submission line, which that dispatch writes, so that they come
    // over from the worker while the caller prepares the dispatch rather than one after the other
    // inside it.
    if (spins != 0) {
        JobWorker* w = handle->owner;
        prefetch_for_write(&group->busy[w->index].value);
        prefetch_for_write(&w->posted);
    }
}

void JobSystem::release_wait(JobWaitHandle* handle) {
    if (!handle) return;
    wait(handle);
    JobSystemState* st = state_of(this);
    std::lock_guard<host::SpinLock> guard(st->pool_lock);
    handle->free_next = st->pool;
    st->pool = handle;
}

JobRecord* JobSystem::allocate_job() {
    JobSystemState* st = state_of(this);
    JobRecord* r = nullptr;
    {
        std::lock_guard<host::SpinLock> guard(st->single_lock);
        if ((r = st->free_records)) st->free_records = record_next(r);
    }
    if (!r) {
        r = static_cast<JobRecord*>(engine_heap().allocate(sizeof(JobRecord), 64));
        if (!r) throw std::bad_alloc();
        std::memset(static_cast<void*>(r), 0, sizeof *r);
        std::lock_guard<host::SpinLock> guard(st->single_lock);
        record_all_next(r) = st->all_records;
        st->all_records = r;
    }
    clear_counts(r, 1);
    record_next(r) = nullptr;
    record_submitted(r) = 0;
    r->system_word = 0;
    return r;
}

void JobSystem::submit_job(JobRecord* record) {
    JobSystemState* st = state_of(this);
    start_workers_before_work(st);
    record->system_word = 0;
    record_submitted(record) = 1;
    record_next(record) = nullptr;
    st->handed.fetch_add(1, std::memory_order_relaxed);
    if (!home_of(st, record).push(record) && !st->single_ring.push(record)) {
        std::lock_guard<host::SpinLock> guard(st->single_lock);
        if (st->single_tail) record_next(st->single_tail) = record;
        else st->single_head = record;
        st->single_tail = record;
        st->single_queued.fetch_add(1, std::memory_order_seq_cst);
    }
    // A worker going to sleep marks itself asleep and then looks at the ring's tail; this looks
    // at the marks after the push, so one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int32_t i = 0; i < st->group.worker_count; ++i) wake(st->group.workers[i]);
}

bool JobSystem::job_done(const JobRecord* record) {
    return std::atomic_ref<uint64_t>(const_cast<JobRecord*>(record)->system_word).load(std::memory_order_acquire) != 0;
}

void JobSystem::wait_job(JobRecord* record) {
    if (!record_submitted(record)) return;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t spins = 0; !job_done(record);) {
        if (std::chrono::steady_clock::now() - start < kSpinTime) {
            spin_pause(++spins);
            continue;
        }
        JobSystemState* st = state_of(this);
        st->single_waiters.fetch_add(1, std::memory_order_seq_cst);
        {
            std::unique_lock<std::mutex> lock(st->done_lock);
            st->single_done.wait(lock, [record] { return job_done(record); });
        }
        st->single_waiters.fetch_sub(1, std::memory_order_relaxed);
    }
}

void JobSystem::release_job(JobRecord* record) {
    if (!record) return;
    wait_job(record);
    JobSystemState* st = state_of(this);
    record_submitted(record) = 0;
    std::lock_guard<host::SpinLock> guard(st->single_lock);
    record_next(record) = st->free_records;
    st->free_records = record;
}

namespace {

// Whether everything handed over so far has completed. The completed counts are read before the
// handed one: each only grows and never passes the handed count, so equal sums mean that at the
// moment of the last read nothing handed over was still open.
bool all_finished(JobSystemState* st) {
    int64_t finished = st->finished_elsewhere.load(std::memory_order_acquire);
    for (int32_t i = 0; i < st->group.worker_count; ++i)
        finished += st->group.workers[i]->finished.load(std::memory_order_acquire);
    return finished == st->handed.load(std::memory_order_acquire);
}

}  // namespace

void JobSystem::wait_idle() {
    JobSystemState* st = state_of(this);
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t spins = 0; !all_finished(st);) {
        if (std::chrono::steady_clock::now() - start < kSpinTime)
            spin_pause(++spins);
        else
            host::sleep_ms(0);
    }
}

JobSystem::Stats JobSystem::stats() const {
    const JobSystemState* st = reinterpret_cast<const JobSystemState*>(this);
    int64_t on_workers = 0;
    for (int32_t i = 0; i < st->group.worker_count; ++i)
        on_workers += st->group.workers[i]->jobs_run.load(std::memory_order_relaxed);
    return Stats{st->handed.load(std::memory_order_relaxed), on_workers, st->jobs_elsewhere.load(std::memory_order_relaxed)};
}

int32_t default_job_worker_count() {
    const uint32_t cpus = host::processor_count();
    return cpus > 1 ? static_cast<int32_t>(cpus > 32 ? 31 : cpus - 1) : 1;
}

namespace {
std::atomic<JobSystem*> g_program_job_system{nullptr};
}  // namespace

void engine_set_job_system(JobSystem* system) { g_program_job_system.store(system, std::memory_order_release); }

JobSystem* engine_job_system() {
    if (JobSystem* installed = g_program_job_system.load(std::memory_order_acquire)) return installed;
    struct Holder {
        JobSystem* system;
        Holder() { system = JobSystem::create(default_job_worker_count()); }
        ~Holder() { JobSystem::destroy(system); }
    };
    static Holder holder;
    return holder.system;
}
