// The platform operation queue: privilege checks and text requests run one at a time, completed
// through SDK task queues that only their own poll dispatches.
#include <cstring>

#include "host/thread/thread.h"
#include "script/modules/platform_operation.h"

namespace gs = host::gamesdk;

namespace {

// Dispatches an operation's task queue up to 8 times, stopping at the first idle dispatch.
void pump(gs::TaskQueueHandle queue) {
    for (int i = 0; i < 8; ++i)
        if (!gs::dispatch(queue)) break;
}

// An operation completed through a task queue of its own, which only its poll dispatches; the
// completion sets the state and the result.
class QueuedOperation : public PlatformOperation {
public:
    QueuedOperation() { gs::create_task_queue(&queue_); }
    ~QueuedOperation() override { gs::close_task_queue(queue_); }
    bool poll(uintptr_t, uintptr_t, uintptr_t) override {
        pump(queue_);
        return operation_state_final(state_);
    }
    int32_t state() const override { return state_; }
    PlatformResult* result(PlatformResult* out) const override {
        *out = result_;
        return out;
    }

protected:
    // Drops the pending operation. Each subclass calls it in its destructor, before its completion
    // block and what the operation uses go (the base's own close then finds none).
    void close_queue() {
        gs::close_task_queue(queue_);
        queue_ = nullptr;
    }
    gs::TaskQueueHandle queue_ = nullptr;
    PlatformResult result_ = kOperationInitialResult;
    int32_t state_ = kOperationCreated;
};

class PrivilegeCheck final : public QueuedOperation {
public:
    PrivilegeCheck(const PlatformUserContext& context, uint32_t privilege) : context_(context), privilege_(privilege) {}
    ~PrivilegeCheck() override {
        if (user_) gs::close_user_handle(user_);
        close_queue();
    }
    host::HResult start() override {
        host::HResult hr = gs::user_handle_for(context_.user_id, &user_);
        if (host::failed(hr) || !user_) {
            if (host::succeeded(hr)) hr = host::kErrorHandle;
            state_ = kOperationFailed;
            result_ = platform_result_of(hr);
            return hr;
        }
        block_ = {queue_, this, &PrivilegeCheck::completed, {}};
        hr = gs::resolve_privilege_async(user_, 0, privilege_, &block_);
        if (host::failed(hr)) {
            state_ = kOperationFailed;
            result_ = platform_result_of(hr);
            return hr;
        }
        state_ = kOperationStarted;
        return hr;
    }
    bool cancel(uintptr_t, uintptr_t, uintptr_t) override {
        state_ = kOperationCancelled;
        result_ = kOperationCancelledResult;
        return true;
    }

private:
    static void completed(gs::AsyncBlock* block) {
        auto* self = static_cast<PrivilegeCheck*>(block->context);
        if (operation_state_final(self->state_)) return;
        const host::HResult hr = gs::resolve_privilege_result(block);
        if (host::failed(hr)) {
            self->result_ = {kPrivilegeDeniedCode, hr};
            self->state_ = kOperationFailed;
        } else {
            self->state_ = kOperationSucceeded;
        }
    }

    PlatformUserContext context_;
    uint32_t privilege_;
    gs::UserHandle user_ = nullptr;
    gs::AsyncBlock block_ = {};
};

class TextRequest final : public QueuedOperation {
public:
    TextRequest(const PlatformUserContext& context, NameHandle* first, NameHandle* second, const char* text,
                char* result_buffer, int32_t max_length, bool option_a, bool option_b)
        : first_(name_add_ref(first)), second_(name_add_ref(second)), context_(context),
          result_buffer_(result_buffer), max_length_(max_length), option_a_(option_a), option_b_(option_b) {
        copy_utf8_bounded(text_, sizeof text_, text, text ? std::strlen(text) : 0);
    }
    ~TextRequest() override {
        close_queue();
        name_release(first_);
        name_release(second_);
    }
    host::HResult start() override {
        block_ = {queue_, this, &TextRequest::completed, {}};
        const uint32_t kind = option_a_ ? 31u : (!option_b_ ? 40u : 29u);
        const host::HResult hr = gs::show_text_input_async(&block_, first_ ? first_->c_str() : "",
                                                           second_ ? second_->c_str() : "", text_, kind,
                                                           static_cast<uint32_t>(max_length_));
        result_ = platform_result_of(hr);
        state_ = host::failed(hr) ? kOperationFailed : kOperationStarted;
        return hr;
    }
    bool cancel(uintptr_t, uintptr_t, uintptr_t) override {
        if (state_ == kOperationStarted) gs::cancel_async(&block_);
        result_buffer_ = nullptr;
        state_ = kOperationCancelled;
        result_ = kOperationCancelledResult;
        return true;
    }

private:
    static void completed(gs::AsyncBlock* block) {
        auto* self = static_cast<TextRequest*>(block->context);
        if (operation_state_final(self->state_)) return;
        host::HResult hr = gs::get_async_status(block);
        if (host::failed(hr)) {
            self->state_ = hr == host::kErrorAbort ? kOperationCancelled : kOperationFailed;
            self->result_ = platform_result_of(hr);
            return;
        }
        size_t size = 0;
        hr = gs::get_async_result_size(block, &size);
        if (host::succeeded(hr)) {
            // The reply is read whole, then copied bounded: at most max - 1 bytes and a terminator.
            char reply[kTextRequestCapacity + 1];
            size_t used = 0;
            hr = size <= sizeof reply ? gs::get_async_result(block, reply, sizeof reply, &used) : host::kErrorInvalidArg;
            if (host::succeeded(hr)) {
                if (self->result_buffer_ && self->max_length_ > 0)
                    copy_utf8_bounded(self->result_buffer_, static_cast<size_t>(self->max_length_), reply,
                                      strnlen(reply, used));
                self->state_ = kOperationSucceeded;
                return;
            }
        }
        self->state_ = kOperationFailed;
        self->result_ = platform_result_of(hr);
    }

    char text_[kTextRequestCapacity + 1] = {};
    NameHandle* first_;
    NameHandle* second_;
    [[maybe_unused]] PlatformUserContext context_;  // the user the check was made for
    char* result_buffer_;
    int32_t max_length_;
    bool option_a_;
    bool option_b_;
    gs::AsyncBlock block_ = {};
};

}  // namespace

OperationQueue::OperationQueue() : lock_(new std::mutex) { gs::create_task_queue(&dispatch_queue_); }

OperationQueue::~OperationQueue() {
    while (count_ > 0) {
        for (int32_t i = count_ - 1; i >= 0; --i) {
            PlatformOperation* op = entries_[i].operation;
            if (op && !op->cancel(0, 0, 0)) continue;
            if (OperationHandle* h = entries_[i].handle) {
                if (op) publish(op, h);
                h->queue = nullptr;
            }
            if (op == current_) current_ = nullptr;
            delete op;
            std::lock_guard g(*lock_);
            remove_at(i);
        }
        if (count_ > 0) {
            host::sleep_ms(20);
            gs::dispatch(dispatch_queue_);
        }
    }
    gs::close_task_queue(dispatch_queue_);
    delete lock_;
}

OperationHandle* OperationQueue::add(PlatformOperation* operation) {
    auto* handle = new OperationHandle{this};
    std::lock_guard g(*lock_);
    entries_[count_++] = {handle, operation};
    return handle;
}

OperationHandle* OperationQueue::add_privilege_check(const PlatformUserContext& context, uint32_t privilege) {
    {
        // A full queue refuses the request before anything is allocated.
        std::lock_guard g(*lock_);
        if (count_ >= capacity_) return nullptr;
    }
    return add(new PrivilegeCheck(context, privilege));
}

OperationHandle* OperationQueue::add_text_request(const PlatformUserContext& context, NameHandle* first,
                                                  NameHandle* second, const char* text, char* result_buffer,
                                                  int32_t max_length, bool option_a, bool option_b) {
    {
        std::lock_guard g(*lock_);
        if (count_ >= capacity_) return nullptr;
    }
    return add(new TextRequest(context, first, second, text, result_buffer, max_length, option_a, option_b));
}

int32_t OperationQueue::index_of(const OperationHandle* handle) const {
    for (int32_t i = count_ - 1; i >= 0; --i)
        if (entries_[i].handle == handle) return i;
    return -1;
}

void OperationQueue::remove_at(int32_t i) {
    for (int32_t j = i + 1; j < count_; ++j) entries_[j - 1] = entries_[j];
    --count_;
    entries_[count_] = {};
}

void OperationQueue::publish(const PlatformOperation* operation, OperationHandle* handle) {
    handle->state = operation->state();
    operation->result(&handle->result);
}

void OperationQueue::update(uintptr_t a, uintptr_t b, uintptr_t c) {
    if (current_) {
        current_->poll(a, b, c);
        if (!operation_state_final(current_->state())) return;
        PlatformOperation* done = current_;
        for (int32_t i = 0; i < count_; ++i) {
            if (entries_[i].operation != done) continue;
            if (entries_[i].handle) publish(done, entries_[i].handle);
            std::lock_guard g(*lock_);
            remove_at(i);
            break;
        }
        delete done;
        current_ = nullptr;
    }
    if (count_ > 0) {
        {
            std::lock_guard g(*lock_);
            current_ = entries_[0].operation;
        }
        if (current_) current_->start();
    }
}

OperationHandle::~OperationHandle() {
    if (!queue) return;
    const int32_t i = queue->index_of(this);
    if (i < 0) return;
    PlatformOperation* op = queue->entries_[i].operation;
    if (op) op->cancel(0, 0, 0);
    std::lock_guard g(*queue->lock_);
    if (op == queue->current_) queue->current_ = nullptr;
    delete op;
    queue->remove_at(i);
}

bool OperationHandle::cancel(uintptr_t a, uintptr_t b, uintptr_t c) {
    if (!queue) return true;
    const int32_t i = queue->index_of(this);
    if (i < 0 || !queue->entries_[i].operation) return true;
    PlatformOperation* op = queue->entries_[i].operation;
    const bool cancelled = op->cancel(a, b, c);
    OperationQueue::publish(op, this);
    if (cancelled) {
        std::lock_guard g(*queue->lock_);
        if (op == queue->current_) queue->current_ = nullptr;
        delete op;
        queue->remove_at(i);
    }
    return cancelled;
}
