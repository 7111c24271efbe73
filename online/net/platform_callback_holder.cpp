/*
 * Keeps at most one peer-SDK registration as a token, where 0 means none. Both register calls drop
 * the earlier registration before making the new one.
 */
#include "online/net/platform_callback_holder.h"

#include "script/binding/fatal_error.h"

namespace sdk = host::peersdk;

bool PlatformCallbackHolder::register_callback(int32_t id, void* context, sdk::Handler handler) {
    unregister();
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    token_ = sdk::register_callback(id, context, handler);
    return token_ != 0;
}

bool PlatformCallbackHolder::register_call_result(sdk::CallHandle call, int32_t id, void* context,
                                                  sdk::Handler handler) {
    unregister();
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    token_ = sdk::register_call_result(call, id, context, handler);
    return token_ != 0;
}

void PlatformCallbackHolder::unregister() {
    // An empty holder returns before the loaded check, so it can be destroyed without the SDK
    // being loaded.
    if (token_ == 0) return;
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    sdk::unregister(token_);
    token_ = 0;
}

PlatformCallbackHolder::~PlatformCallbackHolder() { unregister(); }
