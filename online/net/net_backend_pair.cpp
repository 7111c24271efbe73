/*
 * Presents two network backends as one, turning to the socket backend when the platform backend is
 * absent or yields nothing. A query opened by the platform backend is remembered, so that closing
 * it reaches the backend that owns it. Scripts can read the platform backend's name through the
 * Lua class registered at the end.
 */
#include "online/net/net_backend_pair.h"

#include <cstring>

#include "host/net/sockets.h"
#include "script/binding/lua_class.h"

void NetBackendPair::fill_local_address(void* out_storage, uint16_t port) {
    std::memset(out_storage, 0, kSocketStorageBytes);
    if (platform_) platform_->fill_local_address(out_storage, port);
    // Still 0 from the memset above if there is no platform backend or it wrote nothing.
    uint16_t family = 0;
    std::memcpy(&family, out_storage, sizeof family);
    if (family == 0 && socket_) socket_->fill_local_address(out_storage, port);
}

NetAddressQuery* NetBackendPair::open_public_address_query(char* reply, uint32_t capacity) {
    if (platform_) {
        if (NetAddressQuery* q = platform_->open_public_address_query(reply, capacity)) {
            // Only one platform query is tracked, so it has to be closed before another is opened.
            platform_query_ = q;
            return q;
        }
    }
    return socket_ ? socket_->open_public_address_query(reply, capacity) : nullptr;
}

void NetBackendPair::close_query(NetAddressQuery* query) {
    if (!query) return;
    if (query == platform_query_) {
        // Forgotten before the close, so a later socket query that happens to get the same pointer
        // value isn't sent to the platform backend.
        platform_query_ = nullptr;
        platform_->close_query(query);
    } else if (socket_) {
        socket_->close_query(query);
    }
}

NameHandle* NetBackendPair::backend_name() {
    NameHandle* name = platform_ ? platform_->backend_name() : nullptr;
    return name || !socket_ ? name : socket_->backend_name();
}

LuaBoundClass g_net_backend_pair_class;

namespace {

// Asks the platform backend alone, without the fallback of backend_name, and gives scripts an
// empty string when there is no name.
int pair_name(lua_State* L) {
    auto* pair = static_cast<NetBackendPair*>(LuaBinding::to_native(L, &g_net_backend_pair_class.descriptor, 1, nullptr));
    NameHandle* name = pair->platform_backend() ? pair->platform_backend()->backend_name() : nullptr;
    lua_pushstring(L, name ? name->c_str() : "");
    return 1;
}
const LuaMethod kPairMethods[] = {{"name", pair_name}};
const LuaClassSpec kPairSpec{.name = "NetBackendPair", .bound = &g_net_backend_pair_class,
                             .storage = kLuaStorageObject, .alignment = 8, .methods = kPairMethods};
LUA_REGISTER_CLASS(kPairSpec);

}  // namespace
