#pragma once
// Whole-file reads, writes and deletions on one worker thread, fed through a 64-slot lock-free
// ring. Callers on the main thread poll an AsyncFileHandle per request. Files are reached through
// a file interface supplied by the owner (FolderFileInterface, platform/files/folder_files.h,
// serves a folder of the real disk under the file layer's name rules).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files/async_operation.h"
#include "platform/files/user_file_jobs.h"
#include "script/binding/name_handle.h"

namespace host {
class AutoResetEvent;
}

#define ASYNC_FILE_RESULTS(X)                                                              \
    X(kAsyncFileOk, 0x0)                                                                   \
    X(kAsyncFileCancelled, 0x1)        /* released before the worker took it */            \
    X(kAsyncFileShortWrite, 0x100001)  /* fewer bytes written; the partial file deleted */ \
    X(kAsyncFileCannotOpen, 0x100002)  /* cannot open, or the deletion failed */           \
    X(kAsyncFileQueueFull, 0x100003)   /* 64 requests are live; nothing was queued */      \
    X(kAsyncFileNotSaved, 0x100004)    /* not moved over the target, which is kept */     \
    X(kAsyncFileShortRead, 0x100005)   /* fewer bytes read than the file size */           \
    X(kAsyncFileBadPath, 0x100008)     /* the interface refuses the path, or it is too long */ \
    X(kAsyncFileNoMemory, 0x100009)    /* the worker could not have the memory it needed */

enum AsyncFileResult : uint64_t {
#define ASYNC_FILE_RESULT_ENUM(name, value) name = value,
    ASYNC_FILE_RESULTS(ASYNC_FILE_RESULT_ENUM)
#undef ASYNC_FILE_RESULT_ENUM
};

class AsyncFileHandle;
class AsyncFileService;

// The registry name of the data files as this interface serves them.
inline constexpr const char* kDataFileInterfaceName = "FILE";

struct AsyncFileRequest {
    char path[260];              // zero-filled after the text
    ByteBuffer* destination;  // reads
    ByteBuffer write_buffer;  // writes (owned data is released when handled)
    std::atomic<uint64_t> status;
    std::atomic<uint8_t> done;
    std::atomic<uint8_t> cancel;  // also set when the handle releases the request
    uint8_t is_delete;
    uint8_t is_read;
    AsyncFileHandle* handle;      // main thread only
    ByteBuffer own;               // the destination of reads that keep their bytes themselves
    uint8_t delivered;            // main thread only: a poll of the handle took the outcome
};

class AsyncFileStream {
public:
    virtual ~AsyncFileStream() = default;
    virtual int64_t size() = 0;
    virtual uint32_t read(void* buffer, uint32_t n) = 0;
    virtual uint32_t write(const void* data, uint32_t n) = 0;
    // Also frees the stream. False when what was written did not reach the target (a stream
    // that writes a temporary file first moves it over the target here, which may fail).
    virtual bool close() = 0;
    // Whether bytes written before a failure stay behind at the target (the service then removes
    // that partial file). A stream that writes to a temporary file and moves it over the target
    // when all bytes arrived leaves nothing behind, and the old file stays whole.
    virtual bool leaves_partial_file() const { return true; }
    int64_t position = 0;
};

class AsyncFileInterface {
public:
    virtual ~AsyncFileInterface() = default;
    // Reads pass (false, true, -1); writes pass (true, false, byte count). Null when it cannot open.
    virtual AsyncFileStream* open(const AsyncFileRequest& request, bool write, bool second, int64_t size) = 0;
    virtual bool remove(const AsyncFileRequest& request) = 0;
    // Whether the path names a file of this interface (for a write, one that can be written); a
    // refusal is reported by the interface. The service asks before it queues a request, so a
    // refused path touches no file.
    virtual bool accepts(const char*, bool /*for_write*/) const { return true; }
    // Where reports say the named file is (by default the name itself).
    virtual void describe(const char* name, char* out, size_t capacity) const;
    // Whether the calling thread's last open that gave no stream reported why itself (something
    // that is no regular file in its place, a refused name): its caller then adds no report of the
    // same failure. False after a missing file, and by default.
    virtual bool open_failure_reported() const { return false; }
};

// A request's handle. Its state moves only when update() takes the request's status (state()
// and result() read what the last update took); a poll of a final handle (update, state, result)
// is how its owner hears of the outcome.
class AsyncFileHandle : public AsyncOperation {
public:
    ~AsyncFileHandle() override;
    void start() override {}
    bool update(float dt) override;
    int32_t state() const override {
        heard_ = heard_ || async_state_is_final(state_);
        return state_;
    }
    uint64_t result() const override {
        heard_ = heard_ || async_state_is_final(state_);
        return result_;
    }
    bool cancel() override;
    // The bytes of a finished read made with enqueue_read_owned (moved out; empty afterwards).
    void take_bytes(ByteBuffer* out);
    // Lets a write or a deletion run on without this handle (what its owner drops when it can no
    // longer poll, as a script state that closes): the service does the work, and a failure no
    // poll heard of counts as unheard. A read is cancelled. The handle then reads cancelled.
    void let_go();

private:
    friend class AsyncFileService;
    void release_request();
    AsyncFileRequest* request_ = nullptr;
    ByteBuffer bytes_{nullptr, 0, 0, 0};
    uint64_t result_ = 0;
    int32_t state_ = kAsyncPending;
    mutable bool heard_ = false;
    // The service while the handle holds a write it refused (the queue was full) that no poll
    // has asked after yet: such a save is lost, and counts as unheard if no poll hears of it.
    AsyncFileService* unread_refusal_ = nullptr;
};

class AsyncFileService {
public:
    static constexpr uint32_t kRingCapacity = 64;

    explicit AsyncFileService(AsyncFileInterface* files);
    // Shuts down.
    ~AsyncFileService();
    // Stops the worker (after it has drained the ring) and frees every request; a handle still
    // waiting reports cancelled. Requests made afterwards fail with kAsyncFileQueueFull.
    void shutdown();
    // Writes that failed where no one heard of it (each reported its file): no poll of their
    // handle took the outcome before the handle was dropped or the service shut down, and writes
    // refused because every slot was in use whose handle no poll asked after; counted in full
    // once shutdown returned.
    int32_t unheard_failures() const { return unheard_failures_; }

    // The destination is resized to the file and filled. The caller owns the returned handle.
    AsyncFileHandle* enqueue_read(const NameArg& path, ByteBuffer* destination);
    // A read into a buffer the request owns, so the caller may drop the handle at any time; the
    // bytes are taken from the handle once it has succeeded.
    AsyncFileHandle* enqueue_read_owned(const NameArg& path);
    // Takes over the caller's buffer (the record is left empty).
    AsyncFileHandle* enqueue_write(const NameArg& path, ByteBuffer* bytes);
    AsyncFileHandle* enqueue_delete(const NameArg& path);

    static void worker_loop(void* service);
    int32_t live_requests() const { return live_count_; }

private:
    AsyncFileHandle* enqueue(const NameArg& path, uint8_t is_read, uint8_t is_delete);
    void reap();
    void handle_request(AsyncFileRequest* r);
    void handle_request_or_fail(AsyncFileRequest* r);

    AsyncFileInterface* files_;
    WorkerThread* worker_ = nullptr;
    host::AutoResetEvent* wake_;
    struct alignas(128) Counter {
        std::atomic<uint32_t> value{0};
    };
    Counter reserve_;
    Counter published_;
    Counter consumed_;
    AsyncFileRequest* ring_[kRingCapacity] = {};
    int32_t live_count_ = 0;
    AsyncFileRequest* live_[kRingCapacity] = {};
    std::atomic<bool> running_{true};
    // A finished request is freed: a failed write no handle took counts as unheard.
    void free_request(AsyncFileRequest* r);
    // A refused write's handle goes or the service shuts down: unheard unless a poll heard of it.
    void settle_refusal(AsyncFileHandle* handle);
    friend class AsyncFileHandle;
    int32_t unheard_failures_ = 0;
    std::vector<AsyncFileHandle*> unread_refusals_;
};
