// The platform operation queue against the SDK stand-in with scripted latencies and failures.
#include <gtest/gtest.h>

#include <cstring>

#include "host/testing/gamesdk_control.h"
#include "script/modules/platform_operation.h"

namespace ht = host::testing;
using host::gamesdk::AsyncKind;

namespace {

class OperationQueueTest : public testing::Test {
protected:
    void SetUp() override {
        ht::gamesdk_reset();
        ht::gamesdk_add_user(7, "Ann");
    }
    void TearDown() override { ht::gamesdk_reset(); }
    PlatformUserContext user(uint64_t id = 7) {
        PlatformUserContext c{};
        c.user_id = id;
        return c;
    }
    OperationQueue queue;
};

TEST_F(OperationQueueTest, RequestsRunOneAtATimeInOrder) {
    ht::gamesdk_set_latency(AsyncKind::kPrivilege, 3);
    OperationHandle* first = queue.add_privilege_check_254(user());
    OperationHandle* second = queue.add_privilege_check_247(user());
    ASSERT_TRUE(first && second);
    queue.update();  // starts the first
    EXPECT_EQ(ht::gamesdk_counts().pending_operations, 1);
    queue.update();  // one dispatch step each
    queue.update();
    EXPECT_EQ(first->state, kOperationStarted);
    EXPECT_EQ(ht::gamesdk_counts().pending_operations, 1) << "the second must wait for the first";
    queue.update();  // third step: the first completes, is published and the second starts
    EXPECT_EQ(first->state, kOperationSucceeded);
    // The finished entry leaves the queue in the same update that publishes its state, so only the
    // second is counted.
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(ht::gamesdk_counts().pending_operations, 1);
    // Three are enough, one fewer than for the first request, because the second was already
    // started by the update above.
    for (int i = 0; i < 3; ++i) queue.update();
    EXPECT_EQ(second->state, kOperationSucceeded);
    EXPECT_FALSE(queue.has_pending());
    EXPECT_EQ(ht::gamesdk_counts().open_user_handles, 0);
    delete first;
    delete second;
}

TEST_F(OperationQueueTest, PrivilegeFailuresAndDenials) {
    // Only check 247 is refused; 254 keeps its normal result, which shows that one failure does
    // not stop the queue behind it.
    ht::gamesdk_set_privilege_result(247, host::kErrorAccessDenied);
    OperationHandle* denied = queue.add_privilege_check_247(user());
    OperationHandle* allowed = queue.add_privilege_check_254(user());
    queue.update();
    queue.update();
    EXPECT_EQ(denied->state, kOperationFailed);
    // The pair holds the engine's own code first and the SDK's error second.
    EXPECT_EQ(denied->result, (PlatformResult{0x20007, static_cast<int32_t>(host::kErrorAccessDenied)}));
    queue.update();
    EXPECT_EQ(allowed->state, kOperationSucceeded);
    delete denied;
    delete allowed;

    // No user handle: the check fails at start and the next update removes it.
    ht::gamesdk_fail_user_handles(true);
    OperationHandle* h = queue.add_privilege_check_254(user());
    queue.update();
    // The failed entry stays current for one more update. The handle's state is checked only after
    // that update has removed the entry.
    EXPECT_EQ(queue.current()->state(), kOperationFailed);
    EXPECT_EQ(queue.count(), 1);
    queue.update();
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(h->state, kOperationFailed);
    delete h;
}

TEST_F(OperationQueueTest, FullQueueRefusesWithoutAllocating) {
    OperationHandle* handles[kOperationQueueCapacity];
    // The loop variable is a reference, so the assignment inside the assertion fills the array
    // while it checks each pointer.
    for (auto*& h : handles) ASSERT_NE(h = queue.add_privilege_check_254(user()), nullptr);
    // Counted with the queue full, so any task queue opened by the refused calls below would raise
    // the number.
    const int32_t queues = ht::gamesdk_counts().open_queues;
    EXPECT_EQ(queue.add_privilege_check_254(user()), nullptr);
    char buffer[8];
    EXPECT_EQ(queue.add_text_request(user(), nullptr, nullptr, "x", buffer, 8, false, false), nullptr);
    EXPECT_EQ(queue.count(), kOperationQueueCapacity);
    EXPECT_EQ(ht::gamesdk_counts().open_queues, queues) << "a refused request must not create its task queue";
    for (auto* h : handles) delete h;  // removes the entries
    EXPECT_EQ(queue.count(), 0);
}

TEST_F(OperationQueueTest, CancelBeforeAndAfterFinishing) {
    OperationHandle* h = queue.add_privilege_check_254(user());
    queue.update();
    queue.update();
    ASSERT_EQ(h->state, kOperationSucceeded);
    // Cancelling a finished request still returns true, so the return value does not tell whether
    // anything was cancelled.
    EXPECT_TRUE(h->cancel());
    EXPECT_EQ(h->state, kOperationSucceeded) << "a finished handle is left as published";
    delete h;

    // Long enough that the request is still pending after the single update below.
    ht::gamesdk_set_latency(AsyncKind::kPrivilege, 5);
    OperationHandle* running = queue.add_privilege_check_254(user());
    queue.update();
    EXPECT_TRUE(running->cancel());
    EXPECT_EQ(running->state, kOperationCancelled);
    EXPECT_EQ(running->result, kOperationCancelledResult);
    // Cancel takes the entry out at once, without waiting for the next update.
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(queue.current(), nullptr);
    queue.update();  // nothing left to poll
    delete running;
}

TEST_F(OperationQueueTest, TextRequestCopiesBoundedReply) {
    // The second escape ends at 'l', which is no hex digit. A letter from a to f in its place
    // would be read as part of the escape.
    ht::gamesdk_set_text_reply("h\xC3\xA9llo");  // 'é' is two bytes at offsets 1-2
    struct Case {
        int32_t max;
        const char* expected;
    } cases[] = {{16, "h\xC3\xA9llo"}, {4, "h\xC3\xA9"}, {3, "h"}, {1, ""}};
    for (const Case& c : cases) {
        char buffer[16];
        // The filler makes stray writes visible. Even with a maximum of 16 the reply takes only
        // seven bytes, so the last one keeps its X.
        std::memset(buffer, 'X', sizeof buffer);
        OperationHandle* h = queue.add_text_request(user(), nullptr, nullptr, "start", buffer, c.max, false, true);
        queue.update();
        queue.update();
        EXPECT_EQ(h->state, kOperationSucceeded) << c.max;
        EXPECT_STREQ(buffer, c.expected) << c.max;
        EXPECT_EQ(buffer[15], 'X') << "nothing past the given maximum";
        delete h;
    }
    EXPECT_EQ(ht::gamesdk_last_text_kind(), 29u);
    EXPECT_EQ(ht::gamesdk_last_text_max_length(), 1u);
}

TEST_F(OperationQueueTest, TextRequestKindsAbortAndCancel) {
    struct Kind {
        bool a, b;
        uint32_t kind;
    };
    const int32_t base = ht::gamesdk_counts().open_queues;
    // The first flag decides alone: with it set the kind is 31 whatever the second says. Without
    // it the second picks 29 over 40.
    const Kind kinds[] = {{true, false, 31}, {true, true, 31}, {false, false, 40}, {false, true, 29}};

    for (const Kind& k : kinds) {
        char buffer[4];
        // Deleted before any update, so the request never starts. The next one must still be
        // started by the first update, and no task queue may stay open, which the comparison with
        // base checks at the end.
        delete queue.add_text_request(user(), nullptr, nullptr, "", buffer, 4, k.a, k.b);
        OperationHandle* h = queue.add_text_request(user(), nullptr, nullptr, "", buffer, 4, k.a, k.b);
        queue.update();
        EXPECT_EQ(ht::gamesdk_last_text_kind(), k.kind);
        delete h;
    }

    ht::gamesdk_set_text_abort();
    char buffer[8] = "keep";
    OperationHandle* aborted = queue.add_text_request(user(), nullptr, nullptr, "", buffer, 8, false, false);
    queue.update();
    queue.update();
    // The user backing out counts as cancelled and not as failed, and the buffer keeps its old
    // text.
    EXPECT_EQ(aborted->state, kOperationCancelled);
    EXPECT_STREQ(buffer, "keep");
    delete aborted;

    // Cancelled by the game while pending: nothing is written afterwards.
    ht::gamesdk_set_text_reply("late");
    ht::gamesdk_set_latency(AsyncKind::kTextInput, 2);
    OperationHandle* h = queue.add_text_request(user(), nullptr, nullptr, "", buffer, 8, false, false);
    queue.update();
    EXPECT_TRUE(h->cancel());
    EXPECT_EQ(h->state, kOperationCancelled);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(ht::gamesdk_counts().open_queues, base) << "the cancelled request's task queue is closed";
    delete h;
}

TEST_F(OperationQueueTest, DestroyingTheQueueCancelsAndPublishes) {
    const int32_t base = ht::gamesdk_counts().open_queues;
    // On the heap so that the queue can be destroyed while its handles are still alive.
    auto* q = new OperationQueue;
    OperationHandle* a = q->add_privilege_check_254(user());
    OperationHandle* b = q->add_privilege_check_247(user());
    // Starts a and leaves b waiting, so the destructor meets both a running and an unstarted
    // request.
    q->update();
    delete q;
    EXPECT_EQ(a->state, kOperationCancelled);
    EXPECT_EQ(b->state, kOperationCancelled);
    EXPECT_EQ(b->result, kOperationCancelledResult);
    delete a;  // the queue is gone: the handle must not reach it
    delete b;
    EXPECT_EQ(ht::gamesdk_counts().open_queues, base);
    EXPECT_EQ(ht::gamesdk_counts().open_user_handles, 0);
}

}  // namespace
