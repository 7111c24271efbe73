#pragma once
// UDP sockets over POSIX, shaped after the platform's socket calls: handles are 64-bit (0 is no
// socket), addresses are the platform's 128-byte socket-address storage (IPv4: uint16 family 2,
// port and address in network byte order, the rest zero), every socket is non-blocking, and
// failures come back as result codes. A send that could not go out because the send buffer is
// full (the datagram may be offered again later) is kSocketRetryLater.
#include <cstddef>
#include <cstdint>

namespace host {

constexpr size_t kSocketAddressBytes = 128;
constexpr uint16_t kAddressFamilyInet = 2;

// Result codes.
constexpr uint32_t kSocketOk = 0;
constexpr uint32_t kSocketRetryLater = 0x20010;   // send buffer full; try again
constexpr uint32_t kSocketNothingWaiting = 10035; // a receive found no datagram
constexpr uint32_t kSocketInvalid = 10022;        // bad handle or argument
constexpr uint32_t kSocketMessageSize = 10040;    // datagram larger than the buffer or the carrier
constexpr uint32_t kSocketAddressInUse = 10048;
constexpr uint32_t kSocketAddressUnavailable = 10049;
constexpr uint32_t kSocketConnectionReset = 10054; // the peer's port is closed (ICMP)
constexpr uint32_t kSocketNotStarted = 10093;
constexpr uint32_t kSocketVersionUnsupported = 10092;
constexpr uint32_t kSocketFailed = 10050;         // any other failure of the system

// Start-up of the socket library with the requested version (major in the low byte). Granted is
// the version the library offers (2.2 = 0x0202). Every socket call needs a start-up first; the
// library counts start-ups and clean-ups.
uint32_t socket_startup(uint16_t requested_version, uint16_t* granted_version);
uint32_t socket_cleanup();

// A UDP socket bound to the given local address (port 0 picks a free one).
uint32_t udp_open(const void* local_address, uint64_t* out_socket);
uint32_t udp_close(uint64_t socket);
// The address the socket is bound to.
uint32_t udp_local_address(uint64_t socket, void* out_address);
// Sends one datagram; `out_sent` receives the bytes that went out.
uint32_t udp_send_to(uint64_t socket, const void* address, const void* data, int32_t size, int32_t* out_sent);
// Takes one waiting datagram (kSocketNothingWaiting when none); `out_address` (may be null)
// receives the sender. A datagram larger than the capacity is cut and reported as
// kSocketMessageSize with the bytes that fitted.
uint32_t udp_receive_from(uint64_t socket, void* buffer, int32_t capacity, int32_t* out_received,
                          void* out_address);

// Helpers on the storage.
void make_ipv4_address(void* out_address, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
uint16_t address_port(const void* address);

}  // namespace host
