/*
 * Drives a ScriptFileRequest over a fake asynchronous operation through its outcomes: still
 * running, finished, no operation at all, and dropped. The request owns the operation and deletes
 * it once it finishes or is dropped, which the fake reports through a flag outside itself. After
 * that, step answers true without an operation.
 */
#include "script/binding/modules/file_request_state.h"

#include <gtest/gtest.h>

namespace {

struct FakeRequest : AsyncOperation {
    int32_t s = kAsyncPending;
    uint64_t r = 0;
    bool* deleted;
    explicit FakeRequest(bool* d) : deleted(d) {}
    ~FakeRequest() override { *deleted = true; }
    void start() override {}
    bool update(float) override { return async_state_is_final(s); }
    int32_t state() const override { return s; }
    uint64_t result() const override { return r; }
    bool cancel() override { return true; }
};

TEST(ScriptFileRequest, StepsToTheOutcome) {
    struct Case {
        uint64_t result;
        int32_t state;
    } cases[] = {{0, kAsyncSucceeded}, {0x100005, kAsyncFailed}, {0x7700000000ull, kAsyncSucceeded}};
    // The fake always ends as failed, yet the outcome follows the result's low 32 bits:
    // 0x7700000000 has zeros there and succeeds, 0x100005 does not.
    for (const Case& c : cases) {
        bool deleted = false;
        auto* fake = new FakeRequest(&deleted);
        ScriptFileRequest r{fake, 0, kAsyncPending};
        EXPECT_FALSE(r.step()) << "still running";
        fake->s = kAsyncFailed;
        fake->r = c.result;
        EXPECT_TRUE(r.step());
        EXPECT_EQ(r.state, c.state) << "the status is the low half of the result";
        EXPECT_EQ(r.result, c.result);
        EXPECT_TRUE(deleted);
        EXPECT_EQ(r.request, nullptr);
        EXPECT_TRUE(r.step()) << "no longer pending";
    }
    ScriptFileRequest none{nullptr, 0, kAsyncPending};
    EXPECT_TRUE(none.step());
    EXPECT_EQ(none.state, kAsyncCancelled);
    EXPECT_EQ(none.result, ScriptFileRequest::kDroppedResult);
    bool deleted = false;
    ScriptFileRequest dropped{new FakeRequest(&deleted), 0, kAsyncPending};
    dropped.drop();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(dropped.state, kAsyncCancelled);
}

}  // namespace
