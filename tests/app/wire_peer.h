#pragma once
// A peer of the test's own that speaks the engine's datagram protocol on loopback, for engine-run
// tests of peers that do what no engine does: join requests from strangers, members that name
// what they should not, hosts that trickle. The messages are built here byte by byte from the
// protocol's layout (little-endian; every message a 7-byte header of the tag "eXmQ", a type and
// its whole length), not from the engine's own records, so a test pins the wire as it stands.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

// Message types and control subtypes of the protocol.
constexpr uint8_t kControl = 1, kAck0 = 2, kAck1 = 3, kInOrder = 6, kOnArrival = 7, kKeepAlive = 11;
constexpr uint8_t kQuery = 1, kDescription = 2, kJoinRequest = 3, kJoinAccept = 4, kRefusal = 5, kLeave = 6;
// The session's data inside a sequenced message: a 4-byte kind (1) before the session layer's
// bytes, whose first byte is their type.
constexpr uint32_t kSessionData = 1;
constexpr uint8_t kWelcomeFragment = 0x10, kNameRefs = 0x12, kJoinGivenUp = 0x14, kJoinComplete = 0x15;

inline void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void append16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void append32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A message of `length` bytes with its header written and the rest zero.
inline Bytes message(uint8_t type, size_t length) {
    Bytes b(length, 0);
    const uint8_t tag[4] = {'e', 'X', 'm', 'Q'};
    std::memcpy(b.data(), tag, 4);
    b[4] = type;
    put16(b, 5, static_cast<uint32_t>(length));
    return b;
}
inline Bytes control(uint8_t subtype, size_t length) {
    Bytes b = message(kControl, length);
    b[7] = subtype;
    return b;
}
// The query a search sends (13 bytes: the protocol version at 8).
inline Bytes query(uint8_t version) {
    Bytes b = control(kQuery, 13);
    b[8] = version;
    return b;
}
// A join request (433 bytes): version at 8, the session key at 9, a 256-byte payload at 13, an
// extra byte at 269 and its count at 270, the requester's 33-byte identity at 272, its name
// (128 bytes, zero-terminated) at 305.
inline Bytes join_request(uint8_t version, uint32_t key, uint8_t identity_tag, const std::string& name) {
    Bytes b = control(kJoinRequest, 433);
    b[8] = version;
    put32(b, 9, key);
    for (size_t i = 0; i < 8; ++i) b[272 + i] = static_cast<uint8_t>(identity_tag + i);
    std::memcpy(b.data() + 305, name.data(), std::min<size_t>(name.size(), 127));
    return b;
}
// A session's description (640 bytes): version at 8, key at 9, the host's 32-byte identity at 13,
// the description block at 46, the lobby at 390, the word 8 at 510 and the host's name at 512.
inline Bytes description(uint8_t version, uint32_t key, uint8_t identity_tag, const std::string& name) {
    Bytes b = control(kDescription, 640);
    b[8] = version;
    put32(b, 9, key);
    for (size_t i = 0; i < 8; ++i) b[13 + i] = static_cast<uint8_t>(identity_tag + i);
    put16(b, 510, 8);
    std::memcpy(b.data() + 512, name.data(), std::min<size_t>(name.size(), 127));
    return b;
}
// A join accept (734 bytes): the granted slot at 8, the host's payload at 9, the description block
// at 268, extra data at 612 with its count at 732.
inline Bytes join_accept(uint8_t slot) {
    Bytes b = control(kJoinAccept, 734);
    b[8] = slot;
    return b;
}
// A sequenced message (11-byte header: sequence at 7, sender slot at 9, channel at 10).
inline Bytes sequenced(uint8_t type, uint16_t sequence, uint8_t sender, uint8_t channel, const Bytes& payload) {
    Bytes b = message(type, 11 + payload.size());
    put16(b, 7, sequence);
    b[9] = sender;
    b[10] = channel;
    std::memcpy(b.data() + 11, payload.data(), payload.size());
    return b;
}
inline Bytes ack(uint8_t channel, uint16_t sequence) {
    Bytes b = message(channel == 0 ? kAck0 : kAck1, 9);
    put16(b, 7, sequence);
    return b;
}
inline Bytes keep_alive() { return message(kKeepAlive, 7); }
// The session layer's bytes behind the 4-byte kind of session data.
inline Bytes session_data(const Bytes& hub) {
    Bytes b;
    append32(b, kSessionData);
    b.insert(b.end(), hub.begin(), hub.end());
    return b;
}
// A name reference of the name table: the id, the length field and the text it counts.
inline void append_name_ref(Bytes& refs, uint16_t id, const std::string& text_and_zero) {
    append16(refs, id);
    append16(refs, static_cast<uint32_t>(text_and_zero.size()));
    refs.insert(refs.end(), text_and_zero.begin(), text_and_zero.end());
}
inline std::string with_zero(const std::string& text) { return text + std::string(1, '\0'); }

// The messages of one datagram, each whole with its header; a malformed tail ends the list.
inline std::vector<Bytes> messages_of(const Bytes& datagram) {
    std::vector<Bytes> out;
    for (size_t at = 0; datagram.size() - at >= 7;) {
        const size_t length = get16(datagram.data() + at + 5);
        if (length < 7 || length > datagram.size() - at || std::memcmp(datagram.data() + at, "eXmQ", 4) != 0) break;
        out.emplace_back(datagram.begin() + static_cast<ptrdiff_t>(at), datagram.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
    }
    return out;
}

// FNV-1a over the lower-cased text: the key of a kind of session (its name).
inline uint32_t session_kind_key(const std::string& name) {
    uint32_t x = 2166136261u;
    for (unsigned char c : name) x = (x ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 16777619u;
    return x;
}

// A UDP socket on 127.0.0.1.
class Socket {
public:
    Socket() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Socket() { close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    uint16_t port() const { return port_; }
    void send_to(uint16_t port, const Bytes& bytes) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // One datagram and the port it came from, waiting at most `ms`; false when none came.
    bool receive(Bytes* out, uint16_t* from, int ms) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        uint8_t buffer[2048];
        sockaddr_in a{};
        socklen_t n = sizeof a;
        const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &n);
        if (got < 0) return false;
        out->assign(buffer, buffer + got);
        if (from) *from = ntohs(a.sin_port);
        return true;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// What one end's datagrams travel by: a socket toward the far end's port, or another carrier (a
// platform's packets). The control messages of a join travel outside the link: on a socket the
// same way, on a platform on a channel of their own.
class Carrier {
public:
    virtual ~Carrier() = default;
    virtual void send(const Bytes& datagram) = 0;
    // One datagram of the far end, waiting at most `ms`; false when none came.
    virtual bool receive(Bytes* out, int ms) = 0;
    virtual void send_control(const Bytes& message) { send(message); }
    virtual bool receive_control(Bytes* out, int ms) { return receive(out, ms); }
};

// A socket toward one port: what comes from other ports is passed over.
class SocketCarrier final : public Carrier {
public:
    SocketCarrier(const Socket& socket, uint16_t to) : socket_(socket), to_(to) {}
    void send(const Bytes& datagram) override { socket_.send_to(to_, datagram); }
    bool receive(Bytes* out, int ms) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        uint16_t from = 0;
        do {
            if (!socket_.receive(out, &from, ms)) return false;
            if (from == to_) return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

private:
    const Socket& socket_;
    uint16_t to_;
};

// The far end of one link as the engine's datagram link sees it: every sequenced message that
// comes is acknowledged, session data on channel 0 is kept in order, keep-alives go out, and
// session data sent goes in order on channel 0 under the peer's own slot.
class LinkEnd {
public:
    LinkEnd(const Socket& socket, uint16_t to, uint8_t own_slot)
        : own_(std::make_unique<SocketCarrier>(socket, to)), carrier_(*own_), slot_(own_slot) {}
    LinkEnd(Carrier& carrier, uint8_t own_slot) : carrier_(carrier), slot_(own_slot) {}
    void set_slot(uint8_t slot) { slot_ = slot; }
    // Acts on one datagram of the far end.
    void take(const Bytes& datagram) {
        for (const Bytes& m : messages_of(datagram)) {
            const uint8_t type = m[4];
            if (type < 4 || type > 7 || m.size() < 11) continue;
            const uint16_t sequence = static_cast<uint16_t>(get16(m.data() + 7));
            const uint8_t channel = m[10];
            carrier_.send(ack(channel, sequence));
            if (channel != 0 || sequence != expected_) continue;  // loopback keeps order; a resend is old
            ++expected_;
            if (m.size() >= 15 && get32(m.data() + 11) == kSessionData) data.emplace_back(m.begin() + 15, m.end());
        }
    }
    void send_data(const Bytes& hub) { carrier_.send(sequenced(kInOrder, next_++, slot_, 0, session_data(hub))); }
    // Reads what came for up to `ms`, keeping the link alive.
    void pump(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            Bytes d;
            while (carrier_.receive(&d, 5)) take(d);
            if (std::chrono::steady_clock::now() - last_alive_ > std::chrono::milliseconds(300)) {
                carrier_.send(keep_alive());
                last_alive_ = std::chrono::steady_clock::now();
            }
        } while (std::chrono::steady_clock::now() < end);
    }
    std::vector<Bytes> data;  // session data received on channel 0, in order

private:
    std::unique_ptr<SocketCarrier> own_;
    Carrier& carrier_;
    uint8_t slot_;
    uint16_t next_ = 0;
    uint16_t expected_ = 0;
    std::chrono::steady_clock::time_point last_alive_{};
};

}  // namespace wire
