#pragma once
// Signs a user in to the task-queue platform: one add-user operation of the SDK on a queue of its
// own, polled like every asynchronous operation. Its completion runs inside `update`, on the
// owner's thread.
#include <cstdint>

#include "host/gamesdk/task_queue.h"
#include "online/web/net_result.h"
#include "platform/files/async_operation.h"

// Flag bits of `PlatformTask::create`.
constexpr uint32_t kSignInAllowGuests = 1u << 0;
constexpr uint32_t kSignInSilent = 1u << 1;

// What cancelled platform operations report.
constexpr NetResult kPlatformCancelledResult{1, 0};
// The kind a failed SDK call reports; the detail is the SDK's code.
constexpr int32_t kNetPlatformCallFailed = 0x10001;

class PlatformTask final : public AsyncOperation {
public:
    // Creates the task and, unless `dont_start`, starts adding a user.
    static PlatformTask* create(uint32_t flags, bool dont_start);
    // The add-user option bits for the flags: both 2, guests only 6, neither 4, silent only 0.
    static uint32_t add_user_options(uint32_t flags);
    ~PlatformTask() override;

    void start() override {}
    bool update(float dt) override;
    int32_t state() const override { return task_state_; }
    uint64_t result() const override;
    bool cancel() override;

    NetResult net_result() const { return result_; }
    // The signed-in user once the task succeeded (owned by the task).
    host::gamesdk::UserHandle user() const { return user_; }
    // Takes over an already signed-in user: the task holds it and has succeeded.
    void adopt(host::gamesdk::UserHandle user);

private:
    PlatformTask() = default;
    static void on_complete(host::gamesdk::AsyncBlock* block);
    void fail(host::HResult code);

    int32_t task_state_ = kAsyncPending;
    NetResult result_{};
    host::gamesdk::TaskQueueHandle queue_ = nullptr;
    host::gamesdk::AsyncBlock block_{};
    host::gamesdk::UserHandle user_ = nullptr;
    bool allow_guests_ = false;
    bool silent_ = false;
    bool started_ = false;
};
