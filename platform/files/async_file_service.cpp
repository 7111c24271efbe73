#include "platform/files/async_file_service.h"

#include <cstring>
#include <new>

#include "host/os/files.h"
#include "host/thread/thread.h"
#include "script/binding/heap.h"

namespace {

class HostFileStream : public AsyncFileStream {
public:
    explicit HostFileStream(host::File* f) : file_(f) {
        temporary_.init();
        target_.init();
    }
    // A write stream over a temporary file that replaces `target` when `expected` bytes arrived.
    HostFileStream(host::File* f, const PathString& temporary, const PathString& target, int64_t expected)
        : file_(f), writing_(true), expected_(expected) {
        // A PathString points at its own inline characters: copied by its text, never bitwise.
        temporary_.init();
        temporary_.append(temporary.data, static_cast<size_t>(temporary.length));
        target_.init();
        target_.append(target.data, static_cast<size_t>(target.length));
    }
    int64_t size() override { return host::file_size(file_); }
    uint32_t read(void* buffer, uint32_t n) override {
        uint32_t got = 0;
        host::file_read(file_, buffer, n, &got);
        return got;
    }
    uint32_t write(const void* data, uint32_t n) override {
        uint32_t put = 0;
        if (!host::file_write(file_, data, n, &put)) failed_ = true;
        written_ += put;
        return put;
    }
    void close() override {
        bool keep = writing_ && !failed_ && written_ == expected_ && host::file_flush(file_);
        host::file_close(file_);
        if (writing_) {
            if (!keep || !host::file_move_replace(temporary_.data, target_.data)) host::file_delete(temporary_.data);
        }
        delete this;
    }
    bool leaves_partial_file() const override { return !writing_; }

private:
    host::File* file_;
    bool writing_ = false;
    bool failed_ = false;
    int64_t expected_ = 0;
    int64_t written_ = 0;
    PathString temporary_;
    PathString target_;
};

}  // namespace

HostFileInterface::HostFileInterface(const char* root_folder) {
    root_.init();
    root_.append(root_folder);
}

bool HostFileInterface::path_is_safe(const char* path) {
    if (!path[0] || path[0] == '/' || path[0] == '\\') return false;
    const char* p = path;
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        size_t n = static_cast<size_t>(end - p);
        if (n == 0 || (n == 2 && p[0] == '.' && p[1] == '.') || (n == 1 && p[0] == '.')) return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

bool HostFileInterface::full_path(const char* path, PathString* out) const {
    char bounded[261];
    std::memcpy(bounded, path, 260);
    bounded[260] = 0;
    if (!path_is_safe(bounded)) return false;
    out->init();
    return out->append(root_.data, static_cast<size_t>(root_.length)) && out->append("/") && out->append(bounded);
}

AsyncFileStream* HostFileInterface::open(const AsyncFileRequest& request, bool write, bool, int64_t size) {
    PathString full;
    if (!full_path(request.path, &full)) return nullptr;
    if (!write) {
        host::File* f = host::file_open(full.data, host::FileAccess::read, host::FileCreate::open_existing);
        return f ? new HostFileStream(f) : nullptr;
    }
    PathString temporary;
    temporary.init();
    if (!temporary.append(full.data, static_cast<size_t>(full.length)) || !temporary.append(".tmp")) return nullptr;
    host::File* f = host::file_open(temporary.data, host::FileAccess::write, host::FileCreate::create_always);
    return f ? new HostFileStream(f, temporary, full, size) : nullptr;
}

bool HostFileInterface::remove(const AsyncFileRequest& request) {
    PathString full;
    return full_path(request.path, &full) && host::file_delete(full.data);
}

// ---- handle ----

void AsyncFileHandle::release_request() {
    if (!request_) return;
    request_->handle = nullptr;
    request_->cancel.store(1, std::memory_order_release);
    request_ = nullptr;
}

AsyncFileHandle::~AsyncFileHandle() {
    release_request();
    bytes_.release();
}

void AsyncFileHandle::take_bytes(ByteBuffer* out) {
    out->release();
    *out = bytes_;
    bytes_.init();
}

bool AsyncFileHandle::update(float) {
    if (state_ != kAsyncPending) return true;
    if (request_) {
        if (!request_->done.load(std::memory_order_acquire)) return false;
        result_ = request_->status.load(std::memory_order_relaxed);
        state_ = static_cast<uint32_t>(result_) == 0 ? kAsyncSucceeded : kAsyncFailed;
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
    running_.store(false, std::memory_order_release);
    wake_->signal();
    WorkerThread::join_and_delete(worker_);
    for (int32_t i = 0; i < live_count_; ++i) {
        AsyncFileRequest* r = live_[i];
        if (r->handle) {
            r->handle->request_ = nullptr;  // the handle reports cancelled on its next update
        }
        r->write_buffer.release();
        r->own.release();
        delete r;
    }
    live_count_ = 0;
    delete wake_;
}

void AsyncFileService::reap() {
    int32_t kept = 0;
    for (int32_t i = 0; i < live_count_; ++i) {
        AsyncFileRequest* r = live_[i];
        if (r->cancel.load(std::memory_order_acquire) && r->done.load(std::memory_order_acquire) && !r->handle) {
            r->write_buffer.release();
            r->own.release();
            delete r;
        } else {
            live_[kept++] = r;
        }
    }
    live_count_ = kept;
}

AsyncFileHandle* AsyncFileService::enqueue(const NameArg& path, uint8_t is_read, uint8_t is_delete) {
    AsyncFileHandle* handle = new AsyncFileHandle;
    if (live_count_ >= static_cast<int32_t>(kRingCapacity)) reap();
    if (live_count_ >= static_cast<int32_t>(kRingCapacity) || !worker_) {
        // Every slot is in use: the caller learns at once instead of losing the request.
        handle->state_ = kAsyncFailed;
        handle->result_ = kAsyncFileQueueFull;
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
    live_[live_count_++] = r;
    handle->request_ = r;
    const char* text = path.c_str() ? path.c_str() : "";
    size_t n = path.handle ? path.handle->length() : std::strlen(text);
    std::memcpy(r->path, text, n < sizeof r->path ? n : sizeof r->path);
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
    AsyncFileHandle* h = enqueue(path, 1, 0);
    if (!h->request_) return h;
    h->request_->destination = destination;
    publish(reserve_.value, published_.value, ring_, h->request_);
    wake_->signal();
    return h;
}

AsyncFileHandle* AsyncFileService::enqueue_read_owned(const NameArg& path) {
    AsyncFileHandle* h = enqueue(path, 1, 0);
    if (!h->request_) return h;
    h->request_->destination = &h->request_->own;
    publish(reserve_.value, published_.value, ring_, h->request_);
    wake_->signal();
    return h;
}

AsyncFileHandle* AsyncFileService::enqueue_write(const NameArg& path, ByteBuffer* bytes) {
    AsyncFileHandle* h = enqueue(path, 0, 0);
    if (!h->request_) return h;
    h->request_->write_buffer = *bytes;
    bytes->init();
    publish(reserve_.value, published_.value, ring_, h->request_);
    wake_->signal();
    return h;
}

AsyncFileHandle* AsyncFileService::enqueue_delete(const NameArg& path) {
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
            s->close();
            if (n != r->write_buffer.size) {
                status = kAsyncFileShortWrite;
                if (partial_left) files_->remove(*r);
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

void AsyncFileService::worker_loop(void* self) {
    AsyncFileService* s = static_cast<AsyncFileService*>(self);
    for (;;) {
        uint32_t c = s->consumed_.value.load(std::memory_order_acquire);
        uint32_t p = s->published_.value.load(std::memory_order_acquire);
        while (static_cast<int32_t>(p - c) > 0) {
            if (s->consumed_.value.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
                s->handle_request(s->ring_[c & (kRingCapacity - 1)]);
                c += 1;
            }
            p = s->published_.value.load(std::memory_order_acquire);
            c = s->consumed_.value.load(std::memory_order_acquire);
        }
        if (!s->running_.load(std::memory_order_acquire)) return;
        s->wake_->wait(host::AutoResetEvent::kWaitForever);
    }
}
