/*
 * Wraps lower layers that may be absent or not yet up. The backend pair tries its platform
 * backend, then its socket one, and remembers a platform query so that closing it takes the same
 * route. Socket start-up must succeed before readiness is asked; its kept error decides whether
 * destruction cleans up. Callback holders keep a single token, where 0 means unregistered, and the
 * stream adaptor turns its pointer null on closing.
 */
#include "online/net/backend_helpers.h"

#include <cstring>

#include "host/net/sockets.h"
#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"

namespace sdk = host::peersdk;

// ---- backend pair

void NetBackendPair::fill_local_address(void* out_storage, uint16_t port) {
    // Zeroed first, so a platform backend that is absent or writes nothing leaves family 0 and the
    // socket backend gets its turn.
    std::memset(out_storage, 0, kSocketStorageBytes);
    if (platform_) platform_->fill_local_address(out_storage, port);
    uint16_t family = 0;
    std::memcpy(&family, out_storage, sizeof family);
    if (family == 0 && socket_) socket_->fill_local_address(out_storage, port);
}

NetAddressQuery* NetBackendPair::open_public_address_query(char* reply, uint32_t capacity) {
    if (platform_) {
        if (NetAddressQuery* q = platform_->open_public_address_query(reply, capacity)) {
            platform_query_ = q;
            return q;
        }
    }
    return socket_ ? socket_->open_public_address_query(reply, capacity) : nullptr;
}

void NetBackendPair::close_query(NetAddressQuery* query) {
    if (!query) return;
    // A match implies platform_ is set, since only a query it opened is stored here; other queries
    // go to the socket backend.
    if (query == platform_query_) {
        platform_query_ = nullptr;
        platform_->close_query(query);
    } else if (socket_) {
        socket_->close_query(query);
    }
}

NameHandle* NetBackendPair::backend_name() {
    NameHandle* name = platform_ ? platform_->backend_name() : nullptr;
    // Groups as (name || !socket_) ? name : ..., so the result is null when the platform gives no
    // name and there is no socket backend.
    return name || !socket_ ? name : socket_->backend_name();
}

// ---- socket start-up

bool SocketStartup::start() {
    uint16_t granted = 0;
    const uint32_t code = host::socket_startup(kVersion, &granted);
    if (code != host::kSocketOk) {
        error_ = NetErrorPair{code, 0};
        return false;
    }
    if (granted != kVersion) {
        // The start itself succeeded: undo it now, since the kept error bars the later clean-up.
        host::socket_cleanup();
        error_ = NetErrorPair{kWrongVersion, 0};
        return false;
    }
    // Set only once the version is accepted. A signed-off user still makes start return false, but
    // the sockets stay up and the destructor cleans them up.
    started_ = true;
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    // The stand-in's interfaces all exist once it is loaded; the user must be signed on.
    interface_missing_ = false;
    return sdk::signed_on();
}

bool SocketStartup::is_ready() const {
    // Before start has got past its SDK check this answers false without reaching the fatal error
    // below.
    if (interface_missing_) return false;
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    return sdk::signed_on();
}

SocketStartup::~SocketStartup() {
    if (started_ && error_.code == 0) host::socket_cleanup();
}

// ---- callback holder

bool PlatformCallbackHolder::register_callback(int32_t id, void* context, sdk::Handler handler) {
    // Drops an earlier registration first, because the new token overwrites the only record of it.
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
    // An idle holder returns before the SDK check, so it can be destroyed after the SDK is
    // unloaded.
    if (token_ == 0) return;
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    sdk::unregister(token_);
    token_ = 0;
}

PlatformCallbackHolder::~PlatformCallbackHolder() { unregister(); }

// ---- counting stream

int64_t CountingStream::size() {
    // -1 means not yet known, so a size of 0 is cached too; a cached size is still answered after
    // close.
    if (cached_size_ >= 0) return cached_size_;
    if (!inner_) return 0;
    cached_size_ = inner_->size();
    return cached_size_;
}

uint32_t CountingStream::read(void* buffer, uint32_t n) {
    const uint32_t got = inner_ ? inner_->read(buffer, n) : 0;
    // Counts what was moved, not what was asked: a read of 10 that returns 3 adds 3.
    position += got;
    return got;
}

uint32_t CountingStream::write(const void* data, uint32_t n) {
    const uint32_t put = inner_ ? inner_->write(data, n) : 0;
    position += put;
    return put;
}

void CountingStream::close() {
    if (inner_) inner_->close();
    inner_ = nullptr;
}

bool CountingStream::at_end() { return !inner_ || position >= size(); }

// ---- script class

LuaBoundClass g_net_backend_pair_class;

namespace {

int pair_name(lua_State* L) {
    auto* pair = static_cast<NetBackendPair*>(LuaBinding::to_native(L, &g_net_backend_pair_class.descriptor, 1, nullptr));
    // Asks the platform backend alone, without the socket fall-back of
    // NetBackendPair::backend_name; no name becomes an empty string.
    NameHandle* name = pair->platform_backend() ? pair->platform_backend()->backend_name() : nullptr;
    lua_pushstring(L, name ? name->c_str() : "");
    return 1;
}
const LuaMethod kPairMethods[] = {{"name", pair_name}};
const LuaClassSpec kPairSpec{.name = "NetBackendPair", .bound = &g_net_backend_pair_class,
                             .storage = kLuaStorageObject, .alignment = 8, .methods = kPairMethods};
LUA_REGISTER_CLASS(kPairSpec);

}  // namespace
