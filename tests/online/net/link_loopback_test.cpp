// Two datagram links on loopback sockets carrying a long in-order run through a lossy sender,
// with pacing raised so that the lists, queues and acknowledgements are what limits the run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "online/net/datagram_link.h"
#include "tests/online/net/link_rig.h"

namespace {

using link_rig::Rig;

struct RunResult {
    uint32_t delivered = 0;
    int32_t updates = 0;
    int32_t resends = 0;
};

RunResult carry(uint32_t total, float loss, uint16_t first_sequence, int32_t max_updates) {
    NetSimulator lossy;
    lossy.loss = loss;
    auto a = std::make_unique<Rig>(0, 0, &lossy);
    lossy.socket = a->socket;
    auto b = std::make_unique<Rig>(1, 0);
    a->connect(1, b->self);
    b->connect(0, a->self);
    a->peers[1].next_out[0] = first_sequence;
    b->peers[0].next_expected[0] = first_sequence;
    const int32_t to = 1;
    uint32_t next = 0;
    RunResult run;
    for (; run.updates < max_updates && run.delivered < total; ++run.updates) {
        for (; next < total; ++next) {
            uint8_t payload[20] = {};
            std::memcpy(payload, &next, sizeof next);
            if (!a->link.send(kDeliverInOrder, payload, sizeof payload, &to, 1, 0)) break;
        }
        a->link.set_send_rate(1 << 28);
        a->link.set_send_budget(1 << 26);
        a->link.update(0.001f);
        b->link.update(0.001f);
        InboundMessage* m = nullptr;
        bool removed = false;
        while (b->link.dequeue(&m, 0, &removed)) {
            uint32_t value;
            std::memcpy(&value, m->payload, sizeof value);
            EXPECT_EQ(value, run.delivered);
            if (value != run.delivered) return run;
            ++run.delivered;
            b->link.release_inbound(m);
        }
    }
    run.resends = a->link.resend_total();
    return run;
}

TEST(LinkLoopback, LongInOrderRunsFinish) {
    struct Case {
        float loss;
        uint16_t first_sequence;
        int32_t max_updates;  // what the run may take at most (a stalled run takes ever more)
        int32_t max_resends;
    };
    // Without loss the run goes at the nine datagrams per update of the flush runs (about 340
    // messages of 20 bytes) and nothing is resent, across the wrap of the numbers too; with loss
    // the gaps are filled whole.
    for (const Case c : {Case{0.0f, 0, 200, 0}, Case{0.0f, 40000, 200, 0}, Case{0.01f, 40000, 20000, 60000}}) {
        const RunResult run = carry(50000, c.loss, c.first_sequence, c.max_updates);
        EXPECT_EQ(run.delivered, 50000u) << c.loss << " from " << c.first_sequence;
        EXPECT_LE(run.resends, c.max_resends) << c.loss << " from " << c.first_sequence;
    }
}

}  // namespace
