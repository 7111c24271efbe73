// The platform user query: entries that do not qualify go straight to the results, results map
// through the batch's index list, SDK failures stop in state 2 with their codes, cancellation.
#include <cstring>
#include <string>
#include <vector>

#include "host/testing/gamesdk_control.h"
#include "objects/ui/platform_user_query.h"
#include <gtest/gtest.h>

namespace {

// A platform whose queue completes the submitted block at the first dispatch.
class FakePlatform : public UserQueryPlatform {
public:
    host::HResult user_identity(uint64_t* id) override {
        *id = 42;
        return identity_result;
    }
    host::HResult open_query(uintptr_t* handle) override {
        *handle = 7;
        ++open_queries;
        return host::kOk;
    }
    void close_query(uintptr_t) override { --open_queries; }
    host::HResult submit(uintptr_t, const char* const* ids, uint32_t count, host::gamesdk::AsyncBlock* b) override {
        submitted.assign(ids, ids + count);
        block = b;
        return submit_result;
    }
    host::HResult result_size(host::gamesdk::AsyncBlock*, size_t* count) override {
        *count = answers.size();
        return size_result;
    }
    host::HResult results(host::gamesdk::AsyncBlock*, uint8_t* flags, size_t count) override {
        for (size_t i = 0; i < count; ++i) flags[i] = answers[i];
        return results_result;
    }
    void cancel(host::gamesdk::AsyncBlock*) override { ++cancels; }
    host::HResult create_queue(host::gamesdk::TaskQueueHandle* out) override {
        *out = reinterpret_cast<host::gamesdk::TaskQueueHandle>(&queue_storage);
        ++open_queues;
        return host::kOk;
    }
    bool dispatch(host::gamesdk::TaskQueueHandle) override {
        ++dispatches;
        if (!block || cancels) return false;
        host::gamesdk::AsyncBlock* b = block;
        block = nullptr;
        b->callback(b);
        return true;
    }
    void close_queue(host::gamesdk::TaskQueueHandle) override { --open_queues; }

    host::HResult identity_result = host::kOk, submit_result = host::kOk, size_result = host::kOk,
                  results_result = host::kOk;
    std::vector<uint8_t> answers;
    std::vector<std::string> submitted;
    host::gamesdk::AsyncBlock* block = nullptr;
    int open_queries = 0, open_queues = 0, cancels = 0, dispatches = 0;
    int queue_storage = 0;
};

struct Entries {
    std::vector<PlatformUserQuery::Entry> list;
    explicit Entries(const std::vector<std::pair<const char*, const char*>>& pairs) {
        for (const auto& [name, id] : pairs)
            list.push_back({StringPool::instance().intern(name), StringPool::instance().intern(id)});
    }
    ~Entries() {
        for (auto& e : list) {
            name_release(e.name);
            name_release(e.identifier);
        }
    }
};

std::vector<std::string> names(const PlatformUserQuery& q) {
    std::vector<std::string> out;
    for (NameHandle* n : q.results()) out.push_back(n->c_str());
    return out;
}

TEST(PlatformUserQuery, IdentifierCheck) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"1", true}, {"2533274790395904", true}, {"18446744073709551615", true}, {"18446744073709551616", false},
                 {"0", false}, {"", false}, {"12a", false}, {"-5", false}, {"123456789012345678901", false}};
    for (const Case& c : cases)
        EXPECT_EQ(platform_user_identifier_valid(c.text, std::strlen(c.text)), c.valid) << c.text;
}

TEST(PlatformUserQuery, EmptyListFinishesWithoutThePlatform) {
    PlatformUserQuery q(nullptr, nullptr, 0);
    q.start();
    EXPECT_EQ(q.state(), kAsyncSucceeded);
    EXPECT_TRUE(q.update(0));
}

TEST(PlatformUserQuery, ResultsMapThroughTheBatchIndexList) {
    FakePlatform p;
    Entries e({{"alice", "1001"}, {"bob", "not-an-id"}, {"carol", "1003"}, {"dave", "1004"}});
    p.answers = {0, 1, 1};  // carol and dave answered, alice not
    {
        PlatformUserQuery q(&p, e.list.data(), static_cast<int32_t>(e.list.size()));
        q.start();
        EXPECT_EQ(q.state(), kAsyncPending);
        EXPECT_EQ(p.submitted, (std::vector<std::string>{"1001", "1003", "1004"}));
        EXPECT_EQ(names(q), std::vector<std::string>{"bob"}) << "the entry that did not qualify";
        EXPECT_TRUE(q.update(0));
        EXPECT_EQ(q.state(), kAsyncSucceeded);
        EXPECT_EQ(names(q), (std::vector<std::string>{"bob", "carol", "dave"}));
    }
    EXPECT_EQ(p.open_queries, 0);
    EXPECT_EQ(p.open_queues, 0);
}

TEST(PlatformUserQuery, PlatformFailuresStopInStateTwo) {
    struct Case {
        int step;  // 0 identity, 1 submit, 2 result size, 3 results
    } cases[] = {{0}, {1}, {2}, {3}};
    for (const Case& c : cases) {
        FakePlatform p;
        p.answers = {1};
        host::HResult* r[4] = {&p.identity_result, &p.submit_result, &p.size_result, &p.results_result};
        *r[c.step] = host::kErrorFail;
        Entries e({{"alice", "1001"}, {"bob", "x"}});
        PlatformUserQuery q(&p, e.list.data(), 2);
        q.start();
        q.update(0);
        EXPECT_EQ(q.state(), kAsyncFailed) << c.step;
        EXPECT_EQ(q.error().code, 2);
        EXPECT_EQ(q.error().platform, host::kErrorFail);
        if (c.step > 0) {
            EXPECT_EQ(names(q), std::vector<std::string>{"bob"}) << "kept although the call failed";
        }
    }
}

TEST(PlatformUserQuery, CancelBeforeCompletion) {
    FakePlatform p;
    p.answers = {1};
    Entries e({{"alice", "1001"}, {"no id", ""}});
    PlatformUserQuery q(&p, e.list.data(), 2);
    q.start();
    EXPECT_TRUE(q.cancel());
    EXPECT_EQ(q.state(), kAsyncCancelled);
    EXPECT_EQ(q.error().code, 1);
    EXPECT_EQ(q.error().platform, host::kOk);
    EXPECT_EQ(p.cancels, 1);
    EXPECT_TRUE(q.update(0));
    EXPECT_EQ(names(q), std::vector<std::string>{"no id"}) << "only the entry that did not qualify";
}

TEST(PlatformUserQuery, StandInQueueDispatchesNothingForAForeignBlock) {
    // Over the SDK stand-in's own task queues the poll dispatches until a dispatch has nothing to do.
    class StandIn : public FakePlatform {
    public:
        host::HResult create_queue(host::gamesdk::TaskQueueHandle* out) override { return UserQueryPlatform::create_queue(out); }
        bool dispatch(host::gamesdk::TaskQueueHandle q) override { return UserQueryPlatform::dispatch(q); }
        void close_queue(host::gamesdk::TaskQueueHandle q) override { UserQueryPlatform::close_queue(q); }
    } p;
    Entries e({{"alice", "1001"}, {"no id", ""}});
    PlatformUserQuery q(&p, e.list.data(), 2);
    q.start();
    EXPECT_FALSE(q.update(0));
    EXPECT_EQ(q.state(), kAsyncPending);
}

// ---- over the platform stand-in's own batch query

class SdkUserQuery : public ::testing::Test {
protected:
    void SetUp() override {
        host::testing::gamesdk_reset();
        host::testing::gamesdk_add_user(42, "me");
        host::testing::gamesdk_add_user(7, "seven");
        host::testing::gamesdk_add_user(9, "nine");
        host::testing::gamesdk_set_relationships(42, {7, 1234});
        ASSERT_EQ(host::gamesdk::user_handle_for(42, &user_), host::kOk);
    }
    void TearDown() override {
        host::gamesdk::close_user_handle(user_);
        host::testing::gamesdk_reset();
    }
    // Polls until finished (at most ten frames).
    static void run(PlatformUserQuery& q) {
        q.start();
        for (int i = 0; i < 10 && !q.update(0); ++i) {
        }
    }
    host::gamesdk::UserHandle user_ = nullptr;
};

// The answers follow the asking user's relationships, whatever users the universe knows; texts
// that are not user ids are answered without the platform and come first.
TEST_F(SdkUserQuery, AnswersFollowTheAskingUsersRelationships) {
    SdkUserQueryPlatform platform(user_);
    Entries e({{"seven", "7"}, {"nine", "9"}, {"text", "bad"}, {"stranger", "1234"}, {"zero", "0"}});
    PlatformUserQuery q(&platform, e.list.data(), 5);
    run(q);
    EXPECT_EQ(q.state(), kAsyncSucceeded);
    EXPECT_EQ(q.error().code, 0);
    EXPECT_EQ(names(q), (std::vector<std::string>{"text", "zero", "seven", "stranger"}));
}

// SDK failures stop the query in state 2 with the engine's code and the platform's result; the
// entries that did not qualify stay in the results.
TEST_F(SdkUserQuery, PlatformFailuresStopTheQuery) {
    const struct {
        const char* what;
        bool start_fails, completion_fails, no_user;
        host::HResult platform;
        int32_t code;
    } cases[] = {
        {"submit refused", true, false, false, host::kErrorFail, 2},
        {"completion aborted", false, true, false, host::kErrorAbort, 1},
        {"no signed-in user", false, false, true, host::kErrorHandle, 2},
    };
    for (const auto& c : cases) {
        // Each case starts from a universe of its own (the last is closed by the fixture); the
        // case's query is gone before the next case forgets the universe's handles.
        TearDown();
        SetUp();
        if (c.start_fails) host::testing::gamesdk_fail_next_start(host::gamesdk::AsyncKind::kUserQuery, c.platform);
        if (c.completion_fails)
            host::testing::gamesdk_set_completion_result(host::gamesdk::AsyncKind::kUserQuery, c.platform);
        SdkUserQueryPlatform platform(c.no_user ? nullptr : user_);
        Entries e({{"seven", "7"}, {"text", "bad"}});
        PlatformUserQuery q(&platform, e.list.data(), 2);
        run(q);
        EXPECT_EQ(q.state(), kAsyncFailed) << c.what;
        EXPECT_EQ(q.error().code, c.code) << c.what;
        EXPECT_EQ(q.error().platform, c.platform) << c.what;
        if (!c.no_user) {
            EXPECT_EQ(names(q), std::vector<std::string>{"text"}) << c.what;
        }
    }
}

// A cancelled query ends in state 4 and its late completion changes nothing; the query handle
// and queue are closed with the query.
TEST_F(SdkUserQuery, CancelBeforeTheAnswerKeepsTheCancelledState) {
    host::testing::gamesdk_set_latency(host::gamesdk::AsyncKind::kUserQuery, 3);
    SdkUserQueryPlatform platform(user_);
    Entries e({{"seven", "7"}, {"nine", "9"}});
    {
        PlatformUserQuery q(&platform, e.list.data(), 2);
        q.start();
        EXPECT_FALSE(q.update(0));
        EXPECT_TRUE(q.cancel());
        for (int i = 0; i < 5; ++i) q.update(0);
        EXPECT_EQ(q.state(), kAsyncCancelled);
        EXPECT_EQ(q.error().code, 1);
        EXPECT_TRUE(q.results().empty());
    }
    const host::testing::GamesdkCounts counts = host::testing::gamesdk_counts();
    EXPECT_EQ(counts.open_operation_handles, 0);
    EXPECT_EQ(counts.open_queues, 0);
}

}  // namespace
