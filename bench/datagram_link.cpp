// The datagram link against plain UDP sockets on this machine's loopback.
// - Packing: one DatagramLink::update with 2,048 pending messages to 7 peers (never sent, budget
//   open) against a plain loop that packs the same number of the same payloads into datagrams with
//   their 11-byte headers. The link's carrier discards what it is given, so both sides measure
//   packing alone.
// - Throughput: 20,000 in-order messages of 20 bytes carried from one link to another over real
//   loopback sockets, pacing raised (the budget never limits the run), every message delivered
//   and acknowledged, against the same messages packed by hand into 1,200-byte datagrams, one
//   sendto and one recvfrom per datagram.
// - Round trip: one in-order message there and one back, link to link over loopback sockets,
//   against a sendto and a recvfrom each way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "host/net/sockets.h"
#include "online/net/datagram_link.h"

namespace {

constexpr int kPending = 2048;
constexpr int kPayload = 20;

struct Discard final : DatagramCarrier {
    int64_t bytes = 0;
    uint64_t carry(const NetAddress*, const uint8_t*, int32_t size) override {
        bytes += size;
        return 0;
    }
};

struct Setup {
    OwnedLinkPools pools{512, kPending + 64};
    LinkPeer peers[kLinkSlots];
    uint32_t connected = 0xFF;
    uint32_t ignored = 0;
    Discard carrier;
    DatagramLink link;
    int32_t slots[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t payload[kPayload] = {};
    Setup() {
        for (int s = 0; s < kLinkSlots; ++s) peers[s].address = NetAddress::ipv4(127, 0, 0, 1, static_cast<uint16_t>(40000 + s));
        link.platform_carrier = &carrier;
    }
    void fill() {
        link.reset();
        link.start(kCarrierPeerSdk, 0, &connected, &ignored, peers, pools.view(), nullptr, 0, 0);
        link.set_send_rate(1 << 28);  // the budget never limits the run
        link.set_send_budget(1 << 26);
        for (int i = 0; i < kPending; ++i) {
            payload[0] = static_cast<uint8_t>(i);
            link.send(kDeliverInOrder, payload, kPayload, slots, 7, 0);
        }
    }
};

int64_t g_messages_per_update = 0;

void BM_LinkUpdate(benchmark::State& state) {
    auto s = std::make_unique<Setup>();
    int64_t messages = 0;
    for (auto _ : state) {
        s->fill();
        const int64_t before = s->link.sent_counters().messages[kDeliverInOrder];
        const auto t0 = std::chrono::steady_clock::now();
        s->link.update(0.001f);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        messages = s->link.sent_counters().messages[kDeliverInOrder] - before;
    }
    g_messages_per_update = messages;
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_LinkUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same number of messages, packed by hand into 1,200-byte datagrams per peer.
void BM_PlainPacking(benchmark::State& state) {
    const int64_t messages = g_messages_per_update > 0 ? g_messages_per_update : 7 * 9 * (1200 / (11 + kPayload));
    std::vector<uint8_t> payload(kPayload, 0);
    uint8_t datagram[1200];
    int64_t sink = 0;
    for (auto _ : state) {
        const int64_t per_peer = messages / 7;
        for (int peer = 0; peer < 7; ++peer) {
            int n = 0;
            for (int64_t i = 0; i < per_peer; ++i) {
                if (n + 11 + kPayload > 1200) {
                    sink += datagram[n - 1];
                    n = 0;
                }
                const uint32_t tag = 0x516d5865;
                std::memcpy(datagram + n, &tag, 4);
                datagram[n + 4] = 6;
                const uint16_t length = 11 + kPayload;
                std::memcpy(datagram + n + 5, &length, 2);
                const uint16_t seq = static_cast<uint16_t>(i);
                std::memcpy(datagram + n + 7, &seq, 2);
                datagram[n + 9] = 0;
                datagram[n + 10] = 0;
                std::memcpy(datagram + n + 11, payload.data(), kPayload);
                n += 11 + kPayload;
            }
            sink += n;
        }
        benchmark::DoNotOptimize(sink);
        benchmark::ClobberMemory();
    }
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_PlainPacking)->Unit(benchmark::kMicrosecond);

struct SocketStartup {
    SocketStartup() {
        uint16_t granted;
        host::socket_startup(0x0202, &granted);
    }
    ~SocketStartup() { host::socket_cleanup(); }
};

uint64_t open_loopback(NetAddress* out_address) {
    uint8_t local[host::kSocketAddressBytes];
    host::make_ipv4_address(local, 127, 0, 0, 1, 0);
    uint64_t socket = 0;
    if (host::udp_open(local, &socket) != host::kSocketOk) return 0;
    host::udp_local_address(socket, out_address->socket_address);
    return socket;
}

// One end of a link on its own loopback socket.
struct LinkEnd {
    OwnedLinkPools pools{256, 4096};
    LinkPeer peers[kLinkSlots];
    uint32_t connected = 0;
    uint32_t ignored = 0;
    uint64_t socket = 0;
    NetAddress self;
    DatagramLink link;
    LinkEnd(int32_t local_slot) {
        socket = open_loopback(&self);
        peers[local_slot].address = self;
        connected = 1u << local_slot;
        link.start(kCarrierSocket, socket, &connected, &ignored, peers, pools.view(), nullptr, local_slot, 0);
    }
    ~LinkEnd() {
        link.reset();
        host::udp_close(socket);
    }
    void connect(int32_t slot, const NetAddress& address) {
        peers[slot].address = address;
        connected |= 1u << slot;
    }
    void update() {
        link.set_send_rate(1 << 28);  // pacing raised: the budget never limits the run
        link.set_send_budget(1 << 26);
        link.update(0.001f);
    }
};

struct LinkPair {
    SocketStartup startup;
    LinkEnd a{0};
    LinkEnd b{1};
    LinkPair() {
        a.connect(1, b.self);
        b.connect(0, a.self);
    }
};

constexpr uint32_t kRunMessages = 20000;

void BM_LinkThroughputLoopback(benchmark::State& state) {
    auto pair = std::make_unique<LinkPair>();
    const int32_t to = 1;
    int64_t updates = 0, resends = 0;
    for (auto _ : state) {
        uint32_t next = 0, delivered = 0;
        while (delivered < kRunMessages) {
            for (; next < kRunMessages; ++next) {
                uint8_t payload[kPayload] = {};
                std::memcpy(payload, &next, sizeof next);
                if (!pair->a.link.send(kDeliverInOrder, payload, kPayload, &to, 1, 0)) break;
            }
            pair->a.update();
            pair->b.update();
            ++updates;
            InboundMessage* m = nullptr;
            bool removed = false;
            while (pair->b.link.dequeue(&m, 0, &removed)) {
                ++delivered;
                pair->b.link.release_inbound(m);
            }
        }
        // The last acknowledgements come back before the next run starts.
        while (pair->a.link.pending_count() > 0) {
            pair->b.update();
            pair->a.update();
        }
    }
    resends = pair->a.link.resend_total();
    state.SetItemsProcessed(state.iterations() * kRunMessages);
    state.counters["updates_per_run"] = static_cast<double>(updates) / static_cast<double>(state.iterations());
    state.counters["resends"] = static_cast<double>(resends);
}
BENCHMARK(BM_LinkThroughputLoopback)->Unit(benchmark::kMillisecond);

// The same messages as a user packs them by hand: each with the same 11-byte header, as many as
// fit a 1,200-byte datagram, one sendto per datagram; the far socket reads them back one recvfrom
// per datagram and walks the messages in each, copying every payload out (drained every 16
// datagrams so that the receive buffer never drops).
void BM_PackedSendtoLoopback(benchmark::State& state) {
    SocketStartup startup;
    NetAddress a_address, b_address;
    const uint64_t a = open_loopback(&a_address);
    const uint64_t b = open_loopback(&b_address);
    constexpr int32_t kMessageBytes = 11 + kPayload;
    int64_t lost = 0, datagrams = 0;
    for (auto _ : state) {
        uint32_t received = 0;
        uint32_t checksum = 0;
        auto drain = [&] {
            uint8_t buffer[kMaxDatagramBytes];
            uint8_t payload[kPayload];
            int32_t got = 0;
            while (host::udp_receive_from(b, buffer, sizeof buffer, &got, nullptr) == host::kSocketOk) {
                for (int32_t at = 0; at + 11 <= got;) {
                    uint16_t length;
                    std::memcpy(&length, buffer + at + 5, 2);
                    if (length < 11 || at + length > got) break;
                    std::memcpy(payload, buffer + at + 11, static_cast<size_t>(length - 11));
                    checksum += payload[0];
                    ++received;
                    at += length;
                }
            }
        };
        uint8_t datagram[kMaxDatagramBytes];
        int32_t n = 0, pending = 0;
        auto send = [&] {
            int32_t sent = 0;
            host::udp_send_to(a, b_address.socket_address, datagram, n, &sent);
            n = 0;
            ++datagrams;
            if (++pending == 16) {
                drain();
                pending = 0;
            }
        };
        for (uint32_t i = 0; i < kRunMessages; ++i) {
            if (n + kMessageBytes > kMaxDatagramBytes) send();
            uint8_t* m = datagram + n;
            std::memcpy(m, &kDatagramTag, 4);
            m[4] = kMsgInOrder;
            const uint16_t length = kMessageBytes;
            std::memcpy(m + 5, &length, 2);
            std::memcpy(m + 7, &i, 2);
            m[9] = 0;
            m[10] = 0;
            std::memset(m + 11, 0, kPayload);
            std::memcpy(m + 11, &i, sizeof i);
            n += kMessageBytes;
        }
        if (n > 0) send();
        drain();
        benchmark::DoNotOptimize(checksum);
        lost += kRunMessages - received;
    }
    host::udp_close(a);
    host::udp_close(b);
    state.SetItemsProcessed(state.iterations() * kRunMessages);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["datagrams_per_run"] = static_cast<double>(datagrams) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PackedSendtoLoopback)->Unit(benchmark::kMillisecond);

void BM_LinkRoundTripLoopback(benchmark::State& state) {
    auto pair = std::make_unique<LinkPair>();
    const int32_t to_b = 1, to_a = 0;
    uint32_t value = 0;
    auto await = [](LinkEnd& sender, LinkEnd& receiver) {
        for (;;) {
            sender.update();
            receiver.update();
            InboundMessage* m = nullptr;
            bool removed = false;
            if (receiver.link.dequeue(&m, 0, &removed)) {
                receiver.link.release_inbound(m);
                return;
            }
        }
    };
    for (auto _ : state) {
        uint8_t payload[kPayload] = {};
        std::memcpy(payload, &value, sizeof value);
        pair->a.link.send(kDeliverInOrder, payload, kPayload, &to_b, 1, 0);
        await(pair->a, pair->b);
        pair->b.link.send(kDeliverInOrder, payload, kPayload, &to_a, 1, 0);
        await(pair->b, pair->a);
        ++value;
    }
}
BENCHMARK(BM_LinkRoundTripLoopback)->Unit(benchmark::kMicrosecond);

void BM_SendtoRoundTripLoopback(benchmark::State& state) {
    SocketStartup startup;
    NetAddress a_address, b_address;
    const uint64_t a = open_loopback(&a_address);
    const uint64_t b = open_loopback(&b_address);
    uint8_t message[11 + kPayload] = {};
    auto hop = [&message](uint64_t from, uint64_t to, const NetAddress& to_address) {
        int32_t sent = 0, got = 0;
        host::udp_send_to(from, to_address.socket_address, message, sizeof message, &sent);
        uint8_t buffer[kMaxDatagramBytes];
        while (host::udp_receive_from(to, buffer, sizeof buffer, &got, nullptr) != host::kSocketOk) {
        }
    };
    for (auto _ : state) {
        hop(a, b, b_address);
        hop(b, a, a_address);
    }
    host::udp_close(a);
    host::udp_close(b);
}
BENCHMARK(BM_SendtoRoundTripLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
