/*
 * Drives the task-queue services, the peer SDK services and the platform task list against
 * controllable host fakes, so a test decides when an operation finishes and with what result. Work
 * is started by a call such as load(), update() or submit(), and its result shows up in a later
 * poll, update or callback run. The fakes hold state shared between objects, so the fixture resets
 * it around each of its tests, and the peer tests that need an SDK keep one open for their whole
 * body. Limits are checked by offering more than fits and then looking at which entries remain.
 */
#include "online/net/platform_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "host/testing/gamesdk_control.h"
#include "host/testing/peer_sdk_control.h"
#include "online/net/lobby.h"

namespace {

namespace peer = host::peersdk;
namespace sdk = host::gamesdk;
namespace ctl = host::testing;

// Keeps a peer SDK open on a folder of its own for as long as the object lives. Tests assert the
// handle after construction, because the constructor does not report a failed open.
struct PeerIdentity {
    PeerIdentity() {
        folder = ctl::peer_sdk_make_folder();
        handle = ctl::peer_sdk_open(folder, 0x2200000000000011ull, "host player");
    }
    ~PeerIdentity() {
        // Closing comes first, so the folder is not deleted under an SDK that is still open on it.
        ctl::peer_sdk_close(handle);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    ctl::PeerSdkHandle handle;
};

// Reads the id from the first eight bytes in native byte order. memcpy avoids any alignment demand
// on the byte array, and member() writes the same layout, so the two round-trip.
uint64_t id_of(const MemberId& m) {
    uint64_t id = 0;
    std::memcpy(&id, m.bytes, sizeof id);
    return id;
}

MemberId member(uint64_t id) {
    MemberId m{};
    std::memcpy(m.bytes, &id, sizeof id);
    m.flag = 1;
    return m;
}

class TaskQueueServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctl::gamesdk_reset();
        ctl::gamesdk_add_user(7, "me");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // user_.
        ASSERT_EQ(sdk::user_handle_for(7, &user_), host::kOk);
    }
    void TearDown() override {
        sdk::close_user_handle(user_);
        ctl::gamesdk_reset();
    }
    sdk::UserHandle user_ = nullptr;
};

TEST_F(TaskQueueServicesTest, FriendsKeepTheFirst2000) {
    std::vector<sdk::UserId> related;
    // Offers ids 1001 to 3500. Keeping the first 2000 leaves 1001 to 3000, which the checks on
    // both ends of the list confirm.
    for (uint64_t i = 1; i <= 2500; ++i) related.push_back(1000 + i);
    ctl::gamesdk_set_relationships(7, related);
    TaskQueueFriends friends(user_);
    ASSERT_TRUE(friends.load());
    EXPECT_EQ(friends.state(), kAsyncPending);
    EXPECT_TRUE(friends.poll());
    EXPECT_EQ(friends.state(), kAsyncSucceeded);
    ASSERT_EQ(friends.entries().size(), 2000u);
    EXPECT_EQ(id_of(friends.entries().front().identity), 1001u);
    EXPECT_EQ(id_of(friends.entries().back().identity), 3000u);
    EXPECT_EQ(friends.entries().back().identity.flag, 1);
}

TEST_F(TaskQueueServicesTest, FriendsFailureAndCancellation) {
    // An aborted completion counts as a cancellation and leaves the error empty. Another failure
    // gives kAsyncFailed and carries the host result in the second part of the error.
    const struct {
        host::HResult completion;
        AsyncState state;
        NetResult error;
    } cases[] = {{host::kErrorAbort, kAsyncCancelled, {}},
                 {host::kErrorAccessDenied, kAsyncFailed, {0x10001, host::kErrorAccessDenied}}};
    for (const auto& c : cases) {
        ctl::gamesdk_set_completion_result(sdk::AsyncKind::kRelationships, c.completion);
        TaskQueueFriends friends(user_);
        ASSERT_TRUE(friends.load());
        EXPECT_TRUE(friends.poll());
        EXPECT_EQ(friends.state(), c.state);
        EXPECT_EQ(friends.error(), c.error);
        EXPECT_TRUE(friends.entries().empty());
    }
    ctl::gamesdk_set_completion_result(sdk::AsyncKind::kRelationships, host::kOk);
    // The latency keeps the operation unfinished when cancel() is called, so the cancelled state
    // cannot come from a completion that had already arrived. One poll is then enough to end it.
    ctl::gamesdk_set_latency(sdk::AsyncKind::kRelationships, 5);
    TaskQueueFriends friends(user_);
    ASSERT_TRUE(friends.load());
    friends.cancel();
    EXPECT_TRUE(friends.poll());
    EXPECT_EQ(friends.state(), kAsyncCancelled);
}

TEST_F(TaskQueueServicesTest, AchievementPercentRules) {
    TaskQueueAchievements a;
    a.add(11, 7, 3, 4);   // 3/4 is 0 in integer division: nothing
    a.add(12, 0, 4, 4);   // no user
    a.add(13, 7, 5, 0);   // no maximum: nothing (and no division by zero)
    a.add(14, 7, 5, -3);
    EXPECT_EQ(a.queued(), 0);
    // 4/4 is 1 in integer division, which becomes 100 percent, and the numeric id is queued as
    // text.
    a.add(15, 7, 4, 4);
    ASSERT_EQ(a.queued(), 1);
    EXPECT_STREQ(a.queue().front().id, "15");
    EXPECT_EQ(a.queue().front().percent, 100);
    // One entry is already queued, so these calls would bring the count to kQueueCapacity + 4. The
    // ids all differ, so it is the capacity that stops the growth, not a check for duplicates.
    for (int i = 0; i < TaskQueueAchievements::kQueueCapacity + 3; ++i) a.complete(100 + i, 7);
    EXPECT_EQ(a.queued(), TaskQueueAchievements::kQueueCapacity);
}

TEST_F(TaskQueueServicesTest, AchievementsGoOutOneAtATime) {
    // With this latency a submitted update is still pending at the next update() call, which makes
    // the waiting visible. An entry leaves the queue when it is submitted, not when it completes.
    ctl::gamesdk_set_latency(sdk::AsyncKind::kAchievement, 2);
    TaskQueueAchievements a;
    a.complete(1, 7);
    a.complete(2, 7);
    ctl::gamesdk_fail_next_start(sdk::AsyncKind::kAchievement, host::kErrorFail);
    a.update();  // refused: stays queued
    EXPECT_EQ(a.queued(), 2);
    a.update();  // first submitted
    EXPECT_EQ(a.queued(), 1);
    a.update();  // still pending: the second waits
    EXPECT_EQ(a.queued(), 1);
    a.update();
    a.update();
    EXPECT_EQ(a.queued(), 0);
    const auto sent = ctl::gamesdk_achievement_updates();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, "1");
    EXPECT_EQ(sent[1].id, "2");
    EXPECT_EQ(sent[1].user, 7u);
    EXPECT_EQ(sent[1].percent, 100u);
}

// Each update goes out as its user, through that user's service context: a user without a
// handle holds the queue, a change of user replaces the context, and none is left open.
TEST_F(TaskQueueServicesTest, AchievementsGoOutThroughTheirUsersContext) {
    {
        // The inner block ends this object's life before the last context count, which shows that
        // destruction closes the context still kept for user 9.
        TaskQueueAchievements a;
        a.complete(1, 7);
        a.complete(2, 9);  // not signed in yet
        a.complete(3, 9);
        a.update();
        a.update();  // the first is done; user 9 has no handle: stays queued
        EXPECT_EQ(a.queued(), 2);
        // User 7's context is already closed although nothing could be opened for user 9, so a
        // blocked queue does not hold on to the previous user's context.
        EXPECT_EQ(ctl::gamesdk_open_service_contexts(), 0);
        ctl::gamesdk_add_user(9, "guest");
        for (int i = 0; i < 4; ++i) a.update();
        EXPECT_EQ(a.queued(), 0);
        EXPECT_EQ(ctl::gamesdk_open_service_contexts(), 1);  // user 9's, kept for its next update
        const auto sent = ctl::gamesdk_achievement_updates();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].user, 7u);
        EXPECT_EQ(sent[1].user, 9u);
        EXPECT_EQ(sent[2].id, "3");
        EXPECT_EQ(sent[2].user, 9u);
    }
    EXPECT_EQ(ctl::gamesdk_open_service_contexts(), 0);

    // Without a user handle nothing is submitted and nothing leaves the queue.
    ctl::gamesdk_fail_user_handles(true);
    TaskQueueAchievements b;
    b.complete(4, 7);
    b.update();
    b.update();
    EXPECT_EQ(b.queued(), 1);
    // The failed lookup is not remembered: the next update() asks for the handle again and submits
    // the waiting entry.
    ctl::gamesdk_fail_user_handles(false);
    b.update();
    EXPECT_EQ(b.queued(), 0);
}

TEST_F(TaskQueueServicesTest, ActivationResolvesTheInvitation) {
    ctl::gamesdk_set_invitation("abc-123", "session-ref");
    TaskQueueInvites invites;
    // The two fields are found among unrelated ones, and the number may be negative.
    invites.handle_activation("x=1&invitee=-42&handle=abc-123&y=2");
    EXPECT_TRUE(invites.busy());
    invites.handle_activation("invitee=5&handle=other");  // busy: ignored
    invites.update();
    EXPECT_FALSE(invites.busy());
    ASSERT_TRUE(invites.has_reference());
    EXPECT_EQ(ctl::gamesdk_last_invitation_number(), -42);
    // Compares 12 bytes: the 11 characters and the terminator.
    EXPECT_EQ(std::memcmp(invites.session_reference(), "session-ref", 12), 0);
    invites.handle_activation("invitee=5&handle=abc-123");  // holding one: ignored
    EXPECT_FALSE(invites.busy());

    // Without this the next activation would be ignored because a reference is still held, and the
    // unknown handle would not be tried.
    invites.clear();
    invites.handle_activation("invitee=5&handle=unknown");
    invites.update();
    EXPECT_FALSE(invites.has_reference());
    // Missing number, missing handle, trailing characters after the number, and no text. No
    // reference is held by now, so a refusal here comes from the parsing and not from the rule
    // about holding one.
    for (const char* bad : {"handle=abc-123", "invitee=5", "invitee=5x&handle=abc-123", ""}) {
        invites.handle_activation(bad);
        EXPECT_FALSE(invites.busy()) << bad;
    }
}

TEST(PeerServicesTest, FriendsFromThePeerSdk) {
    PeerIdentity id;
    ASSERT_NE(id.handle, nullptr);
    std::vector<peer::Identity> list;
    for (uint64_t i = 1; i <= 2500; ++i) list.push_back(i);
    ctl::peer_sdk_set_friends(id.handle, list);
    // Takes no handle, so it relies on the SDK that PeerIdentity opened above.
    PeerFriends friends;
    EXPECT_TRUE(friends.load());
    EXPECT_TRUE(friends.poll());
    EXPECT_EQ(friends.state(), kAsyncSucceeded);
    EXPECT_EQ(friends.entries().size(), 2000u);
    EXPECT_EQ(id_of(friends.entries()[1999].identity), 2000u);
}

TEST(PeerServicesTest, AchievementsNeedStatisticsAndRespectTheMaximum) {
    PeerIdentity id;
    ASSERT_NE(id.handle, nullptr);
    ctl::peer_sdk_define_achievement(id.handle, "first_win", false);
    PeerAchievements a;
    a.unlock("first_win");  // statistics not read yet
    EXPECT_FALSE(ctl::peer_sdk_achieved(id.handle, "first_win"));
    a.refresh();
    EXPECT_TRUE(a.requested());
    // The statistics result is delivered through the callbacks. Until they run, the request stays
    // outstanding and unlock() has no effect.
    peer::run_callbacks();
    EXPECT_TRUE(a.ready());
    EXPECT_FALSE(a.requested());
    a.unlock("first_win");
    EXPECT_TRUE(ctl::peer_sdk_achieved(id.handle, "first_win"));
    EXPECT_EQ(ctl::peer_sdk_stats(id.handle).stores, 1);
    a.unlock("first_win");  // already achieved: not stored again
    // A value that has reached the maximum and a maximum of zero are both left unreported, so the
    // store count stays at 1. The 40 of 100 below is reported and stored, which makes it 2.
    a.set_progress("hundred", 100, 100);
    a.set_progress("hundred", 5, 0);
    EXPECT_EQ(ctl::peer_sdk_stats(id.handle).stores, 1);
    a.set_progress("hundred", 40, 100);
    auto stats = ctl::peer_sdk_stats(id.handle);
    ASSERT_EQ(stats.progress_reports.size(), 1u);
    EXPECT_EQ(stats.progress_reports[0], "hundred 40/100");
    EXPECT_EQ(stats.stores, 2);
    a.reset();
    EXPECT_FALSE(ctl::peer_sdk_achieved(id.handle, "first_win"));

    // A failed statistics read leaves the achievements not ready.
    ctl::peer_sdk_set_stats_result(id.handle, 2);
    PeerAchievements b;
    b.refresh();
    peer::run_callbacks();
    EXPECT_FALSE(b.ready());
}

TEST(PeerServicesTest, InvitationsAreListedOnceAndSentEachTime) {
    PeerIdentity id;
    ASSERT_NE(id.handle, nullptr);
    PeerInvites invites;
    const MemberId friend_id = member(0x99);
    invites.invite(&friend_id, 555);
    invites.invite(&friend_id, 555);
    // A null member adds nothing to the list and sends no invitation. The three calls together
    // give one listed member, two invitations and one dialog.
    invites.invite(nullptr, 555);
    EXPECT_EQ(invites.invited().size(), 1u);
    auto stats = ctl::peer_sdk_stats(id.handle);
    ASSERT_EQ(stats.invitations.size(), 2u);
    EXPECT_EQ(stats.invitations[1].first, 0x99u);
    EXPECT_EQ(stats.invitations[1].second, "join-session-id555");
    EXPECT_EQ(stats.invite_dialogs, 1);
    // The list already holds 0x99, so filling it with kInvitedCapacity new members goes one past
    // the limit and pushes that first entry out.
    for (uint64_t i = 1; i <= PeerInvites::kInvitedCapacity; ++i) {
        const MemberId m = member(1000 + i);
        invites.invite(&m, 555);
    }
    EXPECT_EQ(invites.invited().size(), static_cast<size_t>(PeerInvites::kInvitedCapacity));
    EXPECT_EQ(id_of(invites.invited().front()), 1001u);  // the oldest was dropped
}

TEST(PeerInvitesTest, LaunchArgumentSetsAPendingJoin) {
    const struct {
        const char* text;
        uint64_t lobby;  // 0: no pending join
    } cases[] = {
        {"--launch" "join-session-id123456789", 123456789},
        {"12345678" "join-session-id7", 7},
        {"12345678" "join-session-xx7", 0},
        {"12345678" "join-sess", 0},
        {"12345678" "join-session-id", 0},
        {"12345678" "join-session-idabc", 0},
        {"short", 0},
    };
    for (const auto& c : cases) {
        PeerInvites invites;
        invites.parse_launch_argument(c.text);
        EXPECT_EQ(invites.pending(), c.lobby != 0) << c.text;
        EXPECT_EQ(invites.pending_lobby(), c.lobby) << c.text;
    }
}

TEST(PeerInvitesTest, TakePendingHandsASearchToTheSessionLayer) {
    PeerInvites invites;
    int calls = 0;
    // The callback owns the search it is given and must delete it. Its return value is passed back
    // by take_pending(), while -1 means that nothing was pending and the callback was not run.
    auto join = [&](LobbySearch* search) {
        ++calls;
        delete search;
        return 17;
    };
    EXPECT_EQ(invites.take_pending(join, 1, 1), -1);
    invites.on_join_requested(4242);
    EXPECT_EQ(invites.take_pending(join, 1, 1), 17);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(invites.pending());
    EXPECT_EQ(invites.take_pending(join, 1, 1), -1);
}

TEST(PlatformTaskListTest, AtMostNineRecordsFinishedByTheLibrary) {
    // Collects each completion function with its record, so the test can play the library and
    // finish tasks in any order it likes.
    std::vector<std::pair<PlatformTaskList::Completion, PlatformTaskList::Record*>> started;
    std::vector<int32_t> sizes;
    PlatformTaskList list([&](int32_t size) { sizes.push_back(size); return static_cast<const void*>(&sizes); },
                          [&](int32_t, const void*, PlatformTaskList::Completion done, PlatformTaskList::Record* r) {
                              started.emplace_back(done, r);
                              return true;
                          });
    EXPECT_FALSE(list.submit(0));
    // Nine of the twelve are accepted. The other three are turned away before the start function
    // is called, as the size of started shows.
    for (int i = 0; i < 12; ++i) list.submit(16);
    EXPECT_EQ(list.count(), 9);
    EXPECT_EQ(started.size(), 9u);
    // Completing a task just marks its record: 0 gives kDone and -5 gives kFailed. The states are
    // read before update() runs, because that is what takes finished records out of the list.
    started[0].first(started[0].second, 0);
    started[4].first(started[4].second, -5);
    EXPECT_EQ(started[0].second->state, PlatformTaskList::RecordState::kDone);
    EXPECT_EQ(started[4].second->state, PlatformTaskList::RecordState::kFailed);
    // While disabled, update() leaves even finished records in place. Once enabled again it
    // removes both the done and the failed one, 9 - 2 = 7, and the freed room lets submit()
    // succeed.
    list.set_disabled(true);
    list.update(0);
    EXPECT_EQ(list.count(), 9);
    list.set_disabled(false);
    list.update(0);
    EXPECT_EQ(list.count(), 7);
    EXPECT_TRUE(list.submit(8));
    EXPECT_EQ(sizes.back(), 8);
}

}  // namespace
