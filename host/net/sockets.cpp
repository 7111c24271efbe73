/*
 * Opens, binds and uses non-blocking UDP sockets, translating at each call between the caller's
 * 128-byte address storage and sockaddr_in, and from errno to result codes. A process-wide atomic
 * count of start-ups gates the opening of sockets: with the count at zero udp_open refuses. The
 * handle is the descriptor plus one, so no table of sockets is kept.
 */
#include "host/net/sockets.h"

#include "host/net/net_hooks.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace host {
namespace {

std::atomic<int> g_startups{0};

// Must be given errno before another system call can change it. A full send buffer and ENOBUFS
// both become kSocketRetryLater; errors not listed become kSocketFailed.
uint32_t code_of(int error) {
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case ENOBUFS:
            return kSocketRetryLater;
        case EMSGSIZE:
            return kSocketMessageSize;
        case EADDRINUSE:
            return kSocketAddressInUse;
        case EADDRNOTAVAIL:
            return kSocketAddressUnavailable;
        case ECONNREFUSED:
        case ECONNRESET:
            return kSocketConnectionReset;
        case EBADF:
        case EINVAL:
        case ENOTSOCK:
            return kSocketInvalid;
        default:
            return kSocketFailed;
    }
}

// Reads the first 8 bytes only: family, port, address. They are copied with memcpy, so the storage
// needs no alignment, and port and address stay in network order. A family other than 2 is refused
// before `out` is touched.
bool to_native(const void* address, sockaddr_in& out) {
    uint16_t family;
    std::memcpy(&family, address, 2);
    if (family != kAddressFamilyInet) return false;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    std::memcpy(&out.sin_port, static_cast<const unsigned char*>(address) + 2, 2);
    std::memcpy(&out.sin_addr.s_addr, static_cast<const unsigned char*>(address) + 4, 4);
    return true;
}

void from_native(const sockaddr_in& in, void* out_address) {
    auto* p = static_cast<unsigned char*>(out_address);
    std::memset(p, 0, kSocketAddressBytes);
    const uint16_t family = kAddressFamilyInet;
    std::memcpy(p, &family, 2);
    std::memcpy(p + 2, &in.sin_port, 2);
    std::memcpy(p + 4, &in.sin_addr.s_addr, 4);
}

// Descriptor 0 is valid and travels as handle 1; handle 0 comes back as -1, which callers reject.
int fd_of(uint64_t socket) { return socket == 0 ? -1 : static_cast<int>(socket - 1); }

}  // namespace

namespace net_hooks {
StartupAnswer g_startup_answer = nullptr;
int32_t live_startups() { return g_startups.load(); }
}  // namespace net_hooks

uint32_t socket_startup(uint16_t requested_version, uint16_t* granted_version) {
    if (net_hooks::StartupAnswer answer = net_hooks::g_startup_answer) {
        const uint32_t code = answer(requested_version, granted_version);
        if (code == kSocketOk) g_startups.fetch_add(1);
        return code;
    }
    if (granted_version) *granted_version = 0x0202;
    // The major version is the low byte: 0x0202 gives 2 and passes, 0x0101 gives 1 and is refused.
    // The granted version has been written by then in both cases.
    const uint8_t major = requested_version & 0xFF;
    if (major < 2) return kSocketVersionUnsupported;
    g_startups.fetch_add(1);
    return kSocketOk;
}

uint32_t socket_cleanup() {
    int n = g_startups.load();
    // A failed exchange reloads n, so the loop tries again with the current count and never takes
    // it below zero. After a successful exchange n still holds the old count, which is why a
    // positive n means success.
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0 ? kSocketOk : kSocketNotStarted;
}

uint32_t udp_open(const void* local_address, uint64_t* out_socket) {
    if (!out_socket || !local_address) return kSocketInvalid;
    *out_socket = 0;
    if (g_startups.load() <= 0) return kSocketNotStarted;
    sockaddr_in local;
    if (!to_native(local_address, local)) return kSocketInvalid;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return code_of(errno);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The code is taken before the close, which may overwrite errno.
        const uint32_t code = code_of(errno);
        ::close(fd);
        return code;
    }
    *out_socket = static_cast<uint64_t>(fd) + 1;
    return kSocketOk;
}

uint32_t udp_close(uint64_t socket) {
    const int fd = fd_of(socket);
    if (fd < 0) return kSocketInvalid;
    return ::close(fd) == 0 ? kSocketOk : code_of(errno);
}

uint32_t udp_local_address(uint64_t socket, void* out_address) {
    const int fd = fd_of(socket);
    if (fd < 0 || !out_address) return kSocketInvalid;
    sockaddr_in a;
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return code_of(errno);
    from_native(a, out_address);
    return kSocketOk;
}

uint32_t udp_send_to(uint64_t socket, const void* address, const void* data, int32_t size, int32_t* out_sent) {
    if (out_sent) *out_sent = 0;
    const int fd = fd_of(socket);
    sockaddr_in to;
    // Null data is accepted with size 0, which sends an empty datagram. A negative size must be
    // stopped here, before the cast to size_t turns it into a huge length.
    if (fd < 0 || !address || (!data && size > 0) || size < 0 || !to_native(address, to)) return kSocketInvalid;
    const ssize_t n = ::sendto(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                               sizeof to);
    if (n < 0) return code_of(errno);
    if (out_sent) *out_sent = static_cast<int32_t>(n);
    return kSocketOk;
}

uint32_t udp_receive_from(uint64_t socket, void* buffer, int32_t capacity, int32_t* out_received,
                          void* out_address) {
    if (out_received) *out_received = 0;
    const int fd = fd_of(socket);
    if (fd < 0 || !buffer || capacity < 0) return kSocketInvalid;
    sockaddr_in from;
    socklen_t len = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's full length even when the buffer is smaller.
    // With capacity 512 and a datagram of 700 bytes, n is 700, `out_received` gets 512 and the
    // result is kSocketMessageSize; the rest is lost.
    const ssize_t n =
        ::recvfrom(fd, buffer, static_cast<size_t>(capacity), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
        const int e = errno;
        // On a receive EAGAIN means an empty queue, so it is caught here before code_of would
        // report it as a full send buffer.
        return (e == EAGAIN || e == EWOULDBLOCK) ? kSocketNothingWaiting : code_of(e);
    }
    if (out_address) from_native(from, out_address);
    const int32_t got = n > capacity ? capacity : static_cast<int32_t>(n);
    if (out_received) *out_received = got;
    return n > capacity ? kSocketMessageSize : kSocketOk;
}

void make_ipv4_address(void* out_address, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    sockaddr_in in;
    std::memset(&in, 0, sizeof in);
    in.sin_port = htons(port);
    const uint32_t host_order = (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
    in.sin_addr.s_addr = htonl(host_order);
    from_native(in, out_address);
}

// The bytes 0x1F 0x90 at offset 2 give port 8080.
uint16_t address_port(const void* address) {
    uint16_t be;
    std::memcpy(&be, static_cast<const unsigned char*>(address) + 2, 2);
    return ntohs(be);
}

}  // namespace host
