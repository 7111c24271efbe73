#include "online/platform/platform_task.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/testing/gamesdk_control.h"

namespace {

namespace sdk = host::gamesdk;
namespace ctl = host::testing;

class PlatformTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctl::gamesdk_reset();
        ctl::gamesdk_add_user(42, "player");
        ctl::gamesdk_set_add_user(42);
    }
    void TearDown() override { ctl::gamesdk_reset(); }
    // Runs the task until it finishes (a few dispatches at most).
    static void finish(PlatformTask& task) {
        for (int i = 0; i < 10 && !task.update(0); ++i) {
        }
    }
};

TEST_F(PlatformTaskTest, FlagsChooseAddUserOptions) {
    const struct {
        uint32_t flags;
        uint32_t options;
    } cases[] = {{kSignInAllowGuests | kSignInSilent, 2}, {kSignInAllowGuests, 6}, {0, 4}, {kSignInSilent, 0}};
    for (const auto& c : cases) {
        std::unique_ptr<PlatformTask> task(PlatformTask::create(c.flags, false));
        EXPECT_EQ(ctl::gamesdk_last_add_user_options(), c.options) << c.flags;
    }
    ctl::gamesdk_reset();
    std::unique_ptr<PlatformTask> idle(PlatformTask::create(kSignInSilent, true));
    EXPECT_EQ(ctl::gamesdk_counts().pending_operations, 0);
    EXPECT_EQ(idle->state(), kAsyncPending);
}

TEST_F(PlatformTaskTest, SignsInAndHoldsTheUser) {
    ctl::gamesdk_set_latency(sdk::AsyncKind::kAddUser, 3);
    std::unique_ptr<PlatformTask> task(PlatformTask::create(kSignInAllowGuests | kSignInSilent, false));
    EXPECT_FALSE(task->update(0));
    EXPECT_FALSE(task->update(0));
    EXPECT_TRUE(task->update(0));
    EXPECT_EQ(task->state(), kAsyncSucceeded);
    EXPECT_EQ(sdk::user_id_of(task->user()), 42u);
    EXPECT_EQ(task->result(), 0u);
    task.reset();
    EXPECT_EQ(ctl::gamesdk_counts().open_user_handles, 0);
    EXPECT_EQ(ctl::gamesdk_counts().open_queues, 0);
}

TEST_F(PlatformTaskTest, GuestsNeedPermission) {
    ctl::gamesdk_set_guest(42, true);
    std::unique_ptr<PlatformTask> refused(PlatformTask::create(kSignInSilent, false));
    finish(*refused);
    EXPECT_EQ(refused->state(), kAsyncFailed);
    EXPECT_EQ(refused->net_result().kind, kNetPlatformCallFailed);
    EXPECT_EQ(refused->user(), nullptr);
    std::unique_ptr<PlatformTask> allowed(PlatformTask::create(kSignInSilent | kSignInAllowGuests, false));
    finish(*allowed);
    EXPECT_EQ(allowed->state(), kAsyncSucceeded);
    refused.reset();
    allowed.reset();
    EXPECT_EQ(ctl::gamesdk_counts().open_user_handles, 0);
}

TEST_F(PlatformTaskTest, FailuresAndCancellation) {
    // Aborted by the platform: cancelled, with the cancelled result.
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kAddUser, host::kErrorAbort);
    std::unique_ptr<PlatformTask> aborted(PlatformTask::create(0, false));
    finish(*aborted);
    EXPECT_EQ(aborted->state(), kAsyncCancelled);
    EXPECT_EQ(aborted->net_result(), kPlatformCancelledResult);

    // Any other failure keeps the code as detail.
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kAddUser, host::kErrorAccessDenied);
    std::unique_ptr<PlatformTask> failed(PlatformTask::create(0, false));
    finish(*failed);
    EXPECT_EQ(failed->state(), kAsyncFailed);
    EXPECT_EQ(failed->net_result(), (NetResult{kNetPlatformCallFailed, host::kErrorAccessDenied}));
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kAddUser, host::kOk);

    // A user that is not signed in fails; so does a start the SDK refuses.
    ctl::gamesdk_set_user_state(42, 1);
    std::unique_ptr<PlatformTask> signed_out(PlatformTask::create(0, false));
    finish(*signed_out);
    EXPECT_EQ(signed_out->state(), kAsyncFailed);
    ctl::gamesdk_fail_next_start(sdk::AsyncKind::kAddUser, host::kErrorFail);
    std::unique_ptr<PlatformTask> refused(PlatformTask::create(0, false));
    EXPECT_TRUE(refused->update(0));
    EXPECT_EQ(refused->net_result(), (NetResult{kNetPlatformCallFailed, host::kErrorFail}));

    // Cancelling a running task ends it at once; its late completion changes nothing.
    ctl::gamesdk_set_user_state(42, 0);
    ctl::gamesdk_set_latency(sdk::AsyncKind::kAddUser, 2);
    std::unique_ptr<PlatformTask> running(PlatformTask::create(0, false));
    EXPECT_TRUE(running->cancel());
    EXPECT_EQ(running->state(), kAsyncCancelled);
    finish(*running);
    EXPECT_EQ(running->state(), kAsyncCancelled);
    EXPECT_EQ(running->user(), nullptr);
}

TEST_F(PlatformTaskTest, AdoptedUserIsASucceededTask) {
    sdk::UserHandle user = nullptr;
    ASSERT_EQ(sdk::user_handle_for(42, &user), host::kOk);
    std::unique_ptr<PlatformTask> task(PlatformTask::create(0, true));
    task->adopt(user);
    EXPECT_TRUE(task->update(0));
    EXPECT_EQ(task->state(), kAsyncSucceeded);
    task.reset();
    EXPECT_EQ(ctl::gamesdk_counts().open_user_handles, 0);
}

}  // namespace
