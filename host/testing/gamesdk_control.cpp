// Control face of the SDK stand-in.
#include "host/testing/gamesdk_control.h"

#include <algorithm>
#include <cstdio>

#include "host/gamesdk/gamesdk_hooks.h"

namespace host::testing {

using gamesdk::universe;

// Puts the shared universe back to its starting values under one hold of the lock, so another
// thread that takes the lock sees either the old state or the new one, not a mix.
void gamesdk_reset() {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    // Queues and user handles belong to their callers, who still close them; they are only forgotten.
    u.queues.clear();
    u.operations.clear();
    u.users.clear();
    u.listeners.clear();
    u.notices.clear();
    u.user_handles.clear();
    u.operation_handles.clear();
    u.presence.clear();
    for (auto& c : u.completion) c = kOk;
    for (auto& n : u.never_complete) n = false;
    u.last_operation_value = 0;
    u.dispatch_calls = 0;
    // One step is also the lowest latency gamesdk_set_latency accepts.
    for (auto& l : u.latency) l = 1;
    for (auto& f : u.fail_next) f = kOk;
    u.fail_user_handles = false;
    u.friends = true;
    u.privileges.clear();
    u.text_abort = false;
    u.text_reply.clear();
    u.last_text_kind = u.last_text_max = 0;
    u.registrations.clear();
    u.events.clear();
    // Runs with u.lock already held by this function.
    gamesdk::close_session_store_locked(u);
    u.hint = {gamesdk::kConnectivityInternet, 1};
    u.privilege_check_fail.clear();
    u.add_user_next = 0;
    u.last_add_user_options = 0;
    u.relationships.clear();
    u.achievement_updates.clear();
    u.invitations.clear();
    u.last_invitation_number = 0;
    u.installing = true;
    u.progress = {0, 0, 0};
    u.install_register_fail = kOk;
    u.monitors.clear();  // owned by their callers, who still close them
    u.last_monitor = {};
    u.sessions.clear();
    u.session_handles.clear();  // owned by their callers
    u.contexts.clear();
    u.session_write_failures = 0;
    u.session_write_failure = kOk;
    u.created_sessions.clear();  // owned by their callers
    u.last_create_texts = {};
    u.transfers = 0;
    u.device_text = "0000-0000-0000-0001";
    u.local_member_failure = kOk;
}

// Counts from the last gamesdk_reset, which sets it back to 0.
int32_t gamesdk_session_transfers() {
    std::lock_guard g(universe().lock);
    return universe().transfers;
}

// gamesdk_reset empties this list without closing anything, so a session created before a reset is
// no longer counted even if its caller still holds it.
int32_t gamesdk_open_created_sessions() {
    std::lock_guard g(universe().lock);
    return static_cast<int32_t>(universe().created_sessions.size());
}

// Returns a copy, so the texts do not change under the caller after the lock is released.
gamesdk::SessionCreateTexts gamesdk_last_create_texts() {
    std::lock_guard g(universe().lock);
    return universe().last_create_texts;
}

// Acts as another member writing to the session. The session is created if it does not exist, and
// the writer is added to joined at most once however often it writes.
void gamesdk_session_other_write(const std::string& session, gamesdk::UserId other, const std::string& properties) {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    gamesdk::SessionRecord& record = u.sessions[session];
    // A change number of 0 marks a record that has had no write yet, so the name is filled in
    // once: the first write here takes the number from 0 to 1, the second from 1 to 2 and leaves
    // the name alone. A name longer than the buffer is cut short.
    if (record.change_number == 0)
        std::snprintf(record.reference.name, sizeof record.reference.name, "%s", session.c_str());
    record.properties[other] = properties;
    if (std::find(record.joined.begin(), record.joined.end(), other) == record.joined.end())
        record.joined.push_back(other);
    record.change_number += 1;
    // Posted last, so the record already carries the new properties and change number.
    gamesdk::post_session_change(u, record);
}

// Posts the change again without raising the change number, which lets a test deliver a duplicate.
// An unknown session is ignored; find is used because indexing the map would create it.
void gamesdk_repost_session_change(const std::string& session) {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    auto it = u.sessions.find(session);
    if (it != u.sessions.end()) gamesdk::post_session_change(u, it->second);
}

// The count and the result are set under one hold of the lock, so they change together.
void gamesdk_fail_session_writes(int32_t count, HResult result) {
    std::lock_guard g(universe().lock);
    universe().session_write_failures = count;
    universe().session_write_failure = result;
}

// Copies one session as seen by one user. An unknown session gives false and empty fields; a known
// session where the user has no properties gives true with an empty properties text, so check the
// flag first.
GamesdkSessionInfo gamesdk_session_info(const std::string& session, gamesdk::UserId user) {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    auto it = u.sessions.find(session);
    if (it == u.sessions.end()) return {false, 0, {}, {}, {}, {}, {}, 0, 0};
    auto p = it->second.properties.find(user);
    // The values fill GamesdkSessionInfo by position, so their order must follow its fields.
    return {true,
            it->second.change_number,
            it->second.members,
            p == it->second.properties.end() ? std::string() : p->second,
            it->second.joined,
            it->second.left,
            it->second.host_device,
            it->second.option_a,
            it->second.option_b};
}

// gamesdk_reset puts the default text back.
void gamesdk_set_device_text(const std::string& text) {
    std::lock_guard g(universe().lock);
    universe().device_text = text;
}

void gamesdk_fail_local_member(host::HResult result) {
    std::lock_guard g(universe().lock);
    universe().local_member_failure = result;
}

// Changes the flag only and queues no event, unlike gamesdk_set_install_progress.
void gamesdk_set_installing(bool installing) {
    std::lock_guard g(universe().lock);
    universe().installing = installing;
}

// Stores the new progress, then queues one event for each install registration. The event carries
// only the token, not the numbers, so two calls before a dispatch leave two events but only the
// later progress.
void gamesdk_set_install_progress(uint64_t total, uint64_t installed, bool completed) {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    u.progress = {total, installed, static_cast<uint8_t>(completed ? 1 : 0)};
    for (const auto& [token, r] : u.registrations)
        if (r.install) u.events.push_back({token, 0, 0, {}});
}

void gamesdk_fail_install_registration(HResult result) {
    std::lock_guard g(universe().lock);
    universe().install_register_fail = result;
}

// The package, selectors and interval come from last_monitor, while the final number counts the
// entries in monitors.
GamesdkMonitorInfo gamesdk_monitor_info() {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    return {u.last_monitor.package, u.last_monitor.selectors, u.last_monitor.interval_ms,
            static_cast<int32_t>(u.monitors.size())};
}

// Replaces the list of this one user; the related users' own lists are not touched.
void gamesdk_set_relationships(gamesdk::UserId id, const std::vector<gamesdk::UserId>& related) {
    std::lock_guard g(universe().lock);
    universe().relationships[id] = related;
}

// Converts the updates into the control face's own type under the lock, in the order they were
// stored. Reading does not clear them.
std::vector<GamesdkAchievementUpdate> gamesdk_achievement_updates() {
    std::lock_guard g(universe().lock);
    std::vector<GamesdkAchievementUpdate> out;
    for (const auto& a : universe().achievement_updates) out.push_back({a.user, a.id, a.percent});
    return out;
}

int32_t gamesdk_open_service_contexts() {
    std::lock_guard g(universe().lock);
    return static_cast<int32_t>(universe().contexts.size());
}

// A second call with the same handle replaces the session reference.
void gamesdk_set_invitation(const std::string& handle, const std::string& session_reference) {
    std::lock_guard g(universe().lock);
    universe().invitations[handle] = session_reference;
}

int64_t gamesdk_last_invitation_number() {
    std::lock_guard g(universe().lock);
    return universe().last_invitation_number;
}

// Indexing creates the user when the id is new, so this can add a user that has no name yet.
// gamesdk_set_guest and gamesdk_set_privilege_held do the same.
void gamesdk_set_user_state(gamesdk::UserId id, int32_t state) {
    std::lock_guard g(universe().lock);
    universe().users[id].state = state;
}

void gamesdk_set_guest(gamesdk::UserId id, bool guest) {
    std::lock_guard g(universe().lock);
    universe().users[id].guest = guest;
}

void gamesdk_set_privilege_held(gamesdk::UserId id, uint32_t privilege, bool held) {
    std::lock_guard g(universe().lock);
    universe().users[id].privileges_held[privilege] = held;
}

// A result that is not a failure removes the entry, so passing kOk lifts an earlier scripted
// failure for that privilege and leaves the others.
void gamesdk_fail_privilege_check(uint32_t privilege, HResult result) {
    std::lock_guard g(universe().lock);
    if (failed(result))
        universe().privilege_check_fail[privilege] = result;
    else
        universe().privilege_check_fail.erase(privilege);
}

// Stores the id only; it does not create an entry in users, which gamesdk_add_user does.
void gamesdk_set_add_user(gamesdk::UserId id) {
    std::lock_guard g(universe().lock);
    universe().add_user_next = id;
}

uint32_t gamesdk_last_add_user_options() {
    std::lock_guard g(universe().lock);
    return universe().last_add_user_options;
}

// Queues one event per user-change registration: with two of them, one call adds two events that
// differ only in token. With none, nothing is queued and the change is lost to later
// registrations.
void gamesdk_post_user_change(gamesdk::LocalUserId local_id, int32_t event_kind) {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    for (const auto& [token, r] : u.registrations)
        if (r.user_change) u.events.push_back({token, local_id, event_kind, {}});
}

// Updates the current hint and queues it to each connectivity registration. The event holds its
// own copy, so going offline and back online before a dispatch still delivers both hints in order.
void gamesdk_set_connectivity(int32_t level, bool network_initialized) {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    u.hint = {level, static_cast<uint8_t>(network_initialized ? 1 : 0)};
    for (const auto& [token, r] : u.registrations)
        if (r.connectivity) u.events.push_back({token, 0, 0, u.hint});
}

int32_t gamesdk_registration_count() {
    std::lock_guard g(universe().lock);
    return static_cast<int32_t>(universe().registrations.size());
}

// On an existing user this changes the name and info_known only; state, guest flag and held
// privileges stay.
void gamesdk_add_user(gamesdk::UserId id, const std::string& name, bool info_known) {
    std::lock_guard g(universe().lock);
    universe().users[id].name = name;
    universe().users[id].info_known = info_known;
}

// Steps below 1 are raised to 1, so 0 and -3 both give 1 and 5 stays 5. The kind indexes an array
// unchecked and must be a real AsyncKind value.
void gamesdk_set_latency(gamesdk::AsyncKind kind, int32_t steps) {
    std::lock_guard g(universe().lock);
    universe().latency[static_cast<int>(kind)] = std::max(steps, 1);
}

// One slot per kind: a second call before the failure is used replaces the first, and kOk clears
// it.
void gamesdk_fail_next_start(gamesdk::AsyncKind kind, HResult result) {
    std::lock_guard g(universe().lock);
    universe().fail_next[static_cast<int>(kind)] = result;
}

void gamesdk_fail_user_handles(bool fail) {
    std::lock_guard g(universe().lock);
    universe().fail_user_handles = fail;
}

// Unlike fail_next, which concerns starting an operation, this slot belongs to its completion;
// gamesdk_reset sets it to kOk.
void gamesdk_set_completion_result(gamesdk::AsyncKind kind, HResult result) {
    std::lock_guard g(universe().lock);
    universe().completion[static_cast<int>(kind)] = result;
}

void gamesdk_set_never_complete(gamesdk::AsyncKind kind, bool never) {
    std::lock_guard g(universe().lock);
    universe().never_complete[static_cast<int>(kind)] = never;
}

void gamesdk_set_presence(gamesdk::UserId id, uint32_t state) {
    std::lock_guard g(universe().lock);
    universe().presence[id] = state;
}

int64_t gamesdk_dispatch_calls() {
    std::lock_guard g(universe().lock);
    return universe().dispatch_calls;
}

uint64_t gamesdk_last_operation_value() {
    std::lock_guard g(universe().lock);
    return universe().last_operation_value;
}

// Stores the result even when it is kOk, whereas gamesdk_fail_privilege_check keeps failures only.
// The two use separate maps, so setting one does not clear the other.
void gamesdk_set_privilege_result(uint32_t privilege, HResult result) {
    std::lock_guard g(universe().lock);
    universe().privileges[privilege] = result;
}

void gamesdk_set_text_reply(const std::string& text) {
    std::lock_guard g(universe().lock);
    universe().text_reply = text;
    // Clears an earlier abort, so the later of gamesdk_set_text_reply and gamesdk_set_text_abort
    // decides.
    universe().text_abort = false;
}

// The reply text stays stored, but it takes another gamesdk_set_text_reply or a reset to clear the
// abort.
void gamesdk_set_text_abort() {
    std::lock_guard g(universe().lock);
    universe().text_abort = true;
}

void gamesdk_set_friends_available(bool available) {
    std::lock_guard g(universe().lock);
    universe().friends = available;
}

// The notice is queued whether or not a listener is registered.
void gamesdk_post_notice(int32_t notice, gamesdk::UserId user) {
    std::lock_guard g(universe().lock);
    universe().notices.push_back({notice, user, 1});
}

// Takes all five counts under one hold of the lock, so they describe the same moment.
GamesdkCounts gamesdk_counts() {
    gamesdk::Universe& u = universe();
    std::lock_guard g(u.lock);
    int32_t pending = 0;
    // Finished operations can still be in the map, so its size would be too high: three entries
    // with one done give 2 pending.
    for (const auto& [id, op] : u.operations) pending += op.done ? 0 : 1;
    return {static_cast<int32_t>(u.queues.size()), static_cast<int32_t>(u.user_handles.size()),
            static_cast<int32_t>(u.operation_handles.size()), pending, static_cast<int32_t>(u.listeners.size())};
}

uint32_t gamesdk_last_text_kind() { return universe().last_text_kind; }
uint32_t gamesdk_last_text_max_length() { return universe().last_text_max; }

}  // namespace host::testing
