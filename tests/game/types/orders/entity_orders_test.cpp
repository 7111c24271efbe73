// Entity orders: counted references, queued nodes holding their own reference, order ids, the
// heading and bucket encodings of move orders.
#include "game/types/orders/entity_orders.h"

#include <gtest/gtest.h>

#include "game/types/orders/order_quantizers.h"
#include "tests/support/script_fixture.h"

namespace {

// Exercises the counted references of orders, the queue nodes that hold them, order ids and the
// number encodings of move orders. A new order has no reference yet: the first order_add_ref runs
// on_first_reference, and the release that reaches 0 asks may_release before calling destroy.
// CountingOrder counts these calls through pointers to the test's locals, so the counts stay
// readable after the order has deleted itself.
struct CountingOrder : EntityOrder {
    int* first_refs;
    int* destroyed;
    bool allow = true;
    CountingOrder(int* f, int* d) : EntityOrder(kOrderKindPosition, 3, nullptr, 100), first_refs(f), destroyed(d) {}
    void on_first_reference() override { ++*first_refs; }
    bool may_release() override { return allow; }
    void destroy() override {
        ++*destroyed;
        delete this;
    }
};

TEST(EntityOrders, ReferencesRunFirstAndLastHooks) {
    int first = 0, destroyed = 0;
    auto* order = new CountingOrder(&first, &destroyed);
    order_add_ref(order);
    order_add_ref(order);
    EXPECT_EQ(first, 1);
    order_release(order);
    EXPECT_EQ(destroyed, 0);
    order_release(order);
    EXPECT_EQ(destroyed, 1);

    auto* kept = new CountingOrder(&first, &destroyed);
    kept->allow = false;  // the order declines: it stays alive at count 0
    order_add_ref(kept);
    order_release(kept);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(first, 2);
    // The declined order is still a live object, so it can be referenced again; the next release
    // asks may_release anew and this time ends it.
    kept->allow = true;
    order_add_ref(kept);  // a new first reference
    EXPECT_EQ(first, 3);
    order_release(kept);
    EXPECT_EQ(destroyed, 2);
    order_release(nullptr);
}

TEST(EntityOrders, QueueNodesHoldTheirOwnReference) {
    int first = 0, destroyed = 0;
    OrderSequence sequence;
    sequence.owner_id = 70;  // only the low 6 bits: 6
    {
        // The inner scope makes the queue's destructor run before the last check.
        OrderQueue queue;
        auto* a = new CountingOrder(&first, &destroyed);
        auto* b = new CountingOrder(&first, &destroyed);
        order_add_ref(a);  // the maker's local reference
        queue.append(OrderNode::create(3, sequence.next_id(), a));
        order_release(a);  // the queue's node keeps it alive
        // The test takes no reference of its own on b, so the node's is the only one.
        queue.append(OrderNode::create(4, sequence.next_id(), b));
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(queue.count, 2);
        OrderNode* n = queue.take_first();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->order, a);
        EXPECT_EQ(n->entity, 3);
        // The counter is raised before use, so the first id carries 1, shifted above the owner's
        // bits.
        EXPECT_EQ(n->id, 6u | (1u << 20));
        EXPECT_EQ(queue.head->id, 6u | (2u << 20));
        // take_first hands the node to the caller; destroying it drops the last reference to a.
        OrderNode::destroy(n);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);  // the queue released the rest
}

TEST(EntityOrders, OrderIdsKeepTheCounterAbove32Bits) {
    OrderSequence s;
    s.owner_id = 63;
    s.counter = 5000;  // 5001 << 20 needs more than 32 bits
    // Counters from 4096 up pass 2^32 once shifted by 20, hence the 64-bit operand here.
    EXPECT_EQ(s.next_id(), 63u | (uint64_t{5001} << 20));
}

TEST(EntityOrders, HeadingAndFacingEncodings) {
    // Half a turn spans 32768 steps, so a quarter turn is 16384.
    EXPECT_EQ(heading_from_aim(0.0f, 1.0f), 0);
    EXPECT_EQ(heading_from_aim(0.0f, -1.0f), -32767);  // -32768 is stored as -32767
    EXPECT_EQ(heading_from_aim(-0.1f, -1.0f), 32767);  // +pi saturates
    EXPECT_EQ(heading_from_aim(1.0f, 0.0f), -16384);   // x >= 0: negative
    EXPECT_EQ(heading_from_aim(-1.0f, 0.0f), 16384);
    EXPECT_EQ(heading_from_aim(-1.0f, -7.0f), 32767);  // z clamped to -1
    EXPECT_NEAR(facing_angle(-1.0f, 0.0f), 90.0f, 1e-4);
    EXPECT_NEAR(facing_angle(1.0f, 0.0f), -90.0f, 1e-4);
    // The first component goes in the low half (1.0 is 0x7FFF), the second in the high half (-1.0
    // is -32767, or 0x8001).
    EXPECT_EQ(pack_direction(1.0f, -1.0f), 0x80017FFFu);
}

TEST(EntityOrders, MoveOrderBucketsAndNames) {
    const float target[2] = {1, 2};
    auto* m = new MoveOrder(9, nullptr, target, 55, 4);
    order_add_ref(m);
    EXPECT_EQ(m->kind, kOrderKindMove);
    EXPECT_EQ(m->parameters.actor, 9);
    EXPECT_EQ(m->parameters.extra_ref, 4);
    EXPECT_EQ(m->name_b, g_empty_name);  // never null
    const float b = 999.0f, c = 0.0f;
    // Presence follows the pointer, not the value: 0.0 still counts as present, and only null
    // clears it.
    m->set_bucket_b(&b);
    m->set_bucket_c(&c);
    EXPECT_EQ(m->bucket_b.present, 1);
    EXPECT_EQ(m->bucket_b.bucket, 999u);
    EXPECT_EQ(m->bucket_c.present, 1);
    m->set_bucket_c(nullptr);
    EXPECT_EQ(m->bucket_c.present, 0);
    PositionOrder p(1, nullptr, 0);
    m->copy_parameters(&p);
    EXPECT_EQ(p.parameters.actor, 9);
    EXPECT_EQ(p.parameters.issued_time, 55);
    order_release(m);
}

class OrdersScript : public ScriptFixture {};

TEST_F(OrdersScript, SequenceAndQueueClasses) {
    run("s = OrderSequence(5); q = OrderQueue()");
    // Evaluating next_id advances the counter, so the order of these checks matters.
    EXPECT_EQ(number("s:next_id()"), 5 + (1 << 20));
    EXPECT_EQ(number("s:next_id()"), 5 + (2 << 20));
    EXPECT_EQ(number("s.counter"), 2);
    EXPECT_EQ(number("q:count()"), 0);
    EXPECT_FALSE(run_error("OrderQueue.count(s)").empty());
}

}  // namespace
