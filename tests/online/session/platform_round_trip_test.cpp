// A player's way through the task-queue platform's services: silent sign-in, the signed-in list
// with privileges and connectivity, then friends, an achievement and an invitation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/testing/gamesdk_control.h"
#include "online/net/platform_services.h"
#include "online/platform/platform_task.h"
#include "online/platform/platform_users.h"
#include "platform/text/language.h"

namespace {

namespace sdk = host::gamesdk;
namespace ctl = host::testing;

// Runs the services in the order a player meets them, each using what the step before produced:
// the signed-in user feeds the list and the friends, and the list's member id feeds the
// achievement.
TEST(PlatformRoundTripTest, SignInFollowAndUseTheServices) {
    ctl::gamesdk_reset();
    const uint8_t saved_kind = g_platform_kind;
    g_platform_kind = kTaskQueuePlatformKind;
    constexpr sdk::UserId kPlayer = 0xABCDEF01;
    ctl::gamesdk_add_user(kPlayer, "player");
    ctl::gamesdk_set_add_user(kPlayer);
    ctl::gamesdk_set_privilege_held(kPlayer, 247, true);
    ctl::gamesdk_set_privilege_held(kPlayer, 254, true);
    {
        std::unique_ptr<PlatformTask> sign_in(PlatformTask::create(kSignInAllowGuests | kSignInSilent, false));
        EXPECT_EQ(ctl::gamesdk_last_add_user_options(), 2u);
        // Has no limit on rounds: it ends when update reports the task finished, whether it
        // succeeded or not, so the state is checked afterwards.
        while (!sign_in->update(0)) {
        }
        ASSERT_EQ(sign_in->state(), kAsyncSucceeded);

        std::unique_ptr<PlatformUsers> users(PlatformUsers::create(nullptr));
        users->add_user(sign_in->user(), PeerEndpoint::none());
        users->update(0);  // the privilege check of the new entry
        PlatformUsers::UserArray list;
        ASSERT_TRUE(users->get_users(list));
        ASSERT_EQ(list.count, 1);
        // The whole value is compared, 0x100F, so an extra bit fails the test as surely as a
        // missing one.
        EXPECT_EQ(list.items[0].flags, 0x1003u | 0x8u | 0x4u);

        ctl::gamesdk_set_connectivity(0, true);
        // A change of connectivity reaches the entries through update, and `list` is filled again
        // each time because it does not follow the users by itself.
        users->update(0);
        users->get_users(list);
        EXPECT_EQ(list.items[0].flags, kConnectivityOffline);
        ctl::gamesdk_set_connectivity(sdk::kConnectivityInternet, true);
        users->update(0);
        users->get_users(list);
        EXPECT_EQ(list.items[0].flags, kConnectivityOnline);

        ctl::gamesdk_set_relationships(kPlayer, {11, 12, 13});
        TaskQueueFriends friends(sign_in->user());
        ASSERT_TRUE(friends.load());
        EXPECT_TRUE(friends.poll());
        EXPECT_EQ(friends.entries().size(), 3u);

        TaskQueueAchievements achievements;
        uint64_t player_id = 0;  // the identity's first 8 bytes
        std::memcpy(&player_id, list.items[0].member_id.data.data(), sizeof player_id);
        achievements.complete(42, player_id);
        // Two updates run, yet a single report is expected below: a completed achievement is not
        // sent again by the next update.
        achievements.update();
        achievements.update();
        const auto sent = ctl::gamesdk_achievement_updates();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].user, kPlayer);
        EXPECT_EQ(sent[0].percent, 100u);

        ctl::gamesdk_set_invitation("inv-1", "ref-of-session");
        TaskQueueInvites invites;
        // The handle is picked out of the activation text by its key, here after another field,
        // and must match the invitation registered above for the reference to be found.
        invites.handle_activation("invitee=12&handle=inv-1");
        invites.update();
        ASSERT_TRUE(invites.has_reference());
        EXPECT_STREQ(reinterpret_cast<const char*>(invites.session_reference()), "ref-of-session");
    }
    // The block has closed, so the task, the user list and the services are already destroyed;
    // queues or user handles still open now would be leaks.
    const auto counts = ctl::gamesdk_counts();
    EXPECT_EQ(counts.open_queues, 0);
    EXPECT_EQ(counts.open_user_handles, 0);
    g_platform_kind = saved_kind;
    ctl::gamesdk_reset();
}

}  // namespace
