#include "online/net/socket_startup.h"

#include "host/gamesdk/peer_sdk.h"
#include "host/net/sockets.h"
#include "script/binding/fatal_error.h"

namespace sdk = host::peersdk;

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
    started_ = true;
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    // The stand-in's interfaces all exist once it is loaded; the user must be signed on.
    interface_missing_ = false;
    return sdk::signed_on();
}

bool SocketStartup::is_ready() const {
    if (interface_missing_) return false;
    if (!sdk::loaded()) fatal_error("online backend: the peer SDK is not loaded");
    return sdk::signed_on();
}

SocketStartup::~SocketStartup() {
    if (started_ && error_.code == 0) host::socket_cleanup();
}
