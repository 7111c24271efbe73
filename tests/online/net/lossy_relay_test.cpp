// Two datagram links over real UDP on loopback through the seeded relay: 20 % loss, duplicates
// and a jittered 50 ms delay in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "host/testing/datagram_relay.h"
#include "host/thread/thread.h"
#include "online/net/datagram_link.h"
#include "tests/online/net/link_rig.h"

namespace {

using link_rig::Rig;

double seconds_now() { return static_cast<double>(host::perf_counter()) / static_cast<double>(host::perf_frequency()); }

// The fields fill 20 bytes without padding, so sizeof is also the length expected on arrival. The
// kind is the delivery mode it was sent with, which lets the receiver sort messages into the right
// tally.
struct Payload {
    uint32_t kind;
    uint32_t index;
    uint8_t filler[12];
};

TEST(LossyRelay, CarriesEveryKindOfDeliveryThroughLossDuplicatesAndReordering) {
    auto a = std::make_unique<Rig>(0, 0);  // the host
    auto b = std::make_unique<Rig>(1, 0);
    host::testing::DatagramRelay relay(97);
    ASSERT_TRUE(relay.open(a->self.socket_address, b->self.socket_address));
    for (host::testing::RelayDirection* d : {&relay.a_to_b, &relay.b_to_a}) {
        d->loss = 0.2;
        d->duplicate = 0.1;
        d->delay_s = 0.05;
        d->jitter_s = 0.03;
    }
    // Neither link knows the other's real address. Each has the relay's face as its peer, so
    // traffic both ways has to cross the lossy path.
    a->connect(1, relay.face_a());
    b->connect(0, relay.face_b());

    constexpr uint32_t kInOrder = 2000, kOnArrival = 300, kUnreliable = 300;
    uint32_t next[3] = {0, 0, 0};
    // Indexed by delivery mode, like next: 0 is unreliable, 1 in order and 2 on arrival. The loop
    // below passes the same index to send().
    const uint32_t total[3] = {kUnreliable, kInOrder, kOnArrival};
    std::vector<uint32_t> in_order;
    std::map<uint32_t, int> on_arrival, unreliable;
    const int32_t to_b = 1;
    // The send rate can change during the run, so the highest value seen is kept for the pacing
    // bounds at the end.
    int32_t max_rate = a->link.send_rate();

    const double start = seconds_now();
    double last = start;
    const double deadline = start + 90.0;
    // Two limits end a stalled run, the round count and the 90-second deadline; the assertions
    // after the loop then report what is missing.
    for (int round = 0; round < 200000 && seconds_now() < deadline; ++round) {
        // Offer messages while fewer than a window are pending, as a session keeps its traffic
        // within what the receiver's inbound list (1,024) can hold out of order.
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 8 && next[k] < total[k] && a->link.pending_count() < 256; ++i) {
                Payload p{static_cast<uint32_t>(k), next[k], {}};
                const uint8_t channel = k == kDeliverOnArrival ? 1 : 0;
                // A refused send leaves next[k] as it was, so the same index is offered again next
                // round and no gap appears in the sequence.
                if (!a->link.send(k, &p, sizeof p, &to_b, 1, channel)) break;
                ++next[k];
            }
        }
        const double now = seconds_now();
        const float dt = static_cast<float>(now - last);
        last = now;
        a->link.update(dt);
        max_rate = std::max(max_rate, a->link.send_rate());
        // Pumping between the two updates takes in what the first link just sent. The second pump,
        // with a fresh time, does the same for the answers of the other link, so they need not
        // wait for the next round.
        relay.pump(now);
        b->link.update(dt);
        relay.pump(seconds_now());
        for (int32_t mode : {0, 2}) {
            InboundMessage* m = nullptr;
            bool removed = false;
            for (int n = 0; n < 4096 && b->link.dequeue(&m, mode, &removed); ++n) {
                Payload p;
                ASSERT_EQ(m->length, static_cast<int32_t>(sizeof p));
                // Copied out before release_inbound(), after which the message must not be read.
                // Only messages reported as removed are given back.
                std::memcpy(&p, m->payload, sizeof p);
                if (p.kind == kDeliverInOrder) in_order.push_back(p.index);
                if (p.kind == kDeliverOnArrival) ++on_arrival[p.index];
                if (p.kind == kDeliverUnreliable) ++unreliable[p.index];
                if (removed) b->link.release_inbound(m);
            }
        }
        // Unreliable messages need only have been offered, since lost ones never arrive. An empty
        // pending count shows that the sender is not still waiting on the others.
        if (in_order.size() == kInOrder && on_arrival.size() == kOnArrival && next[0] == kUnreliable &&
            a->link.pending_count() == 0)
            break;
        host::sleep_ms(1);
    }
    const double elapsed = seconds_now() - start;

    ASSERT_EQ(in_order.size(), kInOrder);
    for (uint32_t i = 0; i < kInOrder; ++i) ASSERT_EQ(in_order[i], i);
    EXPECT_EQ(on_arrival.size(), kOnArrival);
    for (const auto& [index, times] : on_arrival) EXPECT_EQ(times, 1) << index;
    int64_t unreliable_deliveries = 0;
    for (const auto& [index, times] : unreliable) {
        EXPECT_LE(times, 2) << index;  // once, or twice when the relay duplicated its datagram
        unreliable_deliveries += times;
    }
    EXPECT_LE(unreliable_deliveries, int64_t{kUnreliable} + relay.a_to_b.duplicated);
    EXPECT_EQ(a->link.pending_count(), 0);
    // These checks keep the test from passing on a quiet network: there must have been real drops,
    // duplicates and resends.
    EXPECT_GT(a->link.resend_total(), 0);
    EXPECT_GT(relay.a_to_b.dropped, 0);
    EXPECT_GT(relay.a_to_b.duplicated, 0);
    EXPECT_EQ(relay.a_to_b.strangers + relay.b_to_a.strangers, 0);

    // Pacing: in every one-second window the bytes that reached the relay stay within the highest
    // rate plus one burst and one datagram of overshoot.
    const auto& arrivals = relay.a_to_b.arrivals;
    const double burst = max_rate * kBurstWindow + kMaxDatagramBytes;
    // A sliding window: each arrival is added at hi, then entries more than one second older leave
    // at lo. With arrivals at 0.0, 0.5 and 1.2 s, the third removes only the first. lo cannot pass
    // hi, because an arrival is zero seconds from itself.
    size_t lo = 0;
    int64_t window = 0;
    for (size_t hi = 0; hi < arrivals.size(); ++hi) {
        window += arrivals[hi].second;
        while (arrivals[hi].first - arrivals[lo].first > 1.0) window -= arrivals[lo++].second;
        ASSERT_LE(window, max_rate * 1.0 + burst) << "at " << arrivals[hi].first - start;
    }
    int64_t all = 0;
    for (const auto& [t, n] : arrivals) all += n;
    // The same bound over the whole run, with the burst allowed only once, catches a small excess
    // that single windows would let through.
    EXPECT_LE(all, max_rate * elapsed + burst);
    ::testing::Test::RecordProperty("seconds", std::to_string(elapsed));
}

}  // namespace
