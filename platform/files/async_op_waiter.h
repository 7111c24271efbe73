#pragma once
// An asynchronous operation that does no work of its own: it owns one inner object that can be
// asked whether it is done, and succeeds as soon as that object says so.
#include "platform/files/async_operation.h"

class AsyncDoneQuery {
public:
    virtual ~AsyncDoneQuery() = default;
    virtual bool done(float dt) = 0;
};

class AsyncOpWaiter : public AsyncOperation {
public:
    // Takes ownership of the inner object (may be null).
    explicit AsyncOpWaiter(AsyncDoneQuery* inner) : inner_(inner) {}
    ~AsyncOpWaiter() override { delete inner_; }
    void start() override {
        if (state_ == kAsyncCreated) state_ = kAsyncPending;
    }
    // Running: succeeds once the inner object is done. In any other state: succeeds at once.
    bool update(float dt) override {
        if (state_ == kAsyncPending) {
            if (!inner_ || inner_->done(dt)) state_ = kAsyncSucceeded;
        } else {
            state_ = kAsyncSucceeded;
        }
        return async_state_is_final(state());
    }
    int32_t state() const override { return state_; }
    uint64_t result() const override { return 0; }  // success carries no value
    bool cancel() override {
        state_ = kAsyncCancelled;
        return true;
    }

private:
    AsyncDoneQuery* inner_;
    int32_t state_ = kAsyncCreated;
};
