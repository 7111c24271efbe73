#pragma once
// The interface of asynchronous operations that their owners poll once per frame: the user file
// store's request handles and jobs, and the file service's handles.
#include <cstdint>

enum AsyncState : int32_t {
    kAsyncCreated = 0,
    kAsyncPending = 1,
    kAsyncFailed = 2,
    kAsyncSucceeded = 3,
    kAsyncCancelled = 4,
};

constexpr bool async_state_is_final(int32_t state) { return static_cast<uint32_t>(state - 2) <= 2; }

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual void start() = 0;
    // Drives the work (dt is ignored by the file operations); true when the state is final.
    virtual bool update(float dt) = 0;
    virtual int32_t state() const = 0;
    // The 8-byte result code; its low 32 bits decide: 0 is success.
    virtual uint64_t result() const = 0;
    // Requests cancellation; true when the operation stopped at once.
    virtual bool cancel() = 0;
    // Whether the operation should run on when its owner drops it.
    virtual bool query() const { return false; }
    virtual uint32_t user_id() const { return 0; }
};
