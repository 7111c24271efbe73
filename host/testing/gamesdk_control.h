#pragma once
// Control face of the game-platform SDK stand-in: users, scripted results, latencies counted in
// dispatches (or notice pumps), failures and live-object counts.
#include <cstdint>
#include <string>
#include <vector>

#include "host/gamesdk/task_queue.h"

namespace host::testing {

// Back to an empty universe: no users, no queues, friends available, every latency 1.
void gamesdk_reset();
// A signed-in user with a display name; `info_known` makes request_user_info answer at once.
void gamesdk_add_user(gamesdk::UserId id, const std::string& name, bool info_known = true);
// Dispatches (or pumps, for user information) an operation of the kind waits before completing.
void gamesdk_set_latency(gamesdk::AsyncKind kind, int32_t steps);
// The next operations of the kind start with this result instead of being queued (one shot).
void gamesdk_fail_next_start(gamesdk::AsyncKind kind, host::HResult result);
void gamesdk_fail_user_handles(bool fail);
// Operations of the kind that complete end with this status (kOk restores success).
void gamesdk_set_completion_result(gamesdk::AsyncKind kind, host::HResult result);
// Operations of the kind stay pending however often their queue is dispatched (until cancelled).
void gamesdk_set_never_complete(gamesdk::AsyncKind kind, bool never);
void gamesdk_set_presence(gamesdk::UserId id, uint32_t state);
// Calls of dispatch since the last reset.
int64_t gamesdk_dispatch_calls();
// The request value of the last platform operation started.
uint64_t gamesdk_last_operation_value();
void gamesdk_set_privilege_result(uint32_t privilege, host::HResult result);
// The reply of the next text requests: the text, or the user's abort (kErrorAbort).
void gamesdk_set_text_reply(const std::string& text);
void gamesdk_set_text_abort();
void gamesdk_set_friends_available(bool available);
// Posts a notice to the listeners at the next pump.
void gamesdk_post_notice(int32_t notice, gamesdk::UserId user);

// Users: sign-in state (0 signed in), guest flag and privileges held (checked by check_privilege).
void gamesdk_set_user_state(gamesdk::UserId id, int32_t state);
void gamesdk_set_guest(gamesdk::UserId id, bool guest);
void gamesdk_set_privilege_held(gamesdk::UserId id, uint32_t privilege, bool held);
// check_privilege of the privilege returns this failure (kOk restores it).
void gamesdk_fail_privilege_check(uint32_t privilege, host::HResult result);
// The user that the next add-user operations sign in (0: none, the operation fails).
void gamesdk_set_add_user(gamesdk::UserId id);
uint32_t gamesdk_last_add_user_options();
// Posts a user-change event (1 signing out, 2 signed out, 3 changed) to every user-change
// registration; it arrives when the registration's queue is dispatched.
void gamesdk_post_user_change(gamesdk::LocalUserId local_id, int32_t event_kind);
// Sets the connectivity hint and posts it to every connectivity registration.
void gamesdk_set_connectivity(int32_t level, bool network_initialized);
int32_t gamesdk_registration_count();
// The users the relationship query of a user answers with.
void gamesdk_set_relationships(gamesdk::UserId id, const std::vector<gamesdk::UserId>& related);
// Achievement updates submitted so far: user, achievement id, percent.
struct GamesdkAchievementUpdate {
    gamesdk::UserId user;
    std::string id;
    uint32_t percent;
};
std::vector<GamesdkAchievementUpdate> gamesdk_achievement_updates();
// Service contexts created and not yet closed.
int32_t gamesdk_open_service_contexts();
// An invitation handle the platform can resolve, and the session reference it resolves to.
void gamesdk_set_invitation(const std::string& handle, const std::string& session_reference);
int64_t gamesdk_last_invitation_number();
// Installation: whether anything installs (monitors can be created), the progress reported
// (posted to every progress registration), a failure of progress registrations, and what the
// last monitor was created with.
void gamesdk_set_installing(bool installing);
void gamesdk_set_install_progress(uint64_t total, uint64_t installed, bool completed);
void gamesdk_fail_install_registration(host::HResult result);
struct GamesdkMonitorInfo {
    std::string package;
    std::vector<gamesdk::ChunkSelector> selectors;
    uint32_t interval_ms;
    int32_t open_monitors;
};
GamesdkMonitorInfo gamesdk_monitor_info();
// Sessions: a second member's write (joins, sets its properties and the member names) and the
// next `count` session writes failing with `result`.
void gamesdk_session_other_write(const std::string& session, gamesdk::UserId other, const std::string& properties);
void gamesdk_fail_session_writes(int32_t count, host::HResult result);
// Created-session handles still open, and the texts of the last create.
int32_t gamesdk_open_created_sessions();
int32_t gamesdk_session_transfers();
gamesdk::SessionCreateTexts gamesdk_last_create_texts();
// Posts the session's current change number again, without a change.
void gamesdk_repost_session_change(const std::string& session);
struct GamesdkSessionInfo {
    bool exists;
    uint64_t change_number;
    std::vector<std::string> members;
    std::string properties;  // of the user asked for
    std::vector<gamesdk::UserId> joined;
    std::vector<gamesdk::UserId> left;
    std::string host_device;
    int32_t option_a;
    int32_t option_b;
};
// The device text the platform reports, and a failure of setting the local member (kOk: none).
void gamesdk_set_device_text(const std::string& text);
void gamesdk_fail_local_member(host::HResult result);
GamesdkSessionInfo gamesdk_session_info(const std::string& session, gamesdk::UserId user);

struct GamesdkCounts {
    int32_t open_queues;
    int32_t open_user_handles;
    int32_t open_operation_handles;
    int32_t pending_operations;
    int32_t listeners;
};
GamesdkCounts gamesdk_counts();
// The last text request's kind code and maximum length.
uint32_t gamesdk_last_text_kind();
uint32_t gamesdk_last_text_max_length();

}  // namespace host::testing
