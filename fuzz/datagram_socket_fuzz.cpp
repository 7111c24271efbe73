// The datagram link's receive loop over a real loopback socket. Input: datagrams, each {16-bit
// little-endian word, bytes}: the word's low 11 bits give the size (up to 2,047, past the
// largest datagram the link reads), bit 15 picks a stranger's socket in place of the connected
// peer's. Every datagram is sent to the link's socket, then the link updates until it has read
// them all: whatever their order, each empty or oversized datagram is passed over and counted,
// and everything else reaches the link's reader.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "host/net/sockets.h"
#include "online/net/datagram_link.h"

namespace {

// Datagrams and bytes of one input: well inside a loopback socket's receive buffer, so that
// none is lost before the link reads it.
constexpr int32_t kMaxDatagrams = 32;
constexpr size_t kMaxInputBytes = 32 * 1024;

struct Endpoint {
    uint64_t socket = 0;
    NetAddress address;
    bool open() {
        uint8_t local[128];
        host::make_ipv4_address(local, 127, 0, 0, 1, 0);
        if (host::udp_open(local, &socket) != host::kSocketOk) return false;
        host::udp_local_address(socket, address.socket_address);
        return true;
    }
    // Reads whatever waits (the link's replies to the peer, leftovers of the last input).
    void drain() const {
        uint8_t buffer[2048];
        int32_t got = 0;
        for (int i = 0; i < 4096; ++i) {
            const uint64_t code = host::udp_receive_from(socket, buffer, sizeof buffer, &got, nullptr);
            if (code == host::kSocketNothingWaiting) break;
        }
    }
};

struct Sockets {
    Endpoint self, peer, stranger;
    bool ok = false;
    Sockets() {
        uint16_t granted = 0;
        host::socket_startup(0x0202, &granted);
        ok = self.open() && peer.open() && stranger.open();
    }
};

Sockets& sockets() {
    static Sockets s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > kMaxInputBytes) return 0;
    Sockets& s = sockets();
    if (!s.ok) fuzz::fail("loopback sockets did not open");
    s.self.drain();

    auto pools = std::make_unique<OwnedLinkPools>(64, 2200);
    auto peers = std::make_unique<LinkPeer[]>(kLinkSlots);
    uint32_t connected = 0b11, ignored = 0;
    peers[0].address = s.self.address;
    peers[1].address = s.peer.address;
    auto link = std::make_unique<DatagramLink>();
    link->start(kCarrierSocket, s.self.socket, &connected, &ignored, peers.get(), pools->view(), nullptr, 0, 0);

    int32_t sent = 0, bad = 0;
    size_t at = 0;
    while (at + 2 <= size && sent < kMaxDatagrams) {
        const uint16_t word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        const size_t n = word & 0x7FF;
        const Endpoint& from = (word & 0x8000) ? s.stranger : s.peer;
        // The bytes come from the input; a size past its end is filled with zero bytes.
        uint8_t datagram[2048] = {};
        const size_t take = n < size - at ? n : size - at;
        if (take) std::memcpy(datagram, data + at, take);
        at += take;
        int32_t written = 0;
        if (host::udp_send_to(from.socket, s.self.address.socket_address, datagram, static_cast<int32_t>(n), &written) !=
            host::kSocketOk)
            continue;
        ++sent;
        if (n == 0 || n > static_cast<size_t>(kMaxDatagramBytes)) ++bad;
    }
    // Every read, skipped or not, takes one of an update's receives.
    for (int32_t u = 0; u <= sent / kReceivesPerUpdate + 1; ++u) link->update(0.01f);
    fuzz::expect(link->skipped_datagrams() == bad, "every empty or oversized datagram is passed over and counted");
    for (int32_t mode : {1, 0, 2}) {
        InboundMessage* m = nullptr;
        bool removed = false;
        for (int n = 0; n < 4096 && link->dequeue(&m, mode, &removed); ++n) {
            fuzz::consume(m->length > 0 ? m->payload[m->length - 1] : 0);
            if (removed) link->release_inbound(m);
        }
    }
    link->reset();
    s.peer.drain();
    s.stranger.drain();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto datagram = [](std::vector<uint8_t> bytes, bool stranger) {
        std::vector<uint8_t> out{static_cast<uint8_t>(bytes.size()),
                                 static_cast<uint8_t>((bytes.size() >> 8) | (stranger ? 0x80 : 0))};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    // A reliable in-order message from the peer, as the link frames it.
    const std::vector<uint8_t> in_order = {'e', 'X', 'm', 'Q', 6, 13, 0, 1, 0, 1, 0, 'h', 'i'};
    const std::vector<uint8_t> alive = {'e', 'X', 'm', 'Q', 11, 7, 0};
    std::vector<uint8_t> mixed;
    for (int i = 0; i < 6; ++i) {
        for (const auto& d : {datagram({}, true), datagram(std::vector<uint8_t>(1500, 0x5A), true),
                              datagram(in_order, false)})
            mixed.insert(mixed.end(), d.begin(), d.end());
    }
    std::vector<uint8_t> plain = datagram(alive, false);
    const std::vector<uint8_t> second = datagram(in_order, false);
    plain.insert(plain.end(), second.begin(), second.end());
    return {{"strangers_between.bin", mixed}, {"peer_only.bin", plain}};
}
