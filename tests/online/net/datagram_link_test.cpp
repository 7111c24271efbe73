// The datagram link: queueing, pacing, resends, acknowledgements, ordering and delivery, with
// the far end played by plain loopback sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <memory>

#include "online/net/datagram_link.h"
#include "tests/online/net/link_rig.h"

namespace {

using link_rig::Bytes;
using link_rig::Remote;
using link_rig::Rig;

Bytes seq_msg(uint8_t type, uint16_t seq, uint8_t channel, uint8_t value) {
    uint8_t out[16];
    const int32_t n = write_sequenced(out, type, seq, 1, channel, &value, 1);
    return Bytes(out, out + n);
}
Bytes ack_msg(uint8_t channel, uint16_t seq) {
    uint8_t out[9];
    write_ack(out, channel, seq);
    return Bytes(out, out + 9);
}
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Messages of the given type found in the datagrams (header walk).
struct Seen {
    uint8_t type;
    uint8_t subtype;
    uint16_t seq;
};
std::vector<Seen> messages_in(const std::vector<Bytes>& datagrams) {
    std::vector<Seen> out;
    for (const Bytes& d : datagrams) {
        size_t at = 0;
        while (at + 7 <= d.size()) {
            const uint16_t len = static_cast<uint16_t>(d[at + 5] | (d[at + 6] << 8));
            if (len < 7 || at + len > d.size()) break;
            Seen s{d[at + 4], 0, 0};
            if (len >= 9 && s.type >= 2 && s.type <= 7) s.seq = static_cast<uint16_t>(d[at + 7] | (d[at + 8] << 8));
            if (s.type == 1 && len >= 8) s.subtype = d[at + 7];
            out.push_back(s);
            at += len;
        }
    }
    return out;
}
int count_type(const std::vector<Seen>& v, uint8_t type) {
    int n = 0;
    for (const Seen& s : v) n += s.type == type;
    return n;
}
bool has_ack(const std::vector<Seen>& v, uint8_t type, uint16_t seq) {
    for (const Seen& s : v)
        if (s.type == type && s.seq == seq) return true;
    return false;
}

struct LinkTest : ::testing::Test {
    std::unique_ptr<Rig> rig = std::make_unique<Rig>(0, 0);
    std::unique_ptr<Remote> far = std::make_unique<Remote>();
    void SetUp() override { rig->connect(1, far->address); }
    bool send(int kind, uint8_t value, std::initializer_list<int32_t> slots, uint8_t channel = 0, uint32_t length = 1) {
        uint8_t data[1200] = {value};
        std::vector<int32_t> s(slots);
        return rig->link.send(kind, data, length, s.data(), static_cast<int32_t>(s.size()), channel);
    }
    // Delivers bytes from the far end and lets the link read them.
    void arrive(const Bytes& bytes) {
        far->send_to(rig->self, bytes);
        host::sleep_ms(1);
        rig->link.update(0.0f);
    }
};

TEST_F(LinkTest, SendRefusesWhatItCannotCarry) {
    EXPECT_FALSE(send(1, 0, {1}, 0, 1190));
    EXPECT_TRUE(send(1, 0, {1}, 0, 1189));
    EXPECT_FALSE(send(1, 0, {3}));     // no listed slot connected
    EXPECT_FALSE(send(1, 0, {}));      // no slots
    EXPECT_FALSE(send(1, 0, {1}, 2));  // no channel 2
    const int32_t one = 1;
    EXPECT_FALSE(rig->link.send(1, nullptr, 1, &one, 1, 0));
    EXPECT_EQ(rig->link.pending_count(), 1);
}

TEST_F(LinkTest, FullOutgoingListLeavesNoGapInTheSequence) {
    for (int i = 0; i < kOutgoingListRoom; ++i) ASSERT_TRUE(send(1, 0, {1}));
    EXPECT_FALSE(send(1, 0, {1}));
    EXPECT_EQ(rig->peers[1].next_out[0], kOutgoingListRoom % 65536);
    rig->link.ack(1, 0, 0);
    EXPECT_TRUE(send(1, 0, {1}));
    EXPECT_EQ(rig->peers[1].next_out[0], kOutgoingListRoom + 1);
}

TEST_F(LinkTest, MessageToAPartlyConnectedListCompletesOnItsOneAck) {
    ASSERT_TRUE(send(1, 7, {1, 5}));
    rig->link.update(0.01f);
    const auto seen = messages_in(far->drain());
    EXPECT_EQ(count_type(seen, kMsgInOrder), 1);
    arrive(ack_msg(0, 0));
    EXPECT_EQ(rig->link.pending_count(), 0);
}

TEST_F(LinkTest, CompletionRaisesTheRate) {
    struct Case {
        int32_t before, after;
    };
    // Up to 32,000 and never past it.
    const Case cases[] = {{12000, 12001}, {12049, 12050}, {12050, 12052}, {13000, 13040},
                          {31000, 31760}, {31990, 32000}, {32000, 32000}};
    for (const Case& c : cases) {
        rig->link.set_send_rate(c.before);
        ASSERT_TRUE(send(1, 0, {1}));
        const uint16_t seq = static_cast<uint16_t>(rig->peers[1].next_out[0] - 1);
        rig->link.ack(1, seq, 0);
        EXPECT_EQ(rig->link.send_rate(), c.after) << c.before;
    }
    // The wrong channel or sequence completes nothing.
    ASSERT_TRUE(send(1, 0, {1}));
    const uint16_t seq = static_cast<uint16_t>(rig->peers[1].next_out[0] - 1);
    rig->link.ack(1, seq, 1);
    rig->link.ack(1, static_cast<uint16_t>(seq + 1), 0);
    EXPECT_EQ(rig->link.pending_count(), 1);
}

TEST_F(LinkTest, FirstTimeoutOfANeverResentMessageLowersTheRate) {
    struct Case {
        int32_t before, after;
    };
    // By half the excess over the least 12,000, at most 500.
    for (const Case c : {Case{16000, 15500}, Case{12600, 12300}, Case{12000, 12000}, Case{12001, 12001},
                         Case{32000, 31500}}) {
        auto r = std::make_unique<Rig>(0, 0);
        r->connect(1, far->address);
        const int32_t one = 1;
        uint8_t b = 0;
        ASSERT_TRUE(r->link.send(1, &b, 1, &one, 1, 0));
        r->link.update(0.01f);  // first send: timer = 0.25 s x (0 + 1)
        r->link.set_send_rate(c.before);
        r->link.update(0.3f);  // timed out: resent
        EXPECT_EQ(r->link.send_rate(), c.after) << c.before;
        r->link.set_send_rate(c.before);
        r->link.update(1.0f);  // second timeout, after a resend: no drop
        EXPECT_EQ(r->link.send_rate(), c.before);
        EXPECT_GE(r->link.resend_total(), 1);
        far->drain();
    }
}

// The resend timer is the largest estimate over a message's destinations (the default 0.25 s for
// a peer with few round trips, mean + 2 deviations of its ring otherwise), times (resends + 1).
TEST_F(LinkTest, ResendTimerTakesTheLargestEstimateOfItsDestinations) {
    Remote second;
    rig->connect(2, second.address);
    auto resent_after = [&](std::initializer_list<int32_t> slots, float step, int steps) {
        far->drain();
        second.drain();
        EXPECT_TRUE(send(1, 7, slots));
        rig->link.update(0.01f);  // the first send
        far->drain();
        second.drain();
        for (int i = 1; i <= steps; ++i) {
            rig->link.update(step);
            if (count_type(messages_in(far->drain()), kMsgInOrder) > 0) return i;
        }
        return -1;
    };
    // A fresh link whose slot 2 has twelve round trips of 0.5 s behind it.
    auto slow_second = [&] {
        rig = std::make_unique<Rig>(0, 0);
        rig->connect(1, far->address);
        rig->connect(2, second.address);
        for (int i = 0; i < 12; ++i) rig->peers[2].rtt_ring[i] = 0.5;
        rig->peers[2].rtt_count = 12;
    };
    // Every peer at the default: 0.25 s, so the fourth step of 0.07 s resends.
    EXPECT_EQ(resent_after({1}, 0.07f, 10), 4);
    // With slot 2 slow, a message to slot 1 alone still waits 0.25 s; one naming slot 2 0.5 s.
    slow_second();
    EXPECT_EQ(resent_after({1}, 0.07f, 10), 4);
    slow_second();
    EXPECT_EQ(resent_after({1, 2}, 0.07f, 10), 8);
}

TEST_F(LinkTest, ThreeStaleReliableMessagesBarUnreliableOnes) {
    // The stale count runs over the slots of one flush, so the peer takes slot 0, ahead of the
    // local slot.
    for (int stale : {2, 3}) {
        auto r = std::make_unique<Rig>(7, 7);
        r->connect(0, far->address);
        const int32_t one = 0;
        uint8_t b = 0;
        for (int i = 0; i < stale; ++i) ASSERT_TRUE(r->link.send(1, &b, 1, &one, 1, 0));
        r->link.update(0.01f);
        far->drain();
        ASSERT_TRUE(r->link.send(0, &b, 1, &one, 1, 0));
        r->link.update(3.5f);
        const auto seen = messages_in(far->drain());
        if (stale == 3) {
            EXPECT_EQ(count_type(seen, kMsgUnreliable), 0);
            EXPECT_EQ(r->link.dropped_unreliable(), 1);
        } else {
            EXPECT_EQ(count_type(seen, kMsgUnreliable), 1);
            EXPECT_EQ(r->link.dropped_unreliable(), 0);
        }
        EXPECT_EQ(r->link.pending_count(), stale);  // the unreliable one never stays
    }
}

TEST_F(LinkTest, SequenceWindowDecidesNewOrOld) {
    struct Case {
        uint16_t expected, received;
        bool fresh;
    };
    const Case cases[] = {{65530, 3, true}, {0, 32767, true}, {0, 32768, false}, {100, 99, false}, {7, 7, true}};
    for (const Case& c : cases) {
        auto r = std::make_unique<Rig>(0, 0);
        r->connect(1, far->address);
        r->peers[1].next_expected[0] = c.expected;
        far->send_to(r->self, seq_msg(kMsgOnArrival, c.received, 0, 1));
        host::sleep_ms(1);
        r->link.update(0.0f);
        r->link.update(0.0f);  // sends the queued acknowledgement
        EXPECT_EQ(r->link.inbound_count(), c.fresh ? 1 : 0) << c.expected << " " << c.received;
        EXPECT_TRUE(has_ack(messages_in(far->drain()), kMsgAck0, c.received)) << c.received;
    }
}

TEST_F(LinkTest, OnArrivalDeliversAtOnceAndStillAdvancesInOrder) {
    rig->peers[1].next_expected[0] = 4;
    arrive(seq_msg(kMsgOnArrival, 5, 0, 55));
    InboundMessage* m = nullptr;
    bool removed = true;
    ASSERT_TRUE(rig->link.dequeue(&m, 0, &removed));
    EXPECT_EQ(m->payload[0], 55);
    EXPECT_FALSE(removed);
    EXPECT_FALSE(rig->link.dequeue(&m, 0, &removed));
    arrive(seq_msg(kMsgOnArrival, 4, 0, 44));
    ASSERT_TRUE(rig->link.dequeue(&m, 0, &removed));
    EXPECT_EQ(m->payload[0], 44);
    EXPECT_FALSE(rig->link.dequeue(&m, 0, &removed));
    EXPECT_EQ(rig->peers[1].next_expected[0], 6);
    EXPECT_EQ(rig->link.inbound_count(), 0);
    // A retransmission of 5 is now old: not delivered again.
    arrive(seq_msg(kMsgOnArrival, 5, 0, 55));
    EXPECT_FALSE(rig->link.dequeue(&m, 0, &removed));
}

TEST_F(LinkTest, InOrderWaitsForTheGapAndDropsDuplicates) {
    arrive(seq_msg(kMsgInOrder, 1, 0, 11));
    rig->link.update(0.0f);
    far->drain();
    arrive(seq_msg(kMsgInOrder, 1, 0, 11));  // retransmission
    rig->link.update(0.0f);
    EXPECT_TRUE(has_ack(messages_in(far->drain()), kMsgAck0, 1));  // acknowledged again
    EXPECT_EQ(rig->link.inbound_count(), 1);
    InboundMessage* m = nullptr;
    bool removed = false;
    EXPECT_FALSE(rig->link.dequeue(&m, 0, &removed));  // 0 is missing
    arrive(seq_msg(kMsgInOrder, 0, 0, 10));
    for (uint8_t want : {10, 11}) {
        ASSERT_TRUE(rig->link.dequeue(&m, 0, &removed));
        EXPECT_TRUE(removed);
        EXPECT_EQ(m->payload[0], want);
        rig->link.release_inbound(m);
    }
    // Channel 1 keeps its own numbers.
    arrive(seq_msg(kMsgInOrder, 0, 1, 20));
    EXPECT_FALSE(rig->link.dequeue(&m, 0, &removed));
    ASSERT_TRUE(rig->link.dequeue(&m, 2, &removed));
    EXPECT_EQ(m->payload[0], 20);
    rig->link.release_inbound(m);
    EXPECT_EQ(rig->pools.messages.used(), 0);
}

TEST_F(LinkTest, FullInboundListRefusesUntilRoomAppears) {
    for (int i = 0; i < kInboundListLimit; ++i) {
        uint8_t out[16];
        const uint8_t v = 0;
        const int32_t n = write_sequenced(out, kMsgInOrder, static_cast<uint16_t>(i), 1, 0, &v, 1);
        rig->link.receive(far->address, out, n);
    }
    ASSERT_EQ(rig->link.inbound_count(), kInboundListLimit);
    uint8_t out[16];
    const uint8_t v = 0;
    const int32_t n = write_sequenced(out, kMsgInOrder, kInboundListLimit, 1, 0, &v, 1);
    rig->link.receive(far->address, out, n);
    EXPECT_EQ(rig->link.inbound_count(), kInboundListLimit);
    InboundMessage* m = nullptr;
    bool removed = false;
    ASSERT_TRUE(rig->link.dequeue(&m, 0, &removed));
    rig->link.release_inbound(m);
    rig->link.receive(far->address, out, n);  // the sender's resend now finds room
    EXPECT_EQ(rig->link.inbound_count(), kInboundListLimit);
    EXPECT_EQ(rig->link.received_counters().messages[kDeliverInOrder], kInboundListLimit + 1);
}

TEST_F(LinkTest, FullInboundListStillTakesTheMessageItsChannelWaitsFor) {
    auto deliver = [&](uint16_t seq) {
        uint8_t out[16];
        const uint8_t v = static_cast<uint8_t>(seq);
        const int32_t n = write_sequenced(out, kMsgInOrder, seq, 1, 0, &v, 1);
        rig->link.receive(far->address, out, n);
    };
    for (uint16_t seq = 1; seq <= kInboundListLimit; ++seq) deliver(seq);  // all wait for 0
    deliver(kInboundListLimit + 1);
    EXPECT_EQ(rig->link.inbound_count(), kInboundListLimit);
    deliver(0);
    EXPECT_EQ(rig->link.inbound_count(), kInboundListLimit + 1);
    InboundMessage* m = nullptr;
    bool removed = false;
    int delivered = 0;
    while (delivered <= kInboundListLimit + 1 && rig->link.dequeue(&m, 0, &removed)) {
        EXPECT_EQ(m->sequence, delivered);
        rig->link.release_inbound(m);
        ++delivered;
    }
    EXPECT_EQ(delivered, kInboundListLimit + 1);
}

// Received messages are listed in the order of their numbers across the wrap, whether each one
// follows the last listed message of its channel, repeats it, fills a gap before it, or belongs
// to the other channel: delivery gives each number once, in order.
TEST_F(LinkTest, ReceivedNumbersAreListedInOrderAcrossTheWrap) {
    rig->peers[1].next_expected[0] = 65534;
    rig->peers[1].next_expected[1] = 7;
    arrive(join({seq_msg(kMsgInOrder, 65535, 0, 2),   // past a gap
                 seq_msg(kMsgInOrder, 0, 0, 3),       // follows it across the wrap
                 seq_msg(kMsgInOrder, 0, 0, 99),      // repeats it
                 seq_msg(kMsgInOrder, 7, 1, 50),      // the other channel
                 seq_msg(kMsgInOrder, 1, 0, 4),       // follows a message of the other channel
                 seq_msg(kMsgInOrder, 65534, 0, 1),   // fills the gap
                 seq_msg(kMsgInOrder, 8, 1, 51)}));
    EXPECT_EQ(rig->link.inbound_count(), 6);
    std::vector<int> channel0, channel1;
    InboundMessage* m = nullptr;
    bool removed = false;
    while (rig->link.dequeue(&m, 0, &removed)) {
        channel0.push_back(m->payload[0]);
        rig->link.release_inbound(m);
    }
    while (rig->link.dequeue(&m, 2, &removed)) {
        channel1.push_back(m->payload[0]);
        rig->link.release_inbound(m);
    }
    EXPECT_EQ(channel0, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(channel1, (std::vector<int>{50, 51}));
    EXPECT_EQ(rig->peers[1].next_expected[0], 2);
    EXPECT_EQ(rig->link.inbound_count(), 0);
}

// Pending messages leave in the order of their numbers across the wrap from 65,535 to 0.
TEST_F(LinkTest, SendingOrderRunsAcrossTheSequenceWrap) {
    rig->peers[1].next_out[0] = 65534;
    for (uint8_t v = 0; v < 4; ++v) ASSERT_TRUE(send(1, v, {1}));
    rig->link.update(0.0f);
    std::vector<uint16_t> order;
    for (const Seen& m : messages_in(far->drain()))
        if (m.type == kMsgInOrder) order.push_back(m.seq);
    EXPECT_EQ(order, (std::vector<uint16_t>{65534, 65535, 0, 1}));
}

// Messages queued in a scrambled order of their numbers (many short runs, so the sending order
// takes several merge passes) still go out in the order of their numbers.
TEST_F(LinkTest, ManyRunsOfNumbersGoOutInOrder) {
    std::vector<uint16_t> expected;
    for (uint16_t i = 0; i < 37; ++i) {
        const uint16_t number = static_cast<uint16_t>((i * 23) % 37 + 100);
        rig->peers[1].next_out[0] = number;
        ASSERT_TRUE(send(1, static_cast<uint8_t>(i), {1}));
        expected.push_back(number);
    }
    std::sort(expected.begin(), expected.end());
    rig->link.update(0.0f);
    std::vector<uint16_t> order;
    for (const Seen& m : messages_in(far->drain()))
        if (m.type == kMsgInOrder) order.push_back(m.seq);
    EXPECT_EQ(order, expected);
}

// The host sends to a peer and to its own slot, as fast as the link takes messages, from one
// message pool that its receiving draws on too: sends stop short of the pool's last blocks, so
// its own slot still receives its copies, acknowledges them, and every message completes and is
// delivered once, in order. (A sender that took every block left none for its own copies: none
// was received or acknowledged, nothing completed, and the link stalled for good.)
TEST(LinkPool, ASenderThatFillsThePoolStillReceivesItsOwnCopies) {
    auto rig = std::make_unique<Rig>(0, 0, nullptr, 600);
    auto far = std::make_unique<Remote>();
    rig->connect(1, far->address);
    constexpr uint32_t kCount = 3000;
    const int32_t slots[2] = {1, 0};
    uint32_t sent = 0, delivered = 0;
    for (int update = 0; update < 400 && (delivered < kCount || rig->link.pending_count() > 0); ++update) {
        for (; sent < kCount; ++sent) {
            uint8_t payload[20] = {};
            std::memcpy(payload, &sent, sizeof sent);
            if (!rig->link.send(kDeliverInOrder, payload, sizeof payload, slots, 2, 0)) break;
        }
        rig->link.set_send_budget(1 << 20);
        rig->link.update(0.05f);
        // The far end acknowledges what reached it.
        Bytes acks;
        for (const Seen& m : messages_in(far->drain())) {
            if (m.type != kMsgInOrder) continue;
            const Bytes a = ack_msg(0, m.seq);
            acks.insert(acks.end(), a.begin(), a.end());
            if (acks.size() + 9 > static_cast<size_t>(kMaxDatagramBytes)) {
                rig->link.receive(far->address, acks.data(), static_cast<int32_t>(acks.size()));
                acks.clear();
            }
        }
        if (!acks.empty()) rig->link.receive(far->address, acks.data(), static_cast<int32_t>(acks.size()));
        InboundMessage* m = nullptr;
        bool removed = false;
        while (rig->link.dequeue(&m, 0, &removed)) {
            uint32_t v;
            std::memcpy(&v, m->payload, sizeof v);
            ASSERT_EQ(v, delivered);
            ++delivered;
            if (removed) rig->link.release_inbound(m);
        }
    }
    EXPECT_EQ(delivered, kCount);
    EXPECT_EQ(rig->link.pending_count(), 0);
    EXPECT_EQ(rig->pools.messages.used(), 0);
}

// Delivers every deliverable message of channel 0 in order, counting on from *delivered.
void deliver_in_order(DatagramLink& link, uint32_t* delivered) {
    InboundMessage* m = nullptr;
    bool removed = false;
    while (link.dequeue(&m, 0, &removed)) {
        uint32_t v;
        std::memcpy(&v, m->payload, sizeof v);
        ASSERT_EQ(v, *delivered);
        ++*delivered;
        if (removed) link.release_inbound(m);
    }
}

// The host's own copies past a gap in its channel (the copy of message 64 was dropped while the
// pool was empty) may not take the pool's last blocks: the resent copy of the awaited message
// still finds one, and every message reaches the host's own slot once, in order, while the
// peer acknowledges nothing more. (The copies past the gap took every block, the awaited copy
// was dropped at each resend, and nothing more was ever delivered.)
TEST(LinkPool, CopiesPastAGapLeaveABlockForTheMessageTheyWait) {
    auto rig = std::make_unique<Rig>(0, 0, nullptr, 512);
    auto far = std::make_unique<Remote>();
    rig->connect(1, far->address);
    const int32_t slots[2] = {1, 0};
    uint32_t sent = 0, delivered = 0;
    auto send_all_it_takes = [&] {
        for (;; ++sent) {
            uint8_t payload[20] = {};
            std::memcpy(payload, &sent, sizeof sent);
            if (!rig->link.send(kDeliverInOrder, payload, sizeof payload, slots, 2, 0)) break;
        }
    };
    send_all_it_takes();
    ASSERT_EQ(sent, 512u - 64u);  // sends leave the reserve
    // Nothing is delivered yet: the first 64 copies fill the reserve, the later ones are dropped.
    for (int update = 0; update < 20; ++update) {
        rig->link.set_send_budget(1600);
        rig->link.update(0.001f);
    }
    ASSERT_EQ(rig->link.inbound_count(), 64);
    deliver_in_order(rig->link, &delivered);
    ASSERT_EQ(delivered, 64u);
    // The peer acknowledges those 64, and their blocks carry new messages.
    Bytes acks;
    for (uint16_t q = 0; q < 64; ++q) {
        const Bytes a = ack_msg(0, q);
        acks.insert(acks.end(), a.begin(), a.end());
    }
    rig->link.receive(far->address, acks.data(), static_cast<int32_t>(acks.size()));
    send_all_it_takes();
    ASSERT_EQ(sent, 512u);
    for (int update = 0; update < 4000 && delivered < sent; ++update) {
        rig->link.update(0.05f);
        deliver_in_order(rig->link, &delivered);
    }
    EXPECT_EQ(delivered, sent);
    EXPECT_EQ(rig->link.inbound_count(), 0);
}

// A long stream through a backlog that stays listed: acknowledgements keep completing the list's
// front while sends append behind it, so the list moves through its storage many times over;
// every message still goes out once, in order, and completes.
TEST_F(LinkTest, ALongStreamThroughAStandingBacklogGoesOutOnceInOrder) {
    rig->link.set_send_rate(1 << 28);
    const int32_t before = static_cast<int32_t>(rig->pools.messages.used());
    uint32_t queued = 0, acked = 0;
    std::vector<uint16_t> written;
    auto ack_upto = [&](uint32_t end) {
        Bytes d;
        for (; acked < end; ++acked) {
            const Bytes a = ack_msg(0, static_cast<uint16_t>(acked));
            d.insert(d.end(), a.begin(), a.end());
            if (d.size() + 9 > static_cast<size_t>(kMaxDatagramBytes)) {
                rig->link.receive(far->address, d.data(), static_cast<int32_t>(d.size()));
                d.clear();
            }
        }
        if (!d.empty()) rig->link.receive(far->address, d.data(), static_cast<int32_t>(d.size()));
    };
    for (int round = 0; round < 40; ++round) {
        for (; queued - acked < 1500; ++queued) ASSERT_TRUE(send(kDeliverInOrder, static_cast<uint8_t>(queued), {1}));
        rig->link.set_send_budget(1 << 26);
        rig->link.update(0.0f);
        for (const Seen& m : messages_in(far->drain()))
            if (m.type == kMsgInOrder) written.push_back(m.seq);
        ack_upto(std::min<uint32_t>(acked + 400, static_cast<uint32_t>(written.size())));
        ASSERT_EQ(rig->link.pending_count(), static_cast<int32_t>(queued - acked));
    }
    ASSERT_GT(acked, 2u * kOutgoingListRoom * 2);
    for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], static_cast<uint16_t>(i));
    while (written.size() < queued) {
        rig->link.set_send_budget(1 << 26);
        rig->link.update(0.0f);
        const size_t had = written.size();
        for (const Seen& m : messages_in(far->drain()))
            if (m.type == kMsgInOrder) written.push_back(m.seq);
        ASSERT_GT(written.size(), had);
    }
    ack_upto(queued);
    EXPECT_EQ(rig->link.pending_count(), 0);
    EXPECT_EQ(static_cast<int32_t>(rig->pools.messages.used()), before);
}

// Sent messages wait out their timers while later ones go out for the first time; once timers
// run out the resends follow the never-sent messages, in the order of their numbers across the
// wrap, and acknowledgements taken out of order leave the others still timed and resent.
TEST_F(LinkTest, ResendsFollowNeverSentMessagesAndSurviveAcknowledgementsOutOfOrder) {
    const int32_t before = static_cast<int32_t>(rig->pools.messages.used());
    rig->peers[1].next_out[0] = 65534;
    auto written = [&](float dt) {
        rig->link.update(dt);
        std::vector<uint16_t> order;
        for (const Seen& m : messages_in(far->drain()))
            if (m.type == kMsgInOrder) order.push_back(m.seq);
        return order;
    };
    using Order = std::vector<uint16_t>;
    for (uint8_t v = 0; v < 3; ++v) ASSERT_TRUE(send(kDeliverInOrder, v, {1}));  // 65534, 65535, 0
    EXPECT_EQ(written(0.01f), (Order{65534, 65535, 0}));  // timers of 0.25 s start
    rig->link.ack(1, 65535, 0);
    ASSERT_TRUE(send(kDeliverInOrder, 3, {1}));  // 1
    ASSERT_TRUE(send(kDeliverInOrder, 4, {1}));  // 2
    EXPECT_EQ(written(0.2f), (Order{1, 2}));      // 65534 and 0 still have 0.05 s to go
    EXPECT_EQ(rig->link.resend_total(), 0);
    ASSERT_TRUE(send(kDeliverInOrder, 5, {1}));  // 3
    EXPECT_EQ(written(0.1f), (Order{3, 65534, 0}));
    EXPECT_EQ(rig->link.resend_total(), 2);
    // The later of the two resent ones is acknowledged first.
    rig->link.ack(1, 0, 0);
    rig->link.ack(1, 65534, 0);
    EXPECT_EQ(written(0.3f), (Order{1, 2, 3}));  // their first timers ran out
    EXPECT_EQ(rig->link.resend_total(), 5);
    EXPECT_EQ(written(0.3f), (Order{}));  // the resent ones now wait 0.5 s
    for (uint16_t seq : {2, 3, 1}) rig->link.ack(1, seq, 0);
    EXPECT_EQ(rig->link.pending_count(), 0);
    EXPECT_EQ(static_cast<int32_t>(rig->pools.messages.used()), before);
    EXPECT_EQ(written(2.0f), (Order{}));
}

// New messages that keep coming faster than the budget lets out do not hold a lost message's
// resend back for good: once it has been due for kResendOverdue it goes before them (before, it
// waited behind every new message, and the far end delivered nothing of the channel past it).
TEST_F(LinkTest, AResendCrowdedOutByNewMessagesGoesFirstOnceOverdue) {
    ASSERT_TRUE(send(kDeliverInOrder, 0, {1}, 0, 400));
    rig->link.update(0.01f);
    ASSERT_EQ(count_type(messages_in(far->drain()), kMsgInOrder), 1);  // lost on its way
    bool resent = false;
    float waited = 0.0f;
    int32_t others = 0;
    // Each update queues 2,000 bytes; the budget lets out at most 32,000 bytes/s x 0.05 s.
    for (int u = 0; u < 200 && !resent; ++u) {
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(send(kDeliverInOrder, 1, {1}, 0, 400));
        rig->link.update(0.05f);
        waited += 0.05f;
        for (const Seen& m : messages_in(far->drain())) {
            if (m.type != kMsgInOrder) continue;
            if (m.seq == 0) {
                resent = true;
            } else {
                rig->link.ack(1, m.seq, 0);
                ++others;
            }
        }
    }
    EXPECT_TRUE(resent) << others << " later messages went out";
    // Its first timer of 0.25 s, then the overdue wait.
    EXPECT_LE(waited, 0.25f + kResendOverdue + 0.2f);
    EXPECT_GT(waited, kResendOverdue);
}

// A spent budget is noticed at any sequenced message the scan would meet after the last one
// written, the sent ones that wait included: an unreliable message queued beside them is then
// dropped, where without them it goes out as the first that always fits.
TEST_F(LinkTest, SentMessagesThatWaitStillMarkTheBudgetSpent) {
    for (bool waiting : {false, true}) {
        auto r = std::make_unique<Rig>(0, 0);
        r->connect(1, far->address);
        const int32_t one = 1;
        uint8_t b = 0;
        if (waiting) {
            ASSERT_TRUE(r->link.send(kDeliverInOrder, &b, 1, &one, 1, 0));
            r->link.update(0.0f);
        }
        far->drain();
        r->link.set_send_budget(5);  // the next sequenced message takes it below 0
        ASSERT_TRUE(r->link.send(kDeliverInOrder, &b, 1, &one, 1, 0));
        ASSERT_TRUE(r->link.send(kDeliverUnreliable, &b, 1, &one, 1, 0));
        r->link.update(0.0f);
        const auto seen = messages_in(far->drain());
        EXPECT_EQ(count_type(seen, kMsgInOrder), 1) << waiting;
        EXPECT_EQ(count_type(seen, kMsgUnreliable), waiting ? 0 : 1);
        EXPECT_EQ(r->link.dropped_unreliable(), waiting ? 1 : 0);
    }
}

// A message pool down to its receive reserve refuses a send without numbering it; blocks given
// back make room again, and the message then goes out and completes.
TEST_F(LinkTest, AMessagePoolAtItsReserveRefusesSendsUntilBlocksComeBack) {
    std::vector<void*> taken;
    while (void* block = rig->pools.messages.take_leaving(kReceiveReserveBlocks)) taken.push_back(block);
    ASSERT_EQ(rig->pools.messages.record_count() - static_cast<uint32_t>(rig->pools.messages.used()),
              kReceiveReserveBlocks);
    EXPECT_FALSE(send(kDeliverInOrder, 1, {1}));
    EXPECT_EQ(rig->peers[1].next_out[0], 0);
    EXPECT_EQ(rig->link.pending_count(), 0);
    rig->pools.messages.give_back(taken.back());
    taken.pop_back();
    ASSERT_TRUE(send(kDeliverInOrder, 1, {1}));
    EXPECT_FALSE(send(kDeliverInOrder, 2, {1}));
    rig->link.update(0.01f);
    EXPECT_EQ(count_type(messages_in(far->drain()), kMsgInOrder), 1);
    rig->link.ack(1, 0, 0);
    EXPECT_EQ(rig->link.pending_count(), 0);
    EXPECT_TRUE(send(kDeliverInOrder, 3, {1}));
    for (void* block : taken) rig->pools.messages.give_back(block);
}

// A full list of later messages takes a resend of the gap before them whole, in one datagram,
// and not one message per resend; a message past a hole still waits for room.
TEST_F(LinkTest, FullInboundListTakesTheWholeGapItsChannelWaitsFor) {
    auto datagram_of = [](uint16_t first, uint16_t count) {
        Bytes out;
        for (uint16_t seq = first; seq < first + count; ++seq) {
            const Bytes m = seq_msg(kMsgInOrder, seq, 0, static_cast<uint8_t>(seq));
            out.insert(out.end(), m.begin(), m.end());
        }
        return out;
    };
    constexpr uint16_t kGap = 60;
    for (uint16_t first = kGap; first < kGap + kInboundListLimit; first += 64) {
        const Bytes d = datagram_of(first, 64);
        rig->link.receive(far->address, d.data(), static_cast<int32_t>(d.size()));
    }
    ASSERT_EQ(rig->link.inbound_count(), kInboundListLimit);
    // 0 to 39 fill the start of the gap; 45 lies past a hole and 41 would extend nothing listed.
    const Bytes head = join({datagram_of(0, 40), seq_msg(kMsgInOrder, 45, 0, 45)});
    rig->link.receive(far->address, head.data(), static_cast<int32_t>(head.size()));
    EXPECT_EQ(rig->link.inbound_count(), kInboundListLimit + 40);
    const Bytes rest = datagram_of(40, kGap - 40);
    rig->link.receive(far->address, rest.data(), static_cast<int32_t>(rest.size()));
    EXPECT_EQ(rig->link.inbound_count(), kInboundListLimit + kGap);
    InboundMessage* m = nullptr;
    bool removed = false;
    int delivered = 0;
    while (delivered <= kInboundListLimit + kGap && rig->link.dequeue(&m, 0, &removed)) {
        EXPECT_EQ(m->sequence, delivered);
        rig->link.release_inbound(m);
        ++delivered;
    }
    EXPECT_EQ(delivered, kInboundListLimit + kGap);
    // Every accepted message is acknowledged once.
    rig->link.update(0.0f);
    const std::vector<Seen> acks = messages_in(far->drain());
    EXPECT_EQ(count_type(acks, kMsgAck0), kInboundListLimit + kGap);
}

// One update acknowledges every message that arrived in it, whatever their number: the
// acknowledgements share queue blocks and leave in full datagrams.
TEST_F(LinkTest, AcknowledgementsOfAManyMessageUpdateAllLeave) {
    constexpr uint16_t kMessages = 400;
    for (uint16_t first = 0; first < kMessages; first += 100) {
        Bytes d;
        for (uint16_t seq = first; seq < first + 100; ++seq) {
            const Bytes m = seq_msg(kMsgInOrder, seq, 0, 0);
            d.insert(d.end(), m.begin(), m.end());
        }
        rig->link.receive(far->address, d.data(), static_cast<int32_t>(d.size()));
    }
    // A retransmission of an acknowledged message adds no second acknowledgement.
    const Bytes again = seq_msg(kMsgInOrder, 7, 0, 0);
    rig->link.receive(far->address, again.data(), static_cast<int32_t>(again.size()));
    rig->link.update(0.0f);
    const std::vector<Bytes> datagrams = far->drain();
    const std::vector<Seen> acks = messages_in(datagrams);
    EXPECT_EQ(count_type(acks, kMsgAck0), kMessages);
    for (uint16_t seq = 0; seq < kMessages; ++seq) EXPECT_TRUE(has_ack(acks, kMsgAck0, seq)) << seq;
    size_t carrying = 0;  // beside them the host's keep-alive
    for (const Bytes& d : datagrams) {
        EXPECT_LE(d.size(), static_cast<size_t>(kMaxDatagramBytes));
        carrying += d[4] == kMsgAck0;
    }
    EXPECT_EQ(carrying, 4u);  // 133 nine-byte acknowledgements fill a datagram
}

// Acknowledgements read from one datagram complete their messages together: a run of them, sent
// back newest block first as a far end's queue holds them, and with gaps, leaves exactly the
// unacknowledged messages listed (still found by later acknowledgements) and returns the blocks.
TEST_F(LinkTest, DatagramsOfAcknowledgementsCompleteTheirMessagesInAnyOrder) {
    constexpr uint16_t kMessages = 600;
    const int32_t before = static_cast<int32_t>(rig->pools.messages.used());
    for (uint16_t i = 0; i < kMessages; ++i) ASSERT_TRUE(send(kDeliverInOrder, static_cast<uint8_t>(i), {1}));
    rig->link.set_send_rate(1 << 28);
    rig->link.set_send_budget(1 << 26);
    for (int u = 0; u < 4; ++u) rig->link.update(0.0f);
    far->drain();
    auto acks = [](uint16_t from, uint16_t to, uint16_t skip_every) {
        Bytes d;
        for (uint16_t seq = from; seq < to; ++seq)
            if (!skip_every || seq % skip_every != 0) {
                const Bytes a = ack_msg(0, seq);
                d.insert(d.end(), a.begin(), a.end());
            }
        return d;
    };
    // Newest first: 400-532, then 267-399 with every seventh left out, then 0-133 twice in one.
    for (const Bytes& d : {acks(400, 533, 0), acks(267, 400, 7), join({acks(0, 133, 0), acks(0, 133, 0)})})
        rig->link.receive(far->address, d.data(), static_cast<int32_t>(d.size()));
    int32_t skipped = 0;
    for (uint16_t seq = 267; seq < 400; ++seq) skipped += seq % 7 == 0;
    const int32_t left = kMessages - 133 - 133 - (133 - skipped);
    EXPECT_EQ(rig->link.pending_count(), left);
    EXPECT_EQ(static_cast<int32_t>(rig->pools.messages.used()) - before, left);
    // What is left is exactly the unacknowledged messages: acknowledging them all empties the list.
    Bytes rest;
    for (uint16_t seq = 133; seq < kMessages; ++seq)
        if ((seq >= 267 && seq < 400 && seq % 7 == 0) || (seq >= 133 && seq < 267) || seq >= 533) {
            const Bytes a = ack_msg(0, seq);
            rest.insert(rest.end(), a.begin(), a.end());
            if (rest.size() + 9 > static_cast<size_t>(kMaxDatagramBytes)) {
                rig->link.receive(far->address, rest.data(), static_cast<int32_t>(rest.size()));
                rest.clear();
            }
        }
    rig->link.receive(far->address, rest.data(), static_cast<int32_t>(rest.size()));
    EXPECT_EQ(rig->link.pending_count(), 0);
    EXPECT_EQ(static_cast<int32_t>(rig->pools.messages.used()), before);
}

// Acknowledgements find their messages through the index by number: across the wrap from 65,535
// to 0, when two pending messages share the index's place (numbers 2,048 apart: the later one
// holds it and the earlier is still found), after a resend, and for a message to two peers of
// which one is forgotten.
TEST_F(LinkTest, AcknowledgementsFindTheirMessagesAcrossTheWrapSharedPlacesAndResends) {
    auto far5 = std::make_unique<Remote>();
    rig->connect(5, far5->address);
    rig->link.set_send_rate(1 << 28);
    rig->link.set_send_budget(1 << 26);
    const int32_t before = static_cast<int32_t>(rig->pools.messages.used());
    // Numbers 65,533 to 2 on channel 0, then 5 and 2,053 (one place) on channel 1.
    rig->peers[1].next_out[0] = 65533;
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(send(kDeliverInOrder, static_cast<uint8_t>(i), {1}));
    rig->peers[1].next_out[1] = 5;
    ASSERT_TRUE(send(kDeliverInOrder, 10, {1}, 1));
    rig->peers[1].next_out[1] = 2053;
    ASSERT_TRUE(send(kDeliverOnArrival, 11, {1}, 1));
    // Number 3 for slot 1, number 0 for slot 5.
    ASSERT_TRUE(send(kDeliverInOrder, 12, {1, 5}));
    rig->link.update(0.01f);
    // Past the first resend timeout: everything goes out a second time.
    for (int i = 0; i < 30; ++i) rig->link.update(0.1f);
    EXPECT_GT(rig->link.resend_total(), 8);
    far->drain();
    EXPECT_EQ(rig->link.pending_count(), 9);
    struct Step {
        uint8_t channel;
        uint16_t sequence;
        int32_t pending_after;
    };
    const Step steps[] = {
        {0, 1, 8},      // after the wrap, out of order
        {0, 65534, 7},  // before it
        {0, 1, 7},      // again: nothing
        {1, 5, 6},      // the earlier of the two sharing a place, found by the search
        {1, 2053, 5},   // the later one, from the index
        {0, 2, 4}, {0, 65533, 3}, {0, 0, 2}, {0, 65535, 1},
        {1, 6, 1},      // never sent
        {0, 3, 1},      // slot 5 still owes number 0 of that message
    };
    for (const Step& st : steps) {
        if (st.channel == 1 && st.sequence == 5) {
            ASSERT_NE(rig->link.indexed_message(1, 1, 2053), nullptr);
        }
        rig->link.ack(1, st.sequence, st.channel);
        EXPECT_EQ(rig->link.pending_count(), st.pending_after) << int(st.channel) << ' ' << st.sequence;
    }
    EXPECT_EQ(rig->link.indexed_message(1, 0, 2), nullptr);
    EXPECT_EQ(rig->link.indexed_message(1, 0, 3), nullptr);
    ASSERT_NE(rig->link.indexed_message(5, 0, 0), nullptr);
    // Forgetting slot 5 completes the message only it still owed and clears its place.
    rig->link.remove_peer(5);
    EXPECT_EQ(rig->link.indexed_message(5, 0, 0), nullptr);
    EXPECT_EQ(rig->link.pending_count(), 0);
    EXPECT_EQ(static_cast<int32_t>(rig->pools.messages.used()), before);
}

// A long in-order run through the inbound list while a backlog stays listed: the list's window
// moves up its storage as deliveries take its front, and slides back without losing or
// reordering a message.
TEST_F(LinkTest, ALongRunThroughTheInboundListKeepsItsOrder) {
    constexpr uint16_t kMessages = 4000;
    uint16_t next_in = 0, next_out = 0;
    while (next_out < kMessages) {
        Bytes d;
        for (int i = 0; i < 30 && next_in < kMessages; ++i, ++next_in) {
            const Bytes m = seq_msg(kMsgInOrder, next_in, 0, static_cast<uint8_t>(next_in));
            d.insert(d.end(), m.begin(), m.end());
        }
        if (!d.empty()) rig->link.receive(far->address, d.data(), static_cast<int32_t>(d.size()));
        // Fewer taken than arrive until every message is in: the backlog grows to hundreds.
        const int take = next_in < kMessages ? 24 : 1000;
        for (int i = 0; i < take; ++i) {
            InboundMessage* m = nullptr;
            bool removed = false;
            if (!rig->link.dequeue(&m, 0, &removed)) break;
            ASSERT_TRUE(removed);
            ASSERT_EQ(m->sequence, next_out);
            ASSERT_EQ(m->payload[0], static_cast<uint8_t>(next_out));
            ++next_out;
            rig->link.release_inbound(m);
        }
        ASSERT_LE(rig->link.inbound_count(), kInboundListLimit);
    }
    EXPECT_EQ(rig->link.inbound_count(), 0);
}

// A datagram's run of numbers broken by a repeat, a gap and a late message is listed once each in
// order, and every new message is acknowledged once, in the order it came: here two datagrams
// read in one update owe more acknowledgements than one queued block holds.
TEST_F(LinkTest, RunsBrokenByRepeatsAndGapsAreListedOnceAndEachAcknowledged) {
    rig->peers[1].next_expected[0] = 10;
    const std::vector<uint16_t> first = {10, 11, 12, 12, 13, 15, 16, 14};
    std::vector<uint16_t> second;
    for (uint16_t seq = 17; seq < 17 + 140; ++seq) second.push_back(seq);
    for (const std::vector<uint16_t>& numbers : {first, second}) {
        Bytes d;
        for (uint16_t seq : numbers) {
            const Bytes m = seq_msg(kMsgInOrder, seq, 0, static_cast<uint8_t>(seq));
            d.insert(d.end(), m.begin(), m.end());
            if (d.size() + m.size() > static_cast<size_t>(kMaxDatagramBytes)) {
                far->send_to(rig->self, d);
                d.clear();
            }
        }
        if (!d.empty()) far->send_to(rig->self, d);
    }
    host::sleep_ms(1);
    rig->link.update(0.0f);
    rig->link.update(0.0f);
    std::vector<uint16_t> acked;
    for (const Seen& s : messages_in(far->drain()))
        if (s.type == kMsgAck0) acked.push_back(s.seq);
    std::vector<uint16_t> want = {10, 11, 12, 13, 15, 16, 14};
    want.insert(want.end(), second.begin(), second.end());
    // The queue sends its newest block first, so the order across datagrams is not fixed: the
    // sets are compared, and the two checks below hold the relative order within one datagram.
    std::vector<uint16_t> sorted_acked = acked, sorted_want = want;
    std::sort(sorted_acked.begin(), sorted_acked.end());
    std::sort(sorted_want.begin(), sorted_want.end());
    EXPECT_EQ(sorted_acked, sorted_want);
    const auto at = [&](uint16_t seq) { return std::find(acked.begin(), acked.end(), seq) - acked.begin(); };
    EXPECT_LT(at(13), at(15));
    EXPECT_LT(at(16), at(14));
    std::vector<uint16_t> delivered;
    InboundMessage* m = nullptr;
    bool removed = false;
    while (rig->link.dequeue(&m, 0, &removed)) {
        ASSERT_TRUE(removed);
        EXPECT_EQ(m->payload[0], static_cast<uint8_t>(m->sequence));
        delivered.push_back(m->sequence);
        rig->link.release_inbound(m);
    }
    std::vector<uint16_t> in_order;
    for (uint16_t seq = 10; seq < 17 + 140; ++seq) in_order.push_back(seq);
    EXPECT_EQ(delivered, in_order);
    EXPECT_EQ(rig->pools.messages.used(), 0);
}

TEST_F(LinkTest, IgnoredPeerChangesNothing) {
    rig->ignored = 1u << 1;
    rig->peers[1].silence = 2.0f;
    ASSERT_TRUE(send(1, 0, {1}));
    arrive(join({seq_msg(kMsgInOrder, 0, 0, 1), ack_msg(0, 0)}));
    rig->link.update(0.0f);
    EXPECT_EQ(rig->peers[1].silence, 2.0f);
    EXPECT_EQ(rig->link.inbound_count(), 0);
    EXPECT_EQ(rig->link.pending_count(), 1);
}

TEST_F(LinkTest, AThirdSocketGetsNoReplyAndMovesNothing) {
    Remote stranger;
    rig->peers[1].silence = 2.0f;
    ASSERT_TRUE(send(1, 0, {1}));
    rig->link.update(0.01f);
    far->drain();
    uint8_t ping[20], leave[8];
    write_ping(ping, 0.5);
    init_control(leave, kCtlLeave);
    Bytes hostile = join({seq_msg(kMsgInOrder, 0, 0, 9), ack_msg(0, 0), Bytes(ping, ping + 20), Bytes(leave, leave + 8)});
    uint8_t alive[7];
    write_keep_alive(alive);
    hostile = join({hostile, Bytes(alive, alive + 7)});
    stranger.send_to(rig->self, hostile);
    host::sleep_ms(1);
    for (int i = 0; i < 3; ++i) rig->link.update(0.0f);
    EXPECT_TRUE(stranger.drain().empty());
    EXPECT_EQ(rig->peers[1].silence, 2.0f);
    EXPECT_EQ(rig->link.pending_count(), 1);
    InboundMessage* m = nullptr;
    bool removed = false;
    EXPECT_FALSE(rig->link.dequeue(&m, 0, &removed));
    // The leave reaches the session layer as a stranger's control message, which it checks.
    ASSERT_TRUE(rig->link.dequeue(&m, 1, &removed));
    EXPECT_EQ(m->sender_slot, kNoLinkSlot);
    EXPECT_EQ(m->payload[7], kCtlLeave);
    rig->link.release_inbound(m);
}

// A stranger sends an empty and an oversized datagram before each of the peer's: one update
// still reads every good datagram, and the bad ones are counted, not taken for the end.
TEST_F(LinkTest, EmptyAndOversizedDatagramsArePassedOverAndCounted) {
    Remote stranger;
    const Bytes oversized(kMaxDatagramBytes + 300, 0x5A);
    constexpr int kGood = 20;
    for (uint16_t i = 0; i < kGood; ++i) {
        stranger.send_to(rig->self, Bytes{});
        stranger.send_to(rig->self, oversized);
        far->send_to(rig->self, seq_msg(kMsgInOrder, i, 0, static_cast<uint8_t>(i)));
    }
    host::sleep_ms(5);
    rig->link.update(0.0f);
    EXPECT_EQ(rig->link.inbound_count(), kGood);
    EXPECT_EQ(rig->link.skipped_datagrams(), 2 * kGood);
    InboundMessage* m = nullptr;
    bool removed = false;
    for (int i = 0; i < kGood; ++i) {
        ASSERT_TRUE(rig->link.dequeue(&m, 0, &removed)) << i;
        EXPECT_EQ(m->payload[0], i);
        if (removed) rig->link.release_inbound(m);
    }
}

TEST_F(LinkTest, PingsYieldRoundTripsAndStalePongsAreIgnored) {
    rig->peers[1].ping_enabled = 1;
    rig->link.update(1.25f);  // now = 1.25: ping due
    const auto datagrams = far->drain();
    const auto seen = messages_in(datagrams);
    ASSERT_EQ(seen.size(), 2u);  // the host's keep-alive, then the ping
    EXPECT_EQ(seen[0].type, kMsgKeepAlive);
    EXPECT_EQ(seen[1].subtype, kCtlPing);
    uint8_t pong[28];
    write_pong(pong, 1.0, 9.0);  // echoes another time
    rig->link.update(0.25f);
    arrive(Bytes(pong, pong + 28));
    EXPECT_EQ(rig->peers[1].rtt_samples, 0.0);
    write_pong(pong, 1.25, 9.0);
    arrive(Bytes(pong, pong + 28));
    EXPECT_EQ(rig->peers[1].rtt_samples, 1.0);
    EXPECT_FLOAT_EQ(rig->peers[1].latest_rtt, 0.25f);
    // A ping from the peer is answered with a pong echoing its time.
    write_ping(pong, 3.0);
    arrive(Bytes(pong, pong + 20));
    rig->link.update(0.0f);
    bool answered = false;
    for (const Bytes& d : far->drain()) {
        if (d.size() < 28 || d[7] != kCtlPong) continue;
        double echo;
        std::memcpy(&echo, d.data() + 12, 8);
        answered = echo == 3.0;
    }
    EXPECT_TRUE(answered);
}

TEST_F(LinkTest, RemovedPeerLeavesNoBlocksBehind) {
    ASSERT_TRUE(send(1, 0, {1}));
    ASSERT_TRUE(send(1, 0, {1, 0}));
    const Bytes data = seq_msg(kMsgInOrder, 3, 0, 1);
    rig->link.receive(far->address, data.data(), static_cast<int32_t>(data.size()));
    ASSERT_EQ(rig->link.inbound_count(), 1);
    rig->link.remove_peer(1);
    EXPECT_EQ(rig->connected, 1u);
    EXPECT_EQ(rig->link.pending_count(), 1);  // the one still owed to slot 0
    EXPECT_EQ(rig->link.inbound_count(), 0);
    EXPECT_EQ(rig->link.queued_datagrams(1), 0);
}

TEST_F(LinkTest, TheHostTalksToItself) {
    ASSERT_TRUE(send(1, 42, {0}));
    rig->link.update(0.01f);
    InboundMessage* m = nullptr;
    bool removed = false;
    ASSERT_TRUE(rig->link.dequeue(&m, 0, &removed));
    EXPECT_EQ(m->payload[0], 42);
    EXPECT_EQ(m->sender_slot, 0);
    rig->link.release_inbound(m);
    EXPECT_EQ(rig->link.pending_count(), 0);  // acknowledged at once
}

// The bytes of a flush's datagram, written out by hand: the keep-alive the host owes a quiet
// client, then the sequenced messages in sending order (in order before on arrival, lower numbers
// first), each with its header, its number, the sender's slot and its channel. Payload sizes
// around the lengths the writer copies in blocks of; a resend carries the same bytes.
TEST(LinkBytes, AFlushWritesEachMessageWhole) {
    auto rig = std::make_unique<Rig>(2, 2);
    auto far = std::make_unique<Remote>();
    rig->connect(1, far->address);
    const int32_t to = 1;
    auto payload = [](int n, uint8_t first) {
        Bytes b;
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(first + i));
        return b;
    };
    const Bytes a = payload(37, 1), b = payload(38, 100), c = payload(3, 200), d = payload(60, 10);
    ASSERT_TRUE(rig->link.send(kDeliverOnArrival, c.data(), 3, &to, 1, 1));
    ASSERT_TRUE(rig->link.send(kDeliverInOrder, a.data(), 37, &to, 1, 0));
    ASSERT_TRUE(rig->link.send(kDeliverInOrder, b.data(), 38, &to, 1, 0));
    ASSERT_TRUE(rig->link.send(kDeliverInOrder, d.data(), 60, &to, 1, 0));
    Bytes expected = {'e', 'X', 'm', 'Q', 11, 7, 0};
    auto add = [&expected](uint8_t type, uint8_t seq, uint8_t channel, const Bytes& p) {
        const Bytes head = {'e', 'X', 'm', 'Q', type, static_cast<uint8_t>(11 + p.size()), 0, seq, 0, 2, channel};
        expected.insert(expected.end(), head.begin(), head.end());
        expected.insert(expected.end(), p.begin(), p.end());
    };
    add(6, 0, 0, a);
    add(6, 1, 0, b);
    add(6, 2, 0, d);
    add(7, 0, 1, c);
    rig->link.update(0.01f);
    std::vector<Bytes> got = far->drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], expected);
    // Past every resend timer: the same messages again, without the keep-alive (its timer
    // restarted at one second).
    rig->link.update(0.9f);
    got = far->drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes(expected.begin() + 7, expected.end()));
    EXPECT_EQ(rig->link.resend_total(), 4);
}

// A message waiting when the link is started again goes out with the new local slot as its
// sender.
TEST(LinkBytes, ARestartedLinkWritesItsNewSlot) {
    auto rig = std::make_unique<Rig>(2, 2);
    auto far = std::make_unique<Remote>();
    rig->connect(1, far->address);
    const int32_t to = 1;
    const uint8_t value = 9;
    ASSERT_TRUE(rig->link.send(kDeliverInOrder, &value, 1, &to, 1, 0));
    rig->link.start(kCarrierSocket, rig->socket, &rig->connected, &rig->ignored, rig->peers, rig->pools.view(),
                    nullptr, 5, 5);
    rig->link.update(0.01f);
    const std::vector<Bytes> got = far->drain();
    ASSERT_EQ(got.size(), 1u);
    const Bytes expected = {'e', 'X', 'm', 'Q', 11, 7, 0, 'e', 'X', 'm', 'Q', 6, 12, 0, 0, 0, 5, 0, value};
    EXPECT_EQ(got[0], expected);
}

// With the datagram pool used up a flush still writes and counts its messages, but the
// datagram goes nowhere and no block is kept for it.
TEST(LinkBytes, AnEmptyDatagramPoolDropsTheFlushesDatagram) {
    auto rig = std::make_unique<Rig>(0, 0);
    auto far = std::make_unique<Remote>();
    rig->connect(1, far->address);
    std::vector<void*> held;
    while (void* block = rig->pools.datagrams.take()) held.push_back(block);
    const int32_t to = 1;
    const uint8_t value = 5;
    ASSERT_TRUE(rig->link.send(kDeliverInOrder, &value, 1, &to, 1, 0));
    rig->link.update(0.01f);
    EXPECT_EQ(rig->link.sent_counters().messages[kDeliverInOrder], 1);
    EXPECT_EQ(rig->link.queued_datagrams(1), 0);
    EXPECT_EQ(rig->pools.datagrams.used(), static_cast<int32_t>(held.size()));
    EXPECT_TRUE(far->drain().empty());
    for (void* block : held) rig->pools.datagrams.give_back(block);
    // The message waits for its resend timer, then goes out.
    rig->link.update(0.9f);
    const std::vector<Bytes> got = far->drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].back(), value);
    EXPECT_EQ(rig->pools.datagrams.used(), 0);
}

}  // namespace

namespace {

// Sends from another thread while the frame thread updates and takes deliveries: the host
// talking to itself, so every message travels the whole path without a network.
TEST(LinkThreads, SendsFromAnotherThreadArriveOnceInOrder) {
    auto rig = std::make_unique<Rig>(0, 0);
    constexpr uint32_t kCount = 1500;
    struct Sender {
        DatagramLink* link;
        std::atomic<uint32_t> sent{0};
    } sender{&rig->link};
    host::Thread* t = host::thread_create(
        [](void* p) {
            auto* s = static_cast<Sender*>(p);
            const int32_t self = 0;
            for (int tries = 0; tries < 1000000 && s->sent.load() < kCount; ++tries) {
                const uint32_t v = s->sent.load();
                if (s->link->send(kDeliverInOrder, &v, sizeof v, &self, 1, 0))
                    s->sent.store(v + 1);
                else
                    host::sleep_ms(0);
            }
        },
        &sender, 65536, "link sender");
    ASSERT_NE(t, nullptr);
    host::thread_resume(t);
    uint32_t expected = 0;
    for (int round = 0; round < 200000 && expected < kCount; ++round) {
        rig->link.update(0.01f);
        InboundMessage* m = nullptr;
        bool removed = false;
        while (rig->link.dequeue(&m, 0, &removed)) {
            uint32_t v;
            std::memcpy(&v, m->payload, sizeof v);
            ASSERT_EQ(v, expected);
            ++expected;
            rig->link.release_inbound(m);
        }
    }
    host::thread_join(t);
    host::thread_close(t);
    EXPECT_EQ(expected, kCount);
}

// A host sends from another thread to a guest and to its own slot, taking every block the link
// gives it, over the message pool an engine's session has (1,500 blocks): both ends get every
// message once, in order, and nothing is left pending.
TEST(LinkThreads, SendsToAPeerAndToItselfFromAnotherThreadAllArrive) {
    auto host_rig = std::make_unique<Rig>(0, 0, nullptr, 1500);
    auto guest = std::make_unique<Rig>(1, 0, nullptr, 1500);
    host_rig->connect(1, guest->self);
    guest->connect(0, host_rig->self);
    constexpr uint32_t kCount = 3000;
    struct Sender {
        DatagramLink* link;
        std::atomic<uint32_t> sent{0};
        std::atomic<bool> stop{false};
    } sender{&host_rig->link};
    host::Thread* t = host::thread_create(
        [](void* p) {
            auto* s = static_cast<Sender*>(p);
            const int32_t slots[2] = {1, 0};
            while (!s->stop.load() && s->sent.load() < kCount) {
                const uint32_t v = s->sent.load();
                uint8_t payload[117] = {};
                std::memcpy(payload, &v, sizeof v);
                if (s->link->send(kDeliverInOrder, payload, sizeof payload, slots, 2, 0))
                    s->sent.store(v + 1);
                else
                    host::sleep_ms(0);
            }
        },
        &sender, 65536, "link sender");
    ASSERT_NE(t, nullptr);
    host::thread_resume(t);
    uint32_t got[2] = {0, 0};
    DatagramLink* links[2] = {&host_rig->link, &guest->link};
    for (int round = 0; round < 20000 && (got[0] < kCount || got[1] < kCount || host_rig->link.pending_count() > 0);
         ++round) {
        for (int e = 0; e < 2; ++e) {
            links[e]->update(0.016f);
            InboundMessage* m = nullptr;
            bool removed = false;
            while (links[e]->dequeue(&m, 0, &removed)) {
                uint32_t v;
                std::memcpy(&v, m->payload, sizeof v);
                EXPECT_EQ(v, got[e]) << e;
                got[e] = v + 1;
                if (removed) links[e]->release_inbound(m);
            }
        }
        if (round % 4 == 0) host::sleep_ms(1);
    }
    sender.stop.store(true);
    host::thread_join(t);
    host::thread_close(t);
    EXPECT_EQ(got[0], kCount);
    EXPECT_EQ(got[1], kCount);
    EXPECT_EQ(host_rig->link.pending_count(), 0);
}

}  // namespace
