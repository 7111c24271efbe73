/*
 * Forwards datagrams between two sockets on the caller's clock. pump has read_face draw loss,
 * duplication and delay for what arrived, then sends the entries of held_ that are due. open must
 * succeed before pump is called. All draws come from one seeded state, so the same seed and
 * arrival order give the same choices.
 */
#include "host/testing/datagram_relay.h"

#include <cstring>

#include "host/net/sockets.h"

namespace host::testing {

DatagramRelay::DatagramRelay(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {
    uint16_t granted;
    socket_startup(0x0202, &granted);
}

DatagramRelay::~DatagramRelay() {
    if (face_a_) udp_close(face_a_);
    if (face_b_) udp_close(face_b_);
    socket_cleanup();
}

double DatagramRelay::next_unit() {
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits over 2^53 give a value from 0 up to but not including 1, so a loss of 1.0
    // drops everything and 0.0 nothing.
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

bool DatagramRelay::open(const void* endpoint_a, const void* endpoint_b) {
    std::memcpy(endpoint_a_, endpoint_a, 128);
    std::memcpy(endpoint_b_, endpoint_b, 128);
    uint8_t local[128];
    // Port 0 lets the system pick a free port, which is why the addresses are read back below.
    make_ipv4_address(local, 127, 0, 0, 1, 0);
    if (udp_open(local, &face_a_) != kSocketOk || udp_open(local, &face_b_) != kSocketOk) return false;
    return udp_local_address(face_a_, face_a_address_) == kSocketOk &&
           udp_local_address(face_b_, face_b_address_) == kSocketOk;
}

void DatagramRelay::read_face(uint64_t socket, const uint8_t* expected_from, bool to_b, RelayDirection& d,
                              double now_s) {
    uint8_t buffer[2048];
    // The bound lets pump return even if datagrams keep arriving.
    for (int i = 0; i < 4096; ++i) {
        int32_t got = 0;
        uint8_t from[128];
        const uint32_t code = udp_receive_from(socket, buffer, sizeof buffer, &got, from);
        if (code == kSocketNothingWaiting) break;
        if (code != kSocketOk) continue;
        // Eight bytes cover the family, port and IPv4 address; the rest of the buffer is not
        // compared.
        if (std::memcmp(from, expected_from, 8) != 0) {
            ++d.strangers;
            continue;
        }
        ++d.received;
        d.arrivals.emplace_back(now_s, got);
        if (next_unit() < d.loss) {
            ++d.dropped;
            continue;
        }
        const int copies = next_unit() < d.duplicate ? 2 : 1;
        if (copies == 2) ++d.duplicated;
        // Each copy draws its own jitter: at 1.0 s with delay 0.05, jitter 0.02 and a draw of 0.5,
        // it is due at 1.06.
        for (int c = 0; c < copies; ++c)
            held_.push_back(Held{now_s + d.delay_s + d.jitter_s * next_unit(), to_b,
                                 std::vector<uint8_t>(buffer, buffer + got)});
    }
}

void DatagramRelay::pump(double now_s) {
    // Reading comes first, so a datagram with no delay can go out in the same call.
    read_face(face_a_, endpoint_a_, true, a_to_b, now_s);
    read_face(face_b_, endpoint_b_, false, b_to_a, now_s);
    for (size_t i = 0; i < held_.size();) {
        Held& h = held_[i];
        if (h.due > now_s) {
            ++i;
            continue;
        }
        int32_t sent = 0;
        const uint32_t code = h.to_b ? udp_send_to(face_b_, endpoint_b_, h.bytes.data(), static_cast<int32_t>(h.bytes.size()), &sent)
                                     : udp_send_to(face_a_, endpoint_a_, h.bytes.data(), static_cast<int32_t>(h.bytes.size()), &sent);
        // The datagram stays held and is tried again on the next pump.
        if (code == kSocketRetryLater) {
            ++i;
            continue;
        }
        RelayDirection& d = h.to_b ? a_to_b : b_to_a;
        if (code == kSocketOk) {
            ++d.delivered;
            d.delivered_bytes += sent;
        }
        // The index stays put because erase moves the next entry into this slot.
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace host::testing
