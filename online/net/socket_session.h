#pragma once
// The carrier of the socket transport: one UDP socket per session member. The star session of
// the peer session connection runs over it unchanged; its control messages go straight to the
// members' socket addresses and the link reads and writes the socket itself. Members are known by
// the socket address their datagrams come from; the identity a join request claims is kept as
// the member's identifier.
#include <cstdint>

#include "online/net/peer_session_connection.h"

// What a socket session's members compare before they meet: sessions of another protocol
// version are neither listed nor joined.
constexpr int32_t kSocketSessionVersion = 1;

class SocketSessionCarrier final : public SessionCarrier {
public:
    // `identity` is the local member's 32-byte identity, `name` its display name; the socket is
    // opened by open().
    SocketSessionCarrier(const uint8_t* identity, const char* name);
    ~SocketSessionCarrier() override;  // closes the socket
    SocketSessionCarrier(const SocketSessionCarrier&) = delete;
    SocketSessionCarrier& operator=(const SocketSessionCarrier&) = delete;

    // Opens the UDP socket bound to `local` (port 0: a free port); false with open_error() set
    // when it cannot (a second call after a success changes nothing).
    bool open(const NetAddress& local);
    // False until the socket is open; open_error() has the socket layer's code of the last try.
    bool ok() const { return socket_ != 0; }
    uint32_t open_error() const { return open_error_; }
    // The address the socket is bound to.
    const NetAddress& bound_address() const { return bound_; }

    // Before the link runs: the next datagram waiting on the socket. False when none waits (or
    // the socket failed); a datagram larger than the buffer is dropped and the next one read.
    bool receive(NetAddress* out_from, uint8_t* buffer, int32_t capacity, int32_t* out_size);
    // One datagram straight to an address; false unless all of it went out.
    bool send_to(const NetAddress& to, const void* data, uint32_t size);

    int32_t link_mode() const override;
    uint64_t link_socket() const override { return socket_; }
    NetAddress own_address() override;
    void own_identity(uint8_t (&out)[32]) override;
    const char* own_name() override { return name_; }
    bool send_control(const NetAddress& to, const void* data, uint32_t size, int32_t send_kind,
                      int32_t channel) override;
    NetAddress member_address(const NetAddress& sender) override;
    void requester_identity(const NetAddress& sender, const uint8_t* claimed, uint8_t (&out)[32]) override;
    bool same_peer(const NetAddress& a, const NetAddress& b) override;
    NetAddress announced_address(const uint8_t* socket_address, const uint8_t* identity) override;

    int64_t oversized_datagrams() const { return oversized_; }

private:
    uint64_t socket_ = 0;
    uint32_t open_error_ = 0;
    NetAddress bound_;
    uint8_t identity_[32] = {};
    char name_[128] = {};
    int64_t oversized_ = 0;
};
