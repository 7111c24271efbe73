#include "online/platform/platform_users.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/testing/gamesdk_control.h"
#include "platform/text/language.h"

namespace {

namespace sdk = host::gamesdk;
namespace ctl = host::testing;

class PlatformUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctl::gamesdk_reset();
        saved_kind_ = g_platform_kind;
        g_platform_kind = kTaskQueuePlatformKind;
        users_.reset(PlatformUsers::create(nullptr));
    }
    void TearDown() override {
        users_.reset();
        for (sdk::UserHandle h : handles_) sdk::close_user_handle(h);
        g_platform_kind = saved_kind_;
        ctl::gamesdk_reset();
    }
    sdk::UserHandle handle(sdk::UserId id) {
        ctl::gamesdk_add_user(id, "user");
        sdk::UserHandle h = nullptr;
        EXPECT_EQ(sdk::user_handle_for(id, &h), host::kOk);
        handles_.push_back(h);
        return h;
    }
    void add(sdk::UserId id) { users_->add_user(handle(id), PeerEndpoint::none()); }
    PlatformUsers::UserArray list() {
        PlatformUsers::UserArray out;
        EXPECT_TRUE(users_->get_users(out));
        return out;
    }
    uint32_t flags_of(int32_t index) { return list().items[index].flags; }

    uint8_t saved_kind_ = 0;
    std::unique_ptr<PlatformUsers> users_;
    std::vector<sdk::UserHandle> handles_;
};

TEST_F(PlatformUsersTest, AddedUserCarriesIdentityAndStateBits) {
    ctl::gamesdk_add_user(0x1122334455667788ull, "a");
    ctl::gamesdk_set_guest(0x1122334455667788ull, true);
    add(0x1122334455667788ull);
    ctl::gamesdk_set_connectivity(1, true);  // the hint now reports no internet
    // Drain the connectivity event so the second user sees the offline hint at its add.
    users_->update(0);
    add(9);
    auto out = list();
    ASSERT_EQ(out.count, 2);
    // Signed in, connected (with the added-while-connected bit) and guest; then offline rewrote it.
    EXPECT_EQ(out.items[0].flags, 0x20u | kConnectivityOffline);
    EXPECT_EQ(out.items[1].flags, 0x1u);  // signed in, not connected, not a guest
    const uint8_t expected_id[8] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(out.items[0].member_id.data.data(), expected_id, 8), 0);
    EXPECT_EQ(out.items[0].member_id.kind, 1);
    for (int i = 8; i < 32; ++i) EXPECT_EQ(out.items[0].member_id.data[i], 0);
}

TEST_F(PlatformUsersTest, FreshConnectedUserFlags) {
    add(5);
    EXPECT_EQ(flags_of(0), 0x1003u);
    EXPECT_EQ(users_->change_count(), 1);
}

TEST_F(PlatformUsersTest, SameUserTwiceIsOneEntry) {
    add(5);
    const int32_t count = users_->change_count();
    add(5);  // a second handle to the same user
    EXPECT_EQ(list().count, 1);
    EXPECT_EQ(users_->change_count(), count);
}

TEST_F(PlatformUsersTest, EighthUserRefusedAndBusyUntilUpdate) {
    for (sdk::UserId id = 1; id <= 7; ++id) add(id);
    EXPECT_FALSE(users_->is_busy());
    add(8);
    EXPECT_EQ(list().count, 7);
    EXPECT_TRUE(users_->is_busy());
    users_->update(0);
    EXPECT_FALSE(users_->is_busy());
}

TEST_F(PlatformUsersTest, RefreshWaitsForPendingSignOuts) {
    add(1);
    add(2);
    users_->request_refresh();
    ctl::gamesdk_post_user_change(1, 1);  // signing out
    users_->update(0);
    EXPECT_EQ(users_->pending_signouts(), 1);
    EXPECT_TRUE(users_->is_busy());
    ctl::gamesdk_post_user_change(1, 2);
    users_->update(0);  // the sign-out ends; the refresh clears on this update
    EXPECT_FALSE(users_->is_busy());
}

TEST_F(PlatformUsersTest, SignOutEventsRemoveOnce) {
    add(1);
    add(2);
    add(3);
    const int32_t before = users_->change_count();
    ctl::gamesdk_post_user_change(2, 1);
    ctl::gamesdk_post_user_change(2, 2);
    ctl::gamesdk_post_user_change(2, 2);  // an extra "signed out"
    users_->update(0);
    auto out = list();
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out.items[0].member_id.data[0], 1);
    EXPECT_EQ(out.items[1].member_id.data[0], 3);
    EXPECT_EQ(users_->pending_signouts(), 0);
    EXPECT_EQ(users_->change_count(), before + 1);
    EXPECT_EQ(ctl::gamesdk_counts().open_user_handles, 3 + 2);  // the test's three, the list's two
}

TEST_F(PlatformUsersTest, PrivilegesAreCheckedOnceAndOnlySet) {
    add(1);
    ctl::gamesdk_set_privilege_held(1, 247, true);
    ctl::gamesdk_set_privilege_held(1, 254, true);
    ctl::gamesdk_fail_privilege_check(252, host::kErrorFail);
    ctl::gamesdk_set_privilege_held(1, 252, true);
    const int32_t before = users_->change_count();
    users_->update(0);
    EXPECT_EQ(flags_of(0), 0x1003u | 0x8u | 0x4u);  // 252 failed: its bit stays clear
    EXPECT_EQ(users_->change_count(), before + 1);

    // Not due again until a change event; a lost privilege keeps its bit.
    ctl::gamesdk_fail_privilege_check(252, host::kOk);
    ctl::gamesdk_set_privilege_held(1, 247, false);
    users_->update(0);
    EXPECT_EQ(flags_of(0), 0x100fu);
    ctl::gamesdk_post_user_change(1, 3);
    users_->update(0);
    EXPECT_EQ(flags_of(0), 0x100fu | 0x10u);
}

TEST_F(PlatformUsersTest, ConnectivityRewritesOnlyEntriesThatChange) {
    add(1);
    ctl::gamesdk_set_guest(2, true);
    ctl::gamesdk_set_connectivity(0, true);
    users_->update(0);  // user 1 goes offline
    EXPECT_EQ(flags_of(0), kConnectivityOffline);
    add(2);  // added while offline: guest and signed in only
    EXPECT_EQ(flags_of(1), 0x21u);

    const int32_t before = users_->change_count();
    ctl::gamesdk_set_connectivity(sdk::kConnectivityInternet, true);
    users_->update(0);  // both regain: rewritten online and marked for a check next update
    EXPECT_EQ(flags_of(0), kConnectivityOnline);
    EXPECT_EQ(flags_of(1), kConnectivityOnline | 0x20u);
    EXPECT_EQ(users_->change_count(), before + 2);

    // Regaining again rewrites nobody.
    const int32_t settled = users_->change_count();
    ctl::gamesdk_set_connectivity(sdk::kConnectivityInternet, true);
    users_->update(0);
    EXPECT_EQ(users_->change_count(), settled);
}

TEST_F(PlatformUsersTest, GetUsersChecksCapacity) {
    add(1);
    PlatformUsers::UserArray small;
    small.capacity = 3;
    small.count = 2;
    EXPECT_FALSE(users_->get_users(small));
    EXPECT_EQ(small.count, 0);
}

TEST_F(PlatformUsersTest, DestructionUnregistersAndReleases) {
    add(1);
    ASSERT_EQ(ctl::gamesdk_registration_count(), 3);
    users_.reset();
    EXPECT_EQ(ctl::gamesdk_registration_count(), 0);
    auto counts = ctl::gamesdk_counts();
    EXPECT_EQ(counts.open_queues, 0);
    EXPECT_EQ(counts.open_user_handles, 1);  // the test's own
}

TEST(PlatformUsersStubTest, OtherPlatformsGetAnInertList) {
    ctl::gamesdk_reset();
    const uint8_t saved = g_platform_kind;
    g_platform_kind = 1;
    std::unique_ptr<PlatformUsers> users(PlatformUsers::create(nullptr));
    g_platform_kind = saved;
    ctl::gamesdk_add_user(1, "a");
    sdk::UserHandle h = nullptr;
    ASSERT_EQ(sdk::user_handle_for(1, &h), host::kOk);
    users->add_user(h, PeerEndpoint::none());
    users->request_refresh();
    PlatformUsers::UserArray out;
    out.count = 5;
    EXPECT_TRUE(users->get_users(out));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(users->change_count(), 0);
    EXPECT_FALSE(users->is_busy());
    EXPECT_EQ(ctl::gamesdk_registration_count(), 0);
    sdk::close_user_handle(h);
}

}  // namespace
