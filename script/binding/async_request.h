#pragma once
// The engine's asynchronous request interface: request queues and scripts poll a request's state
// (1 pending, 3 complete, 4 cancelled) and read its 8-byte status record when it is done.
#include <cstdint>

struct AsyncRequestStatus {
    int32_t code;
    int32_t detail;
};
static_assert(sizeof(AsyncRequestStatus) == 8);

enum AsyncRequestState : int32_t {
    kAsyncRequestPending = 1,
    kAsyncRequestComplete = 3,
    kAsyncRequestCancelled = 4,
};

// The one status record every cancelled request reports.
inline constexpr AsyncRequestStatus kCancelledRequestStatus{-1, 4};

class AsyncRequestInterface {
public:
    virtual ~AsyncRequestInterface() = default;
    virtual void reserved() {}
    // True when the request is no longer pending.
    virtual bool update(float dt) = 0;
    virtual int32_t state() const = 0;
    virtual AsyncRequestStatus result() const = 0;
    virtual bool cancel() = 0;
};
