// Friends, achievements, invitations and timed requests over the two platform SDKs.
#include "online/net/platform_services.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "online/net/lobby.h"
#include "script/binding/fatal_error.h"

namespace peer = host::peersdk;
namespace sdk = host::gamesdk;

namespace {

void require_peer_sdk() {
    if (!peer::loaded()) fatal_error("platform services: the peer SDK is not loaded");
}

// Copies the id's bytes as they lie in memory and leaves the rest zero, so two records made from
// one id are equal under memcmp; id_of() reads the same 8 bytes back.
MemberId member_of(uint64_t id) {
    MemberId m{};
    std::memcpy(m.bytes, &id, sizeof id);
    m.flag = 1;
    return m;
}

uint64_t id_of(const MemberId& m) {
    uint64_t id = 0;
    std::memcpy(&id, m.bytes, sizeof id);
    return id;
}

// Runs at most 8 completions per call and stops at the first dispatch that returns false, which
// bounds the work of one frame.
void dispatch_some(sdk::TaskQueueHandle queue) {
    for (int i = 0; i < 8 && sdk::dispatch(queue); ++i) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PlatformTaskList::~PlatformTaskList() {
    for (Record* r : records_) delete r;
}

// Only marks the record; the next enabled update() frees it.
void PlatformTaskList::on_complete(Record* record, int32_t status) {
    record->state = status == 0 ? RecordState::kDone : RecordState::kFailed;
}

void PlatformTaskList::update(float) {
    if (disabled_) return;
    // Walks from the back so that an erase shifts only records already visited: with 4 records and
    // number 1 finished, i goes 3, 2, 1, and the erase moves 2 and 3 down before i reaches 0.
    for (size_t i = records_.size(); i-- > 0;) {
        if (records_[i]->state == RecordState::kRunning) continue;
        delete records_[i];
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool PlatformTaskList::submit(int32_t size) {
    if (disabled_ || size <= 0 || count() >= kMaxRecords) return false;
    const void* data = data_ ? data_(size) : nullptr;
    // Allocated before the start because the library is given its address for the completion. The
    // list holds pointers, so growing or erasing it never moves a record. If the completion runs
    // inside start_, the record is listed in its final state and the next update() frees it.
    auto* record = new Record;
    if (!start_ || !start_(size, data, &PlatformTaskList::on_complete, record)) {
        delete record;
        return false;
    }
    records_.push_back(record);
    return true;
}

// ---------------------------------------------------------------------------------------------

bool PeerFriends::load() {
    require_peer_sdk();
    entries_.clear();
    // Capped at kMaxFriends: 2500 friends load as 2000. A count of 0 or less skips the loop, and
    // the load still succeeds with an empty list.
    const int32_t count = std::min(peer::friend_count(kFriendFlags), kMaxFriends);
    for (int32_t i = 0; i < count; ++i) {
        const peer::Identity who = peer::friend_by_index(i, kFriendFlags);
        char name[128] = {};
        peer::name_of(who, name, sizeof name);
        entries_.push_back({member_of(who), name});
    }
    state_ = kAsyncSucceeded;
    return true;
}

TaskQueueFriends::TaskQueueFriends(sdk::UserHandle user) {
    sdk::create_task_queue(&queue_);
    // The duplicate belongs to this object and is closed in the destructor, apart from the
    // caller's handle.
    sdk::duplicate_user(user, &user_);
}

TaskQueueFriends::~TaskQueueFriends() {
    cancel();
    sdk::close_task_queue(queue_);
    sdk::close_user_handle(user_);
}

bool TaskQueueFriends::load() {
    // A second load would reset the block the running query still uses, so it is refused and the
    // state stays pending.
    if (pending_) return false;
    block_ = {};
    block_.queue = queue_;
    block_.context = this;
    block_.callback = &TaskQueueFriends::on_complete;
    const host::HResult hr = sdk::query_relationships_async(user_, &block_);
    if (host::failed(hr)) {
        state_ = kAsyncFailed;
        error_ = {0x10001, hr};
        return false;
    }
    pending_ = true;
    state_ = kAsyncPending;
    return true;
}

void TaskQueueFriends::on_complete(sdk::AsyncBlock* block) {
    auto* self = static_cast<TaskQueueFriends*>(block->context);
    // The callback is static and finds its object through the context that load() stored in the
    // block. Clearing pending_ first lets a new load start whichever way this one ended.
    self->pending_ = false;
    size_t size = 0;
    host::HResult hr = sdk::get_async_result_size(block, &size);
    // The result is an array of 64-bit ids, so 24 bytes make 3 ids.
    std::vector<uint64_t> ids(size / sizeof(uint64_t));
    if (host::succeeded(hr))
        hr = sdk::get_async_result(block, ids.data(), ids.size() * sizeof(uint64_t), nullptr);
    // Tested before the general failure because abort is a failure code too and would otherwise
    // end as kAsyncFailed.
    if (hr == host::kErrorAbort) {
        self->state_ = kAsyncCancelled;
        return;
    }
    if (host::failed(hr)) {
        self->state_ = kAsyncFailed;
        self->error_ = {0x10001, hr};
        return;
    }
    // Replaced only on success; a failed or cancelled reload leaves the earlier entries in place.
    // Only ids are read from the result, so the names stay empty.
    self->entries_.clear();
    const size_t kept = std::min(ids.size(), static_cast<size_t>(kMaxFriends));
    for (size_t i = 0; i < kept; ++i) self->entries_.push_back({member_of(ids[i]), {}});
    self->state_ = kAsyncSucceeded;
}

bool TaskQueueFriends::poll() {
    dispatch_some(queue_);
    return finished();
}

void TaskQueueFriends::cancel() {
    // The state is not changed here: on_complete() sets kAsyncCancelled when the aborted query
    // completes, so poll() must still be called after a cancel.
    if (pending_) sdk::cancel_async(&block_);
}

// ---------------------------------------------------------------------------------------------

PeerAchievements::PeerAchievements() {
    require_peer_sdk();
    token_ = peer::register_callback(peer::kCallbackStatsReceived, this, &PeerAchievements::on_stats);
}

PeerAchievements::~PeerAchievements() {
    if (token_) peer::unregister(token_);
}

void PeerAchievements::on_stats(void* context, int32_t, const void* payload, bool) {
    auto* self = static_cast<PeerAchievements*>(context);
    const auto* received = static_cast<const peer::StatsReceived*>(payload);
    // A payload for another game changes nothing, so the own request stays outstanding.
    if (!received || received->game != peer::kGameIdentity) return;
    self->requested_ = false;
    // Any result but 1 leaves ready_ false with requested_ already cleared, so the next refresh()
    // asks again.
    self->ready_ = received->result == 1;
}

void PeerAchievements::refresh() {
    if (disabled_ || ready_) return;
    require_peer_sdk();
    // requested_ keeps repeated calls from asking again while an answer is due; a refused request
    // leaves it false and is tried again on the next call.
    if (peer::signed_on() && !requested_) requested_ = peer::request_current_stats();
}

void PeerAchievements::unlock(const char* name) {
    if (disabled_) return;
    require_peer_sdk();
    bool achieved = false;
    // Stores only when something changes: an achievement already held, or one the query fails for,
    // costs no store.
    if (peer::get_achievement(name, &achieved) && !achieved) {
        peer::set_achievement(name);
        peer::store_stats();
    }
}

void PeerAchievements::set_progress(const char* name, int32_t current, int32_t maximum) {
    // Only progress short of the goal passes: 9 of 10 is indicated, 10 of 10 is ignored and has to
    // come through unlock(). The tests also exclude a maximum of 0 or less, so the unsigned casts
    // keep both values.
    if (disabled_ || current < 0 || current >= maximum) return;
    require_peer_sdk();
    if (peer::indicate_achievement_progress(name, static_cast<uint32_t>(current), static_cast<uint32_t>(maximum)))
        peer::store_stats();
}

void PeerAchievements::reset() {
    require_peer_sdk();
    peer::reset_all_stats(true);
}

TaskQueueAchievements::TaskQueueAchievements() { sdk::create_task_queue(&sdk_queue_); }

TaskQueueAchievements::~TaskQueueAchievements() {
    if (submitted_) sdk::cancel_async(&block_);
    if (context_) sdk::close_service_context(context_);
    sdk::close_task_queue(sdk_queue_);
}

sdk::ServiceContextHandle TaskQueueAchievements::context_for(uint64_t user) {
    if (context_ && context_user_ == user) return context_;
    // Only called with no request pending, so the previous user's context is free to go.
    if (context_) sdk::close_service_context(context_);
    context_ = nullptr;
    context_user_ = 0;
    sdk::UserHandle handle = nullptr;
    if (host::failed(sdk::user_handle_for(user, &handle))) return nullptr;
    // The user is noted only with a context that was made; after a failure the next call starts
    // over.
    if (host::succeeded(sdk::create_service_context(handle, &context_))) context_user_ = user;
    sdk::close_user_handle(handle);
    return context_;
}

void TaskQueueAchievements::add(int32_t id_number, uint64_t user, int32_t current, int32_t maximum) {
    if (user == 0 || maximum <= 0 || queued() >= kQueueCapacity) return;
    // The quotient is whole: 50 / 100 gives 0 and is not queued, 100 / 100 gives 100, and 250 /
    // 100 gives 200, which is capped to 100 below. The product is 64-bit because a large quotient
    // times 100 would overflow 32 bits.
    const int64_t percent = static_cast<int64_t>(current / maximum) * 100;
    if (percent <= 0) return;
    Update u{};
    std::snprintf(u.id, sizeof u.id, "%d", id_number);
    u.user = user;
    u.percent = static_cast<int32_t>(std::min<int64_t>(percent, 100));
    queue_.push_back(u);
}

void TaskQueueAchievements::update() {
    dispatch_some(sdk_queue_);
    // Any final status, failure included, frees the slot for the next update. The finished one
    // left the queue when it was submitted, so it is not sent again.
    if (submitted_ && sdk::get_async_status(&block_) == host::kErrorPending) return;
    submitted_ = false;
    if (queue_.empty()) return;
    block_ = {};
    block_.queue = sdk_queue_;
    const Update& next = queue_.front();
    sdk::ServiceContextHandle context = context_for(next.user);
    // Updates go out strictly in order, so one without a context stays in front and the ones
    // behind it wait until a later call gets it through.
    if (!context) return;
    if (host::succeeded(
            sdk::update_achievement_async(context, next.id, static_cast<uint32_t>(next.percent), &block_))) {
        submitted_ = true;
        // Removed only once the SDK has accepted it; a refused update is tried again on the next
        // call. `next` refers into the queue and must not be used after this.
        queue_.pop_front();
    }
}

// ---------------------------------------------------------------------------------------------

std::string invite_connect_text(uint64_t lobby) {
    // Lobby 42 gives "join-session-id42", the form parse_launch_argument() expects after its 8
    // leading characters.
    return std::string(kInviteLaunchPrefix) + std::to_string(lobby);
}

void PeerInvites::on_join_requested(uint64_t lobby) {
    // A newer request replaces one not yet taken.
    pending_join_ = 1;
    pending_lobby_ = lobby;
}

void PeerInvites::parse_launch_argument(std::string_view text) {
    if (text.size() < 8) return;
    text.remove_prefix(8);
    if (!text.starts_with(kInviteLaunchPrefix)) return;  // no prefix: no join (not lobby 0)
    text.remove_prefix(kInviteLaunchPrefix.size());
    uint64_t lobby = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lobby);
    // Digits are read up to the first other character, so "42 x" gives lobby 42. No digits, a
    // number beyond 64 bits and lobby 0 set no join.
    if (ec != std::errc() || lobby == 0 || end == text.data()) return;
    on_join_requested(lobby);
}

int32_t PeerInvites::take_pending(const JoinSearch& join, int32_t version, int32_t build) {
    if (!pending_join_) return -1;
    auto* search = new LobbySearch(version, build);
    search->add_lobby(pending_lobby_);
    // Cleared before the call, so a request that arrives while join runs stays pending instead of
    // being wiped.
    pending_join_ = 0;
    pending_lobby_ = 0;
    // The search is handed over to join and not freed here afterwards. Without a join function it
    // is deleted, and the invitation is used up all the same.
    return join ? join(search) : (delete search, -1);
}

void PeerInvites::invite(const MemberId* target, uint64_t lobby) {
    require_peer_sdk();
    // A target with id 0 counts as no target.
    if (!target || id_of(*target) == 0) {
        peer::open_invite_dialog(lobby);
        return;
    }
    const bool known = std::any_of(invited_.begin(), invited_.end(), [&](const MemberId& m) {
        return std::memcmp(m.bytes, target->bytes, sizeof m.bytes) == 0;
    });
    if (!known) {
        // At 32 remembered members the oldest makes room; if invited again, it is listed as new.
        if (static_cast<int32_t>(invited_.size()) >= kInvitedCapacity) invited_.pop_front();
        invited_.push_back(*target);
    }
    peer::invite_to_lobby(lobby, id_of(*target), invite_connect_text(lobby).c_str());
}

TaskQueueInvites::TaskQueueInvites() { sdk::create_task_queue(&queue_); }

TaskQueueInvites::~TaskQueueInvites() {
    if (busy_) sdk::cancel_async(&block_);
    sdk::close_task_queue(queue_);
}

namespace {

// The value of `key` (including its '=') among '&'-joined pairs; empty when missing.
std::string_view activation_value(std::string_view text, std::string_view key) {
    size_t at = 0;
    while (at <= text.size()) {
        // Without a further '&' find returns npos, which the minimum turns into the end of the
        // text. For "a=1&handle=x" and "handle=", the first pair is 0 to 3 and the second 4 to 12,
        // giving "x". The key must start a pair, and the first match wins.
        const size_t end = std::min(text.find('&', at), text.size());
        const std::string_view pair = text.substr(at, end - at);
        if (pair.starts_with(key)) return pair.substr(key.size());
        at = end + 1;
    }
    return {};
}

}  // namespace

void TaskQueueInvites::handle_activation(std::string_view text) {
    // A held reference blocks new activations until clear(), so on_complete() cannot overwrite it
    // before it is taken.
    if (busy_ || has_reference_) return;
    const std::string_view number_text = activation_value(text, "invitee=");
    // Copied to a string because the call needs zero-terminated text, which a view into the
    // activation text does not give.
    const std::string handle(activation_value(text, "handle="));
    if (number_text.empty() || handle.empty()) return;
    int64_t number = 0;
    const auto [end, ec] = std::from_chars(number_text.data(), number_text.data() + number_text.size(), number);
    // The whole value must be a number: "12x" is refused, unlike in the launch argument.
    if (ec != std::errc() || end != number_text.data() + number_text.size()) return;
    block_ = {};
    block_.queue = queue_;
    block_.context = this;
    block_.callback = &TaskQueueInvites::on_complete;
    if (host::succeeded(sdk::resolve_invitation_async(number, handle.c_str(), &block_))) busy_ = true;
}

void TaskQueueInvites::on_complete(sdk::AsyncBlock* block) {
    auto* self = static_cast<TaskQueueInvites*>(block->context);
    self->busy_ = false;
    size_t used = 0;
    if (host::succeeded(sdk::get_async_result(block, self->reference_, sizeof self->reference_, &used))) {
        self->has_reference_ = true;
    } else {
        // Wipes whatever a failed call may have written, so no partial reference remains.
        std::memset(self->reference_, 0, sizeof self->reference_);
        self->has_reference_ = false;
    }
}

void TaskQueueInvites::update() { dispatch_some(queue_); }
