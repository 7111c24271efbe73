#pragma once
// Work a kernel may leave until the end of the run of jobs it is part of.
//
// A worker runs the jobs of a submission in chunks of consecutive records. A kernel whose outputs
// are appends to shared arrays (one atomic add on a shared count per append) can collect its
// appends on the thread and make them once for the whole chunk: far fewer atomic adds, and the
// appended entries of one chunk lie together instead of sharing cache lines with the entries of
// other workers. The job system opens a scope around each chunk; the scope runs what was left to
// it on the same thread after the chunk's last job and before the submission counts as done.
#include <cstdint>

using ChunkEndFn = void (*)(void* state);

class KernelChunkScope {
public:
    // Opens a scope on this thread; a scope opened inside another (a kernel that runs jobs itself)
    // keeps its own list and runs it when it closes.
    KernelChunkScope();
    // Runs every queued function, in the order queued, then restores the enclosing scope.
    ~KernelChunkScope();
    KernelChunkScope(const KernelChunkScope&) = delete;
    KernelChunkScope& operator=(const KernelChunkScope&) = delete;

    static constexpr int32_t kMaxQueued = 8;

private:
    friend bool defer_to_chunk_end(ChunkEndFn fn, void* state);
    struct Entry {
        ChunkEndFn fn;
        void* state;
    };
    KernelChunkScope* outer_;
    int32_t count_ = 0;
    Entry queued_[kMaxQueued];
};

// Inside a scope: queues fn(state) for the scope's end (once per distinct pair) and returns true.
// Outside one (a kernel called directly, a single job) or with the scope's list full: nothing is
// queued and false tells the caller to do the work at once.
bool defer_to_chunk_end(ChunkEndFn fn, void* state);
