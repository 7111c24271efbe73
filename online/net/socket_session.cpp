/*
 * Carries session traffic over one UDP socket that the link and the control messages share. open()
 * must succeed first: until then socket_ is 0, and receive() and send_to() return false. Members
 * are told apart by socket address, while identities are only copied along into the addresses
 * handed out.
 */
#include "online/net/socket_session.h"

#include <cstdio>
#include <cstring>

#include "host/net/sockets.h"

// A null identity leaves the 32 bytes zero, a null name becomes empty, and a longer name is cut to
// 127 characters and a terminator.
SocketSessionCarrier::SocketSessionCarrier(const uint8_t* identity, const char* name) {
    if (identity) std::memcpy(identity_, identity, sizeof identity_);
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

bool SocketSessionCarrier::open(const NetAddress& local) {
    if (socket_) return true;
    uint16_t granted = 0;
    if (host::socket_startup(0x0202, &granted) != host::kSocketOk) {
        open_error_ = host::kSocketNotStarted;
        return false;
    }
    // The handle goes into a local first, so a failed open leaves socket_ at 0 and the cleanup
    // here is the only one for this start-up.
    uint64_t s = 0;
    open_error_ = host::udp_open(local.socket_address, &s);
    if (open_error_ != host::kSocketOk) {
        host::socket_cleanup();
        return false;
    }
    socket_ = s;
    // Reads the address back from the socket, because with port 0 the port is known only after the
    // bind.
    host::udp_local_address(socket_, bound_.socket_address);
    return true;
}

// A nonzero socket_ means one start-up is still owed its cleanup; the socket is closed before
// that.
SocketSessionCarrier::~SocketSessionCarrier() {
    if (!socket_) return;
    host::udp_close(socket_);
    host::socket_cleanup();
}

// Loops past results that carry no datagram, and any other error ends the call with false.
// out_size is written only on success.
bool SocketSessionCarrier::receive(NetAddress* out_from, uint8_t* buffer, int32_t capacity, int32_t* out_size) {
    if (!socket_) return false;
    for (;;) {
        int32_t got = 0;
        const uint32_t code = host::udp_receive_from(socket_, buffer, capacity, &got, out_from->socket_address);
        if (code == host::kSocketMessageSize) {
            ++oversized_;  // no datagram of the protocol is this large
            continue;
        }
        // A closed port answering an earlier send is no datagram; the next one may be.
        if (code == host::kSocketConnectionReset) continue;
        if (code != host::kSocketOk) return false;
        *out_size = got;
        return true;
    }
}

bool SocketSessionCarrier::send_to(const NetAddress& to, const void* data, uint32_t size) {
    if (!socket_) return false;
    int32_t sent = 0;
    return host::udp_send_to(socket_, to.socket_address, data, static_cast<int32_t>(size), &sent) == host::kSocketOk &&
           sent == static_cast<int32_t>(size);
}

int32_t SocketSessionCarrier::link_mode() const { return kCarrierSocket; }

NetAddress SocketSessionCarrier::own_address() {
    NetAddress a(bound_.socket_address);
    std::memcpy(a.identity, identity_, sizeof identity_);
    a.identity_present = 1;
    return a;
}

void SocketSessionCarrier::own_identity(uint8_t (&out)[32]) { std::memcpy(out, identity_, sizeof out); }

// Control data goes out as a plain datagram: the send kind and channel are ignored, so nothing
// here adds delivery or order.
bool SocketSessionCarrier::send_control(const NetAddress& to, const void* data, uint32_t size, int32_t,
                                        int32_t) {
    return send_to(to, data, size);
}

NetAddress SocketSessionCarrier::member_address(const NetAddress& sender) { return NetAddress(sender.socket_address); }

// Nothing vouches for a socket peer's identity: the claimed one is kept, and the peer is told
// apart from others by its address.
void SocketSessionCarrier::requester_identity(const NetAddress&, const uint8_t* claimed, uint8_t (&out)[32]) {
    std::memcpy(out, claimed, sizeof out);
}

// Identities are not compared, so one identity claimed from two ports counts as two peers.
bool SocketSessionCarrier::same_peer(const NetAddress& a, const NetAddress& b) {
    return NetAddress::equals(a.socket_address, b.socket_address);
}

// Both pointers must be valid, and identity must have 32 readable bytes.
NetAddress SocketSessionCarrier::announced_address(const uint8_t* socket_address, const uint8_t* identity) {
    NetAddress a(socket_address);
    std::memcpy(a.identity, identity, 32);
    a.identity_present = 1;
    return a;
}
