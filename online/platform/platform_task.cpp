// The platform sign-in task.
#include "online/platform/platform_task.h"

namespace sdk = host::gamesdk;

uint32_t PlatformTask::add_user_options(uint32_t flags) {
    const bool guests = flags & kSignInAllowGuests;
    const bool silent = flags & kSignInSilent;
    if (guests && silent) return 2;
    if (guests) return 6;
    if (silent) return 0;
    return 4;
}

PlatformTask* PlatformTask::create(uint32_t flags, bool dont_start) {
    auto* task = new PlatformTask;
    sdk::create_task_queue(&task->queue_);
    task->allow_guests_ = flags & kSignInAllowGuests;
    task->silent_ = flags & kSignInSilent;
    if (!dont_start) {
        task->block_ = {};
        task->block_.queue = task->queue_;
        task->block_.context = task;
        task->block_.callback = &PlatformTask::on_complete;
        const host::HResult hr = sdk::add_user_async(add_user_options(flags), &task->block_);
        if (host::failed(hr))
            task->fail(hr);
        else
            task->started_ = true;
    }
    return task;
}

PlatformTask::~PlatformTask() {
    cancel();
    sdk::close_task_queue(queue_);
    sdk::close_user_handle(user_);
}

void PlatformTask::fail(host::HResult code) {
    if (code == host::kErrorAbort) {
        task_state_ = kAsyncCancelled;
        result_ = kPlatformCancelledResult;
        return;
    }
    task_state_ = kAsyncFailed;
    result_ = {kNetPlatformCallFailed, code};
}

void PlatformTask::on_complete(sdk::AsyncBlock* block) {
    auto* task = static_cast<PlatformTask*>(block->context);
    task->started_ = false;
    if (task->task_state_ != kAsyncPending) return;  // cancelled meanwhile
    sdk::UserHandle user = nullptr;
    host::HResult hr = sdk::add_user_result(block, &user);
    if (host::succeeded(hr) && user) {
        int32_t state = 1;
        bool guest = false;
        if (host::failed(sdk::user_state(user, &state)) || state != 0) {
            hr = host::kErrorFail;
        } else if (!task->allow_guests_ && (host::failed(sdk::user_is_guest(user, &guest)) || guest)) {
            hr = host::kErrorAccessDenied;
        }
    } else if (host::succeeded(hr)) {
        hr = host::kErrorFail;
    }
    if (host::succeeded(hr)) {
        task->user_ = user;
        task->task_state_ = kAsyncSucceeded;
        task->result_ = {};
        return;
    }
    sdk::close_user_handle(user);
    task->fail(hr);
}

bool PlatformTask::update(float) {
    for (int i = 0; i < 8 && sdk::dispatch(queue_); ++i) {
    }
    return async_state_is_final(task_state_);
}

uint64_t PlatformTask::result() const {
    return static_cast<uint32_t>(result_.kind) | static_cast<uint64_t>(static_cast<uint32_t>(result_.detail)) << 32;
}

bool PlatformTask::cancel() {
    if (async_state_is_final(task_state_)) return true;
    sdk::close_user_handle(user_);
    user_ = nullptr;
    if (started_) sdk::cancel_async(&block_);
    result_ = kPlatformCancelledResult;
    task_state_ = kAsyncCancelled;
    return true;
}

void PlatformTask::adopt(sdk::UserHandle user) {
    sdk::close_user_handle(user_);
    user_ = user;
    task_state_ = kAsyncSucceeded;
    result_ = {};
}
