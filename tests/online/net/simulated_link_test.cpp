// Two datagram links talking over loopback, the sender's datagrams going through the network
// simulator: what a session sees at a moderate load on a perfect, a slow and a lossy network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/testing/thread_control.h"
#include "host/thread/thread.h"
#include "online/net/datagram_link.h"
#include "online/net/net_simulator.h"
#include "tests/online/net/link_rig.h"

namespace {

using link_rig::Rig;

struct Received {
    std::vector<uint32_t> unreliable;
    std::vector<uint32_t> in_order;
};

// Slot 0 (the host) sends to slot 1 through its simulator; slot 1 answers acknowledgements
// straight on its socket.
struct SimulatedPair {
    NetSimulator simulator;
    std::unique_ptr<Rig> sender;
    std::unique_ptr<Rig> receiver;
    Received received;

    // The simulator holds datagrams by the performance counter, which runs here at the frame
    // times the links are given.
    SimulatedPair(float loss, double latency_seconds) {
        host::testing::use_virtual_clock(1000000000);
        simulator.loss = loss;
        simulator.set_latency_seconds(latency_seconds);
        simulator.random_state = 12345;
        EXPECT_TRUE(simulator.reserve_queue(100));
        sender = std::make_unique<Rig>(0, 0, &simulator);
        receiver = std::make_unique<Rig>(1, 0);
        simulator.socket = sender->socket;
        sender->connect(1, receiver->self);
        receiver->connect(0, sender->self);
    }
    ~SimulatedPair() {
        sender.reset();
        receiver.reset();
        host::testing::use_real_clock();
    }
    bool send(int32_t kind, uint32_t value, uint32_t length = 40) {
        uint8_t data[1189] = {};
        std::memcpy(data, &value, sizeof value);
        const int32_t to = 1;
        return sender->link.send(kind, data, length, &to, 1, 0);
    }
    // One frame of both ends, and what arrived.
    void frame(float dt) {
        host::testing::advance_virtual_clock(static_cast<int64_t>(static_cast<double>(dt) * 1e7));
        sender->link.update(dt);
        host::sleep_ms(1);
        receiver->link.update(dt);
        InboundMessage* m = nullptr;
        bool removed = false;
        while (receiver->link.dequeue(&m, 0, &removed)) {
            uint32_t v;
            std::memcpy(&v, m->payload, sizeof v);
            (m->kind == kDeliverUnreliable ? received.unreliable : received.in_order).push_back(v);
            if (removed) receiver->link.release_inbound(m);
        }
    }
};

struct Network {
    const char* name;
    float loss;
    double latency;
};

// 300 unreliable and 100 in-order messages of 40 bytes over 100 frames of 1/60 s: about 10 KB a
// second, below the link's starting rate of 16,000 bytes a second.
TEST(SimulatedLink, ModerateLoadGetsThroughTheSimulator) {
    const Network networks[] = {{"perfect", 0.0f, 0.0}, {"slow", 0.0f, 0.08}, {"lossy", 0.2f, 0.0}};
    for (const Network& n : networks) {
        SCOPED_TRACE(n.name);
        SimulatedPair pair(n.loss, n.latency);
        const float dt = 1.0f / 60.0f;
        uint32_t next = 0;
        for (int f = 0; f < 100; ++f) {
            for (int k = 0; k < 3; ++k) ASSERT_TRUE(pair.send(kDeliverUnreliable, next++));
            ASSERT_TRUE(pair.send(kDeliverInOrder, 1000 + static_cast<uint32_t>(f)));
            pair.frame(dt);
        }
        // Let held datagrams go and resends run out.
        for (int f = 0; f < 600 && (pair.received.in_order.size() < 100 || pair.simulator.held_count() > 0); ++f)
            pair.frame(dt);
        std::vector<uint32_t> in_order_expected;
        for (uint32_t v = 1000; v < 1100; ++v) in_order_expected.push_back(v);
        EXPECT_EQ(pair.received.in_order, in_order_expected);
        // Unreliable messages promise no order; each arrives once at most.
        std::vector<uint32_t> unreliable = pair.received.unreliable;
        std::sort(unreliable.begin(), unreliable.end());
        EXPECT_EQ(std::adjacent_find(unreliable.begin(), unreliable.end()), unreliable.end());
        const size_t got = unreliable.size();
        if (n.loss == 0.0f) {
            EXPECT_EQ(got, 300u) << "unreliable messages arrived";
            EXPECT_EQ(pair.sender->link.dropped_unreliable(), 0);
            if (!unreliable.empty()) {
                EXPECT_EQ(unreliable.back(), 299u);
            }
        } else {
            // About 4 in 5 datagrams survive; the unreliable messages ride in them.
            EXPECT_GT(got, 180u);
            EXPECT_LT(got, 280u);
            EXPECT_GT(pair.simulator.dropped_by_loss, 0);
        }
        EXPECT_EQ(pair.simulator.held_count(), 0);
    }
}

// A burst is another matter: an unreliable message that does not fit the one datagram a slot
// gets in a flush is dropped, never carried over. 300 messages of 250 bytes at once: the
// datagram (1,200 bytes) holds the keep-alive (7) and 4 of them (259 bytes each), within the
// budget (1,600 bytes after the first refill); the other 296 are dropped on the sending side.
TEST(SimulatedLink, AnUnreliableBurstKeepsWhatFitsOneDatagram) {
    SimulatedPair pair(0.0f, 0.0);
    for (uint32_t v = 0; v < 300; ++v) ASSERT_TRUE(pair.send(kDeliverUnreliable, v, 250));
    for (int f = 0; f < 5; ++f) pair.frame(1.0f / 60.0f);
    std::vector<uint32_t> got = pair.received.unreliable;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(pair.sender->link.dropped_unreliable(), 296);
    EXPECT_EQ(pair.sender->link.dropped_unreliable_bytes(), 296 * 250);
}

}  // namespace
