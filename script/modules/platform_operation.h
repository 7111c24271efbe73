#pragma once
// The polled interface of asynchronous game-platform operations, and the platform operation queue
// that runs privilege checks and text requests one at a time.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "host/gamesdk/task_queue.h"
#include "script/binding/name_handle.h"
#include "script/modules/utf8_text.h"

enum PlatformOperationState : int32_t {
    kOperationCreated = 0,
    kOperationStarted = 1,
    kOperationFailed = 2,
    kOperationSucceeded = 3,
    kOperationCancelled = 4,
};
constexpr bool operation_state_final(int32_t state) { return state >= kOperationFailed && state <= kOperationCancelled; }

// Engine result code and the platform's result code.
struct PlatformResult {
    int32_t engine_code;
    int32_t platform_code;
    bool operator==(const PlatformResult&) const = default;
};
static_assert(sizeof(PlatformResult) == 8);

constexpr int32_t kPlatformErrorCode = 0x20005;    // a platform call failed
constexpr int32_t kPrivilegeDeniedCode = 0x20007;  // a privilege could not be resolved
constexpr PlatformResult kOperationInitialResult{0, 0};
constexpr PlatformResult kOperationCancelledResult{0x20006, static_cast<int32_t>(host::kErrorAbort)};

// Converts a platform result: success keeps engine code 0.
constexpr PlatformResult platform_result_of(host::HResult hr) {
    return {host::failed(hr) ? kPlatformErrorCode : 0, hr};
}

class PlatformOperation {
public:
    virtual ~PlatformOperation() = default;
    virtual host::HResult start() = 0;
    virtual bool poll(uintptr_t a, uintptr_t b, uintptr_t c) = 0;
    virtual int32_t state() const = 0;
    virtual PlatformResult* result(PlatformResult* out) const = 0;
    virtual bool cancel(uintptr_t a, uintptr_t b, uintptr_t c) = 0;
};

// The caller's user context: the first eight bytes name the user the operation acts for.
struct PlatformUserContext {
    uint64_t user_id;
    uint8_t rest[56];
};
static_assert(sizeof(PlatformUserContext) == 64);

constexpr uint32_t kPrivilegeMultiplayer = 254;
constexpr uint32_t kPrivilegeCommunications = 247;
constexpr int32_t kTextRequestCapacity = 2048;
constexpr int32_t kOperationQueueCapacity = 8;

class OperationQueue;

struct OperationHandle {
    OperationQueue* queue;  // null once the queue is gone
    int32_t state = kOperationStarted;
    PlatformResult result = {0, 0};
    ~OperationHandle();
    // Cancels the handle's operation; true when it was cancelled or had already finished.
    bool cancel(uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0);
};

class OperationQueue {
public:
    OperationQueue();
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // A new handle for a privilege check, or null when the queue is full.
    OperationHandle* add_privilege_check(const PlatformUserContext& context, uint32_t privilege);
    OperationHandle* add_privilege_check_254(const PlatformUserContext& context) {
        return add_privilege_check(context, kPrivilegeMultiplayer);
    }
    OperationHandle* add_privilege_check_247(const PlatformUserContext& context) {
        return add_privilege_check(context, kPrivilegeCommunications);
    }
    // A new handle for a text request whose reply is copied into `result_buffer` (at most
    // max_length - 1 bytes and a terminator), or null when the queue is full.
    OperationHandle* add_text_request(const PlatformUserContext& context, NameHandle* first, NameHandle* second,
                                      const char* text, char* result_buffer, int32_t max_length, bool option_a,
                                      bool option_b);
    void update(uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0);
    bool has_pending() const { return count_ > 0; }
    int32_t count() const { return count_; }
    const PlatformOperation* current() const { return current_; }

private:
    friend struct OperationHandle;
    struct Entry {
        OperationHandle* handle;
        PlatformOperation* operation;
    };
    OperationHandle* add(PlatformOperation* operation);
    int32_t index_of(const OperationHandle* handle) const;  // searched from the last entry
    void remove_at(int32_t i);                               // under the lock
    static void publish(const PlatformOperation* operation, OperationHandle* handle);

    std::mutex* lock_;
    int32_t count_ = 0;
    int32_t capacity_ = kOperationQueueCapacity;
    Entry entries_[kOperationQueueCapacity] = {};
    host::gamesdk::TaskQueueHandle dispatch_queue_ = nullptr;
    PlatformOperation* current_ = nullptr;
};

// The owner games hold.
struct OperationQueueOwner {
    OperationQueue* queue = new OperationQueue();
    ~OperationQueueOwner() { delete queue; }
    bool has_pending() const { return queue->has_pending(); }
};
