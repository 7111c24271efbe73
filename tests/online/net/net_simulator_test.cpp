// The network simulator on the virtual performance counter, with a recording carrier.
#include <gtest/gtest.h>

#include <vector>

#include "host/testing/thread_control.h"
#include "online/net/net_simulator.h"

namespace {

// Records a size only when it accepts the datagram. With a non-zero answer it leaves no trace, so
// sizes lists what got through, in order.
struct RecordingCarrier final : DatagramCarrier {
    std::vector<int32_t> sizes;
    uint64_t answer = 0;
    uint64_t carry(const NetAddress*, const uint8_t*, int32_t size) override {
        if (answer == 0) sizes.push_back(size);
        return answer;
    }
};

struct SimulatorTest : ::testing::Test {
    RecordingCarrier carrier;
    NetSimulator sim;
    NetAddress to = NetAddress::ipv4(127, 0, 0, 1, 9);
    std::vector<uint8_t> bytes = std::vector<uint8_t>(2000, 0xAB);
    void SetUp() override {
        host::testing::use_virtual_clock(1000000000);
        sim.carrier = &carrier;
        sim.reserve_queue(100);
    }
    void TearDown() override { host::testing::use_real_clock(); }
    bool offer(int32_t size) {
        // Starts at 1 so that the check for 0 proves offer() wrote the result, also when the
        // datagram is held or lost.
        uint64_t error = 1;
        const bool ok = sim.offer(&to, bytes.data(), size, &error);
        EXPECT_EQ(error, 0u);
        return ok;
    }
    // The virtual clock runs at ten million ticks a second, so 0.01 s is 100,000 ticks. Time
    // stands still between calls, which makes due times exact.
    static void advance_seconds(double s) { host::testing::advance_virtual_clock(static_cast<int64_t>(s * 1e7)); }
};

TEST_F(SimulatorTest, AGoodNetworkPassesEverythingAtOnce) {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(offer(1200));
    EXPECT_EQ(carrier.sizes.size(), 50u);
    EXPECT_EQ(sim.held_count(), 0);
}

TEST_F(SimulatorTest, BandwidthCountsTwentyEightBytesPerDatagram) {
    sim.bandwidth = 1200;
    // 1,171 + 28 is 1,199, just below 1,200, so it passes. The next counts 29 and would bring the
    // sum to 1,228. held_bytes() expects that whole sum, including the datagram that already went
    // out.
    EXPECT_TRUE(offer(1171));  // 1,199 counted
    EXPECT_EQ(carrier.sizes.size(), 1u);
    EXPECT_TRUE(offer(1));     // 1,199 + 29: held
    EXPECT_EQ(sim.held_count(), 1);
    EXPECT_EQ(sim.held_bytes(), 1199 + 29);

    // A fresh simulator has no history, so the 1,200 counted here come from one datagram alone.
    // The comparison is strict: reaching the bandwidth is already too much.
    NetSimulator other;
    other.carrier = &carrier;
    other.reserve_queue(4);
    other.bandwidth = 1200;
    uint64_t error = 0;
    other.offer(&to, bytes.data(), 1172, &error);  // 1,200 counted: held
    EXPECT_EQ(other.held_count(), 1);
    // A second later the history is empty; 1,200 is still not below the bandwidth.
    advance_seconds(1.1);
    other.update();
    EXPECT_EQ(other.held_count(), 1);
}

TEST_F(SimulatorTest, LatencyHoldsUntilDue) {
    sim.latency_us = 100000;
    EXPECT_TRUE(offer(100));
    EXPECT_TRUE(carrier.sizes.empty());
    // Stops 0.1 ms short of the 100,000 µs latency, then steps onto it: a datagram is due at the
    // exact moment, not after it.
    advance_seconds(0.0999);
    sim.update();
    EXPECT_TRUE(carrier.sizes.empty());
    advance_seconds(0.0001);
    sim.update();
    EXPECT_EQ(carrier.sizes, std::vector<int32_t>{100});
    EXPECT_EQ(sim.held_count(), 0);
}

TEST_F(SimulatorTest, RetryLaterKeepsTheDatagramHeld) {
    sim.latency_us = 10;
    offer(64);
    advance_seconds(0.01);
    // The datagram is due, but the carrier answers non-zero, so it stays in the queue. The next
    // update offers it again without the clock moving.
    carrier.answer = 0x20010;
    sim.update();
    EXPECT_EQ(sim.held_count(), 1);
    carrier.answer = 0;
    sim.update();
    EXPECT_EQ(carrier.sizes.size(), 1u);
    EXPECT_EQ(sim.held_count(), 0);
}

TEST_F(SimulatorTest, OverflowPolicies) {
    struct Case {
        uint8_t policy;
        int32_t room;
        std::vector<int32_t> released;
    };
    // Sizes 1 to 3 identify the datagrams. With room for two, dropping the oldest leaves 2 and 3,
    // while policy 1 turns the newcomer away and leaves 1 and 2. With no room nothing is held, so
    // nothing comes out.
    const Case cases[] = {{kSimulatorDropOldest, 2, {2, 3}}, {1, 2, {1, 2}}, {kSimulatorDropOldest, 0, {}}};
    for (const Case& c : cases) {
        RecordingCarrier out;
        NetSimulator s;
        s.carrier = &out;
        s.reserve_queue(c.room);
        s.overflow_policy = c.policy;
        s.latency_us = 1000;
        uint64_t error = 0;
        for (int32_t size = 1; size <= 3; ++size) s.offer(&to, bytes.data(), size, &error);
        advance_seconds(0.01);
        s.update();
        EXPECT_EQ(out.sizes, c.released) << int(c.policy) << " room " << c.room;
    }
    // Random: two of the three survive, the newest always among them.
    RecordingCarrier out;
    NetSimulator s;
    s.carrier = &out;
    s.reserve_queue(2);
    s.overflow_policy = kSimulatorDropRandom;
    s.latency_us = 1000;
    uint64_t error = 0;
    for (int32_t size = 1; size <= 3; ++size) s.offer(&to, bytes.data(), size, &error);
    advance_seconds(0.01);
    s.update();
    ASSERT_EQ(out.sizes.size(), 2u);
    // The survivors leave in the order they were offered, so 3 is last; the first may be 1 or 2.
    EXPECT_EQ(out.sizes[1], 3);
}

TEST_F(SimulatorTest, LossDropsAndReportsSent) {
    // A loss of 1 drops every datagram, yet offer() still returns true with no error, so the
    // sender cannot tell.
    sim.loss = 1.0f;
    EXPECT_TRUE(offer(10));
    EXPECT_TRUE(carrier.sizes.empty());
    EXPECT_EQ(sim.dropped_by_loss, 1);
    sim.loss = 0.25f;
    sim.random_state = 12345;
    for (int i = 0; i < 4000; ++i) offer(10);
    // A quarter lost from 4,000 leaves about 3,000. The standard deviation is near 27, so 150 is a
    // wide margin, and the fixed random state makes the run repeatable.
    EXPECT_NEAR(static_cast<double>(carrier.sizes.size()), 3000.0, 150.0);
}

TEST_F(SimulatorTest, ScriptSettingScales) {
    // 192 kbit/s is 192,000 bits, or 24,000 bytes, a second: a kilobit is 1,000 bits here, not
    // 1,024.
    sim.set_bandwidth_kbits(192);
    EXPECT_EQ(sim.bandwidth, 24000);
    sim.set_latency_seconds(0.25);
    EXPECT_EQ(sim.latency_us, 250000);
}

}  // namespace
