// One DatagramLink::update with 2,048 pending messages to 7 peers (never sent, budget open)
// against a plain loop that packs the same number of the same payloads into datagrams with their
// 11-byte headers. The link's carrier discards what it is given, so both sides measure packing
// alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
