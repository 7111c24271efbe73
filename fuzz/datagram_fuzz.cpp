// The datagram reader of the link. Input: datagrams, each {16-bit little-endian size, bytes},
// until the input ends; the first byte of each size's high half picks the sender (bit 7 set: a
// stranger, else the connected peer). Every datagram goes through DatagramLink::receive, then
// every deliverable message is taken on both channels and as control, so the queueing,
// acknowledgement, ordering and delivery paths all run on the bytes.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "online/net/datagram_link.h"

namespace {

// Holds a started link and all it works on. The link is declared last and so destroyed first,
// while the pools, peers and masks whose addresses it was given still exist.
struct Harness {
    OwnedLinkPools pools{64, 2200};
    LinkPeer peers[kLinkSlots];
    // One bit for each slot, set for the three peers that get an address below.
    uint32_t connected = 0b111;
    uint32_t ignored = 0;
    DatagramLink link;
    Harness() {
        // The addresses differ only in their port, which is what tells one sender from another.
        peers[0].address = NetAddress::ipv4(127, 0, 0, 1, 1000);
        peers[1].address = NetAddress::ipv4(127, 0, 0, 1, 1001);
        peers[2].address = NetAddress::ipv4(127, 0, 0, 1, 1002);
        peers[1].ping_enabled = 1;
        link.start(kCarrierSocket, 0, &connected, &ignored, peers, pools.view(), nullptr, 0, 0);
    }
    // Takes messages in each of the three modes until none is left. The limit of 4096 ends the
    // loop even if dequeue kept returning the same message.
    void drain() {
        for (int32_t mode : {1, 0, 2}) {
            InboundMessage* m = nullptr;
            bool removed = false;
            for (int n = 0; n < 4096 && link.dequeue(&m, mode, &removed); ++n) {
                // Reads the last payload byte, so a length that runs past the payload is touched.
                // The volatile keeps the read, and a length of 0 skips it.
                volatile uint8_t sink = m->length > 0 ? m->payload[m->length - 1] : 0;
                (void)sink;
                // A message is given back only when dequeue says it was removed; otherwise it
                // still belongs to the link.
                if (removed) link.release_inbound(m);
            }
        }
    }
};

// Builds a message with a 7-byte header: four fixed bytes, the type, then the whole size, low byte
// first. A body of 2 bytes gives a size of 9, since the header counts too.
std::vector<uint8_t> with_header(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> m(7 + body.size());
    const uint8_t head[5] = {'e', 'X', 'm', 'Q', type};
    std::memcpy(m.data(), head, 5);
    if (!body.empty()) std::memcpy(m.data() + 7, body.data(), body.size());
    m[5] = static_cast<uint8_t>(m.size());
    m[6] = static_cast<uint8_t>(m.size() >> 8);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    auto h = std::make_unique<Harness>();
    const NetAddress stranger = NetAddress::ipv4(127, 0, 0, 1, 2000);
    size_t at = 0;
    // A size needs two bytes, so a single byte left at the end is ignored.
    while (at + 2 <= size) {
        const uint16_t word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        // The low 11 bits are the size, at most 2047; bit 11 picks peer 2 over peer 1 and bit 15
        // the stranger. The word 0x0805 means 5 bytes from peer 2.
        const size_t n = word & 0x7FF;
        const bool from_stranger = (word & 0x8000) != 0;
        // A size larger than what is left is cut to the rest of the input, so the last datagram
        // may arrive short.
        const size_t take = n < size - at ? n : size - at;
        h->link.receive(from_stranger ? stranger : h->peers[(word >> 11) & 1 ? 2 : 1].address, data + at,
                        static_cast<int32_t>(take));
        at += take;
        h->drain();
    }
    // Link time moves only here, after the last datagram, and a further drain takes what the step
    // made deliverable.
    h->link.update(0.01f);
    h->drain();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    // Joins messages into one datagram behind its size word. The sender bits go into the high
    // byte, so 0x08 means peer 2 and 0x80 the stranger; the messages together must stay under 2048
    // bytes to keep clear of those bits.
    auto datagram = [](std::initializer_list<std::vector<uint8_t>> messages, uint16_t sender) {
        std::vector<uint8_t> d;
        for (const auto& m : messages) d.insert(d.end(), m.begin(), m.end());
        std::vector<uint8_t> out(d.size() + 2);
        out[0] = static_cast<uint8_t>(d.size());
        out[1] = static_cast<uint8_t>((d.size() >> 8) | sender);
        if (!d.empty()) std::memcpy(out.data() + 2, d.data(), d.size());
        return out;
    };
    const auto alive = with_header(11, {});
    const auto ack = with_header(2, {0, 0});
    const auto in_order = with_header(6, {1, 0, 1, 0, 'h', 'i'});
    const auto first = with_header(6, {0, 0, 1, 0, 'a'});
    const auto on_arrival = with_header(7, {3, 0, 1, 1, 'z'});
    const auto unreliable = with_header(8, {1, 0, 'u'});
    std::vector<uint8_t> ping = with_header(1, std::vector<uint8_t>(13, 0));
    // Index 7 is the first byte after the header.
    ping[7] = 7;
    std::vector<uint8_t> leave = with_header(1, {6});
    std::vector<uint8_t> refusal = with_header(1, {5, 4, 0, 0, 0});
    std::vector<uint8_t> one;
    // The first datagram sends in_order ahead of first, and the third repeats one message, so late
    // and duplicate arrivals are both covered.
    for (const auto& d : {datagram({alive, in_order, first, unreliable}, 0), datagram({on_arrival, ack, ping}, 0),
                          datagram({in_order, in_order}, 0x08), datagram({leave, refusal}, 0x80)})
        one.insert(one.end(), d.begin(), d.end());
    seeds.push_back({"mixed.bin", one});
    // The last message states a size of 3, less than its own header.
    seeds.push_back({"reserved_and_cut.bin", datagram({with_header(9, {1, 2}), alive, {'e', 'X', 'm', 'Q', 11, 3, 0}}, 0)});
    return seeds;
}
