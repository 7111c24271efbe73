#pragma once
// The holder of one peer-SDK callback registration.
#include <cstdint>

#include "host/gamesdk/peer_sdk.h"

// One peer-SDK callback or call-result registration, unregistered when the holder goes while it
// is registered (the SDK must still be loaded then: fatal otherwise).
class PlatformCallbackHolder {
public:
    PlatformCallbackHolder() = default;
    ~PlatformCallbackHolder();
    PlatformCallbackHolder(const PlatformCallbackHolder&) = delete;
    PlatformCallbackHolder& operator=(const PlatformCallbackHolder&) = delete;

    bool register_callback(int32_t id, void* context, host::peersdk::Handler handler);
    bool register_call_result(host::peersdk::CallHandle call, int32_t id, void* context,
                              host::peersdk::Handler handler);
    void unregister();
    bool registered() const { return token_ != 0; }

private:
    uint64_t token_ = 0;
};
