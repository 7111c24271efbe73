#include "platform/files/async_file_service.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/os/files.h"
#include "host/thread/thread.h"
#include "platform/files/folder_files.h"
#include "script/binding/heap.h"
#include "script/binding/engine_services.h"
#include "host/thread/thread_hold.h"

void AsyncFileInterface::describe(const char* name, char* out, size_t capacity) const {
    std::snprintf(out, capacity, "%s", printable_file_name(name).c_str());
}

// ---- handle ----

void AsyncFileHandle::release_request() {
    if (!request_) return;
    request_->handle = nullptr;
    request_->cancel.store(1, std::memory_order_release);
    request_ = nullptr;
}

// What the service's requests and refusals hold is the frame loop's thread's alone; a run ended
// without the script drains the ring from the watchdog's thread, so that thread is never held
// inside a call that changes them (HoldOff; none of them runs script code).
AsyncFileHandle::~AsyncFileHandle() {
    HoldOff off;
    if (unread_refusal_) unread_refusal_->settle_refusal(this);
    release_request();
    bytes_.release();
}

void AsyncFileHandle::let_go() {
    HoldOff off;
    if (!request_) return;
    if (request_->is_read) {
        release_request();
    } else {
        request_->handle = nullptr;  // not cancelled: the worker writes it, the service frees it
        request_ = nullptr;
    }
    result_ = kAsyncFileCancelled;
    state_ = kAsyncCancelled;
}

void AsyncFileHandle::take_bytes(ByteBuffer* out) {
    out->release();
    *out = bytes_;
    bytes_.init();
}

bool AsyncFileHandle::update(float) {
    HoldOff off;
    if (state_ != kAsyncPending) {
        heard_ = true;
        return true;
    }
    if (request_) {
        if (!request_->done.load(std::memory_order_acquire)) return false;
        result_ = request_->status.load(std::memory_order_relaxed);
        state_ = static_cast<uint32_t>(result_) == 0 ? kAsyncSucceeded : kAsyncFailed;
        request_->delivered = 1;  // the owner's poll hears of the outcome
        heard_ = true;
        if (request_->destination == &request_->own) {
            bytes_ = request_->own;
            request_->own.init();
        }
        release_request();
        return true;
    }
    result_ = kAsyncFileCancelled;
    state_ = kAsyncCancelled;
    return true;
}

bool AsyncFileHandle::cancel() {
    HoldOff off;
    if (request_) request_->delivered = 1;  // the owner gave the outcome up
    heard_ = true;
    release_request();
    result_ = kAsyncFileCancelled;
    state_ = kAsyncCancelled;
    return true;
}

// ---- service ----

AsyncFileService::AsyncFileService(AsyncFileInterface* files) : files_(files), wake_(new host::AutoResetEvent(false)) {
    worker_ = WorkerThread::start(&AsyncFileService::worker_loop, this, "AsyncFileService");
}

AsyncFileService::~AsyncFileService() {
    shutdown();
    delete wake_;
}

void AsyncFileService::shutdown() {
    if (worker_) {
        running_.store(false, std::memory_order_release);
        wake_->signal();
        WorkerThread::join_and_delete(worker_);
        worker_ = nullptr;
    }
    for (int32_t i = 0; i < live_count_; ++i) {
        AsyncFileRequest* r = live_[i];
        if (r->handle) {
            r->handle->request_ = nullptr;  // the handle reports cancelled on its next update
        }
        free_request(r);
    }
    live_count_ = 0;
    // Refused writes whose handles no one read by now are past hearing of.
    while (!unread_refusals_.empty()) settle_refusal(unread_refusals_.back());
}

void AsyncFileService::settle_refusal(AsyncFileHandle* handle) {
    handle->unread_refusal_ = nullptr;
    if (!handle->heard_) unheard_failures_ += 1;
    unread_refusals_.erase(std::remove(unread_refusals_.begin(), unread_refusals_.end(), handle),
                           unread_refusals_.end());
}

void AsyncFileService::free_request(AsyncFileRequest* r) {
    const uint64_t status = r->status.load(std::memory_order_relaxed);
    if (r->done.load(std::memory_order_acquire) && !r->delivered && !r->is_read && !r->is_delete && status != 0 &&
        status != kAsyncFileCancelled)
        unheard_failures_ += 1;
    r->write_buffer.release();
    r->own.release();
    delete r;
}

void AsyncFileService::reap() {
    int32_t kept = 0;
    for (int32_t i = 0; i < live_count_; ++i) {
        AsyncFileRequest* r = live_[i];
        // Done and no handle: released by its handle (cancelled) or let go to finish on its own.
        if (r->done.load(std::memory_order_acquire) && !r->handle) {
            free_request(r);
        } else {
            live_[kept++] = r;
        }
    }
    live_count_ = kept;
}

AsyncFileHandle* AsyncFileService::enqueue(const NameArg& path, uint8_t is_read, uint8_t is_delete) {
    AsyncFileHandle* handle = new AsyncFileHandle;
    const char* text = path.c_str() ? path.c_str() : "";
    const size_t n = path.handle ? path.handle->length() : std::strlen(text);
    // A path that does not fit the request would be cut to another name, and one with a zero byte
    // inside would be read up to it: both are refused, like the names the interface refuses.
    if (n >= sizeof AsyncFileRequest::path || std::strlen(text) != n) {
        engine_report_error("file service: the file name '%s' is refused (%s); nothing was read or written",
                            printable_file_name(text).c_str(),
                            n >= sizeof AsyncFileRequest::path ? "the name is too long" : "a zero byte inside the name");
        handle->state_ = kAsyncFailed;
        handle->result_ = kAsyncFileBadPath;
        return handle;
    }
    if (!files_->accepts(text, !is_read && !is_delete)) {
        handle->state_ = kAsyncFailed;
        handle->result_ = kAsyncFileBadPath;
        return handle;
    }
    if (live_count_ >= static_cast<int32_t>(kRingCapacity)) reap();
    if (live_count_ >= static_cast<int32_t>(kRingCapacity) || !worker_) {
        // Every slot is in use: the caller learns at once instead of losing the request. A write
        // refused so is a save lost: it is reported, and counts as unheard when its handle goes
        // (or the service stops) without a poll having heard of it.
        handle->state_ = kAsyncFailed;
        handle->result_ = kAsyncFileQueueFull;
        if (!is_read && !is_delete) {
            char where[kFileDescriptionBytes];
            files_->describe(text, where, sizeof where);
            engine_report_error("file service: the write of '%s' is refused (%s); nothing was written", where,
                                worker_ ? "64 requests are already waiting" : "the service has stopped");
            if (worker_) {  // after the shutdown no count is taken any more
                handle->unread_refusal_ = this;
                unread_refusals_.push_back(handle);
            }
        }
        return handle;
    }
    AsyncFileRequest* r = new AsyncFileRequest;
    std::memset(r->path, 0, sizeof r->path);
    r->destination = nullptr;
    r->write_buffer.init();
    r->status.store(0);
    r->done.store(0);
    r->cancel.store(0);
    r->is_delete = is_delete;
    r->is_read = is_read;
    r->handle = handle;
    r->own.init();
    r->delivered = 0;
    live_[live_count_++] = r;
    handle->request_ = r;
    std::memcpy(r->path, text, n);
    return handle;
}

static void publish(std::atomic<uint32_t>& reserve, std::atomic<uint32_t>& published, AsyncFileRequest** ring,
                    AsyncFileRequest* r) {
    uint32_t i = reserve.fetch_add(1, std::memory_order_acq_rel);
    ring[i & (AsyncFileService::kRingCapacity - 1)] = r;
    for (;;) {
        uint32_t expected = i;
        if (published.compare_exchange_weak(expected, i + 1, std::memory_order_release, std::memory_order_relaxed))
            break;
    }
}

AsyncFileHandle* AsyncFileService::enqueue_read(const NameArg& path, ByteBuffer* destination) {
    HoldOff off;  // until the request is in the ring
    AsyncFileHandle* h = enqueue(path, 1, 0);
    if (!h->request_) return h;
    h->request_->destination = destination;
    publish(reserve_.value, published_.value, ring_, h->request_);
    wake_->signal();
    return h;
}

AsyncFileHandle* AsyncFileService::enqueue_read_owned(const NameArg& path) {
    HoldOff off;  // until the request is in the ring
    AsyncFileHandle* h = enqueue(path, 1, 0);
    if (!h->request_) return h;
    h->request_->destination = &h->request_->own;
    publish(reserve_.value, published_.value, ring_, h->request_);
    wake_->signal();
    return h;
}

AsyncFileHandle* AsyncFileService::enqueue_write(const NameArg& path, ByteBuffer* bytes) {
    HoldOff off;  // until the request is in the ring
    AsyncFileHandle* h = enqueue(path, 0, 0);
    if (!h->request_) return h;
    h->request_->write_buffer = *bytes;
    bytes->init();
    publish(reserve_.value, published_.value, ring_, h->request_);
    wake_->signal();
    return h;
}

AsyncFileHandle* AsyncFileService::enqueue_delete(const NameArg& path) {
    HoldOff off;  // until the request is in the ring
    AsyncFileHandle* h = enqueue(path, 0, 1);
    if (!h->request_) return h;
    publish(reserve_.value, published_.value, ring_, h->request_);
    wake_->signal();
    return h;
}

void AsyncFileService::handle_request(AsyncFileRequest* r) {
    uint64_t status = 0;
    if (r->cancel.load(std::memory_order_acquire)) {
        status = kAsyncFileCancelled;
        r->write_buffer.release();
    } else if (r->is_delete) {
        if (!files_->remove(*r)) status = kAsyncFileCannotOpen;
    } else if (!r->is_read) {
        AsyncFileStream* s = files_->open(*r, true, false, r->write_buffer.size);
        if (!s) {
            status = kAsyncFileCannotOpen;
        } else {
            uint32_t n = r->write_buffer.size ? s->write(r->write_buffer.data, r->write_buffer.size) : 0;
            s->position += n;
            const bool partial_left = s->leaves_partial_file();
            const bool saved = s->close();
            if (n != r->write_buffer.size) {
                status = kAsyncFileShortWrite;
                if (partial_left) files_->remove(*r);
            } else if (!saved) {
                // The bytes reached the stream but not the target: the request is not done.
                status = kAsyncFileNotSaved;
            }
        }
        r->write_buffer.release();
    } else {
        AsyncFileStream* s = files_->open(*r, false, true, -1);
        if (!s) {
            status = kAsyncFileCannotOpen;
        } else {
            int64_t size = s->size();
            ByteBuffer* d = r->destination;
            d->release();
            bool ok = size >= 0 && size <= 0xFFFFFFFFLL && d->reserve(static_cast<uint32_t>(size));
            uint32_t n = ok && size > 0 ? s->read(d->data, static_cast<uint32_t>(size)) : 0;
            s->position += n;
            if (!ok || n != static_cast<uint64_t>(size)) {
                d->release();
                status = kAsyncFileShortRead;
            }
            s->close();
        }
    }
    r->status.store(status, std::memory_order_relaxed);
    r->done.store(1, std::memory_order_release);
}

// A request whose path or stream needs memory the process cannot have (a script holding the
// address space) fails, reported, and the worker goes on with the next: the exception never leaves
// the thread's body.
void AsyncFileService::handle_request_or_fail(AsyncFileRequest* r) {
    try {
        handle_request(r);
        return;
    } catch (const std::bad_alloc&) {
    }
    r->write_buffer.release();
    engine_report_error("file service: no memory for the request of '%s': it fails", r->path);
    r->status.store(kAsyncFileNoMemory, std::memory_order_relaxed);
    r->done.store(1, std::memory_order_release);
}

void AsyncFileService::worker_loop(void* self) {
    AsyncFileService* s = static_cast<AsyncFileService*>(self);
    for (;;) {
        uint32_t c = s->consumed_.value.load(std::memory_order_acquire);
        uint32_t p = s->published_.value.load(std::memory_order_acquire);
        while (static_cast<int32_t>(p - c) > 0) {
            if (s->consumed_.value.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
                s->handle_request_or_fail(s->ring_[c & (kRingCapacity - 1)]);
                c += 1;
            }
            p = s->published_.value.load(std::memory_order_acquire);
            c = s->consumed_.value.load(std::memory_order_acquire);
        }
        if (!s->running_.load(std::memory_order_acquire)) return;
        s->wake_->wait(host::AutoResetEvent::kWaitForever);
    }
}
