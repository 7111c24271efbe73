// Paged request operations against a scripted request of the online layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/modules/paged_request.h"

namespace {

// What the fake requests were asked, in order.
struct Journal {
    std::string name;
    // Values that no test passes, so a field the request never filled cannot pass for a real page,
    // count or kind.
    int32_t page = -99;
    int32_t count = -99;
    int32_t kind = -99;
    uint32_t flags = 0;
    uint32_t made_with_flags = 0;
    uint64_t source_value = 0;
    void* target = nullptr;
    void* parsed_into = nullptr;
    int32_t polls = 0;
    bool cancelled = false;
    bool destroyed = false;
};
// Global and not part of the fake, because the tests read it after the request has been deleted.
Journal g_journal;
int32_t g_running_polls = 0;     // polls that report running
int32_t g_final_state = kOperationSucceeded;

struct FakeRequest : AsyncRequest {
    // Lets a test see that the operation deletes the request it owns.
    ~FakeRequest() override { g_journal.destroyed = true; }
    void build_body(NameHandle* name, int32_t page, int32_t count, void* target, uint32_t flags, int32_t kind) override {
        g_journal.name = name ? name->c_str() : "";
        g_journal.page = page;
        g_journal.count = count;
        g_journal.target = target;
        g_journal.flags = flags;
        g_journal.kind = kind;
    }
    // Counts first and compares afterwards: with g_running_polls = 2 the first two calls return
    // false and the third returns true.
    bool poll() override { return ++g_journal.polls > g_running_polls; }
    // Uses the same comparison as poll but does not count, so asking for the state cannot move the
    // request forward.
    int32_t state() const override { return g_journal.polls > g_running_polls ? g_final_state : kOperationStarted; }
    void parse_reply(void* destination, const QueryDescription&) override { g_journal.parsed_into = destination; }
    void cancel() override { g_journal.cancelled = true; }
};
// Matches the global maker hook. The flags recorded here are the maker's own and differ from those
// build_body receives later.
std::unique_ptr<AsyncRequest> make_fake(NameHandle*, RequestNameFactory&, uint64_t source_value, uint32_t flags) {
    g_journal.made_with_flags = flags;
    g_journal.source_value = source_value;
    return std::make_unique<FakeRequest>();
}

struct Factory : RequestNameFactory {
    std::string text;
    // Reads text at each call, so a test can change the name between two operations.
    Name request_name() override { return Name(text.c_str()); }
};
struct Source : SourceObject {
    uint64_t value() const override { return 0xABCDu; }
};

class PagedRequestTest : public testing::Test {
protected:
    void SetUp() override {
        // Tests that make several operations repeat this reset themselves, or the records of one
        // case would leak into the next.
        g_journal = {};
        g_running_polls = 0;
        g_final_state = kOperationSucceeded;
        g_async_request_maker = make_fake;
        factory.text = "friends";
    }
    // The hook is global and must not stay set for tests outside this fixture.
    void TearDown() override { g_async_request_maker = nullptr; }
    std::unique_ptr<QueryDescription> description(int32_t kind, int32_t page_number = 3) {
        // Only the first byte is set and the rest are zero, which is enough to tell the two blocks
        // apart.
        const uint8_t second[64] = {64};
        const uint8_t block[16] = {16};
        // The count 25 and the page size 100 differ on purpose: the body check can then tell which
        // of them was used.
        return QueryDescription::create(kind, second, PlatformId::of(77), block, &owner, 25, page_number, 100);
    }
    std::unique_ptr<PlatformOperation> make(int32_t kind = 1) {
        return source.create_instance(description(kind), &owner, factory, &target, 0x5);
    }
    Factory factory;
    Source source;
    // Both integers serve only as distinct addresses; the tests compare pointers and the fake
    // writes nothing through them.
    int owner = 0;
    int target = 0;
};

TEST_F(PagedRequestTest, DescriptionFieldsInOrder) {
    const auto d = description(2, 4);
    EXPECT_EQ(d->zero_a, 0u);
    EXPECT_EQ(d->minus_one, -1);
    uint64_t key = 0;
    std::memcpy(&key, d->key, 8);
    EXPECT_EQ(key, 77u);
    // The id is flagged by default, and its flag byte travels behind the number in the key.
    EXPECT_EQ(d->key[32], 1) << "the first source's flag byte";
    EXPECT_EQ(d->block16[0], 16);
    EXPECT_EQ(d->block64[0], 64);
    EXPECT_EQ(d->owner, &owner);
    EXPECT_EQ(d->kind, 2);
    EXPECT_EQ(d->item_count, 25);
    EXPECT_EQ(d->page_number, 4);
    EXPECT_EQ(d->page_size, 100);
}

TEST_F(PagedRequestTest, TheBodyAsksForThePageBeforeTheNumberAndTheKindsCount) {
    struct Case {
        int32_t kind;
        int32_t count;
    } cases[] = {{1, 25}, {2, 100}, {0, 100}};
    for (const Case& c : cases) {
        g_journal = {};
        auto op = make(c.kind);
        EXPECT_EQ(op->state(), kOperationStarted);
        EXPECT_TRUE(static_cast<PagedRequestOperation&>(*op).started());
        EXPECT_EQ(g_journal.name, "friends");
        EXPECT_EQ(g_journal.page, 2) << "page number 3 counted from 0";
        EXPECT_EQ(g_journal.count, c.count) << c.kind;
        EXPECT_EQ(g_journal.kind, c.kind);
        EXPECT_EQ(g_journal.flags, 0x5u);
        // The maker gets a fixed set of flags, while the caller's 0x5 goes to the body.
        EXPECT_EQ(g_journal.made_with_flags, 0xC0000u);
        EXPECT_EQ(g_journal.source_value, 0xABCDu);
        EXPECT_EQ(g_journal.target, &target);
    }
}

TEST_F(PagedRequestTest, PollsToTheRequestsEnd) {
    struct Case {
        int32_t request_state;
        int32_t expected;
        bool parsed;
        PlatformResult result;
    } cases[] = {
        {kOperationSucceeded, kOperationSucceeded, true, kOperationInitialResult},
        {kOperationFailed, kOperationFailed, false, kOperationInitialResult},
        {kOperationCreated, kOperationCancelled, false, kPlatformCancelPair},
    };
    for (const Case& c : cases) {
        g_journal = {};
        g_running_polls = 2;
        g_final_state = c.request_state;
        auto op = make();
        EXPECT_FALSE(op->poll(0, 0, 0));
        EXPECT_FALSE(op->poll(0, 0, 0));
        EXPECT_EQ(op->state(), kOperationStarted);
        EXPECT_TRUE(op->poll(0, 0, 0)) << c.request_state;
        EXPECT_EQ(op->state(), c.expected);
        EXPECT_EQ(g_journal.parsed_into, c.parsed ? &target : nullptr);
        // The result is written to the caller's storage and also returned as a pointer, hence the
        // dereference.
        PlatformResult r;
        EXPECT_EQ(*op->result(&r), c.result);
        // Still answers true, but from the operation's own final state, without asking the request
        // again.
        EXPECT_TRUE(op->poll(0, 0, 0));
        EXPECT_EQ(g_journal.polls, 3) << "a finished operation polls its request no more";
    }
}

TEST_F(PagedRequestTest, CancelAndDestruction) {
    g_running_polls = 5;
    auto op = make();
    EXPECT_TRUE(op->cancel(0, 0, 0));
    EXPECT_EQ(op->state(), kOperationCancelled);
    PlatformResult r;
    EXPECT_EQ(*op->result(&r), kPlatformCancelPair);
    EXPECT_TRUE(op->poll(0, 0, 0));
    op.reset();
    EXPECT_TRUE(g_journal.cancelled && g_journal.destroyed) << "the owned request is cancelled, then deleted";

    // Cleared after the first operation is gone, so its destructor cannot mark the new journal.
    g_journal = {};
    g_running_polls = 0;
    g_final_state = kOperationFailed;
    op = make();
    ASSERT_TRUE(op->poll(0, 0, 0));
    // True here means that the operation is over, not that it was cancelled: the failed state
    // stays.
    EXPECT_TRUE(op->cancel(0, 0, 0));
    EXPECT_EQ(op->state(), kOperationFailed) << "a final state stays";
}

TEST_F(PagedRequestTest, NoNameOrNoOnlineLayer) {
    factory.text = "";
    auto none = make();
    EXPECT_EQ(none->state(), kOperationCancelled);
    // The journal still holds its default, which shows that the maker was not called.
    EXPECT_EQ(g_journal.made_with_flags, 0u) << "no request is made for an empty name";
    PlatformResult r;
    EXPECT_EQ(*none->result(&r), kPlatformCancelPair);

    factory.text = "friends";
    g_async_request_maker = nullptr;
    auto alone = make();
    // Without a maker the operation still begins as started, and only the first poll turns it into
    // a cancelled one. A caller therefore has to poll in this case too.
    EXPECT_EQ(alone->state(), kOperationStarted);
    EXPECT_TRUE(alone->poll(0, 0, 0));
    EXPECT_EQ(alone->state(), kOperationCancelled);
    EXPECT_EQ(*alone->result(&r), kPlatformCancelPair);
}

}  // namespace
