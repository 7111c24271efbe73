#pragma once
// The game's platform services, each over the peer platform SDK and over the task-queue SDK:
// the friends list, achievements, the intake of invitations, and a short list of timed requests
// to an outside request library. Their owner creates them and drives them once per frame.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/gamesdk/peer_sdk.h"
#include "host/gamesdk/task_queue.h"
#include "online/web/net_result.h"
#include "platform/files/async_operation.h"
#include "script/binding/peer_endpoint.h"

class LobbySearch;

// ---------------------------------------------------------------------------------------------
// Timed requests: at most kMaxRecords at once; each finishes when the library completes it.
class PlatformTaskList {
public:
    static constexpr int32_t kMaxRecords = 9;
    enum class RecordState : int32_t { kRunning = 0, kFailed = 2, kDone = 3 };
    struct Record {
        RecordState state = RecordState::kRunning;
    };
    using Completion = void (*)(Record* record, int32_t status);
    // The owner's request data of a size, and the library call that starts a request (false:
    // not started). The library calls the completion with status 0 on success.
    using RequestData = std::function<const void*(int32_t size)>;
    using StartRequest = std::function<bool(int32_t size, const void* data, Completion done, Record* record)>;

    PlatformTaskList(RequestData data, StartRequest start) : data_(std::move(data)), start_(std::move(start)) {}
    ~PlatformTaskList();
    void update(float dt);
    // False when nothing was started (disabled, size 0, list full or the library refused).
    bool submit(int32_t size);
    void set_disabled(bool disabled) { disabled_ = disabled; }
    int32_t count() const { return static_cast<int32_t>(records_.size()); }

private:
    static void on_complete(Record* record, int32_t status);
    RequestData data_;
    StartRequest start_;
    bool disabled_ = false;
    std::vector<Record*> records_;
};

// ---------------------------------------------------------------------------------------------
// Friends.
struct FriendEntry {
    MemberId identity;  // the platform's 64-bit id in the first 8 bytes, flag 1
    std::string name;
};

class PlatformFriends {
public:
    static constexpr int32_t kMaxFriends = 2000;
    virtual ~PlatformFriends() = default;
    // Starts loading (the peer SDK loads at once). False when the load could not start.
    virtual bool load() = 0;
    // True once the load has ended: failed, loaded (succeeded) or cancelled.
    virtual bool poll() = 0;
    virtual void cancel() = 0;
    // The load's state in the asynchronous operations' vocabulary, which a friends listing
    // passes on as its own.
    AsyncState state() const { return state_; }
    NetResult error() const { return error_; }
    const std::vector<FriendEntry>& entries() const { return entries_; }

protected:
    bool finished() const { return async_state_is_final(state_); }
    AsyncState state_ = kAsyncCreated;
    NetResult error_{};
    std::vector<FriendEntry> entries_;
};

// Needs the peer SDK loaded (else fatal_error).
class PeerFriends final : public PlatformFriends {
public:
    static constexpr int32_t kFriendFlags = 4;
    bool load() override;
    bool poll() override { return finished(); }
    void cancel() override {}
};

class TaskQueueFriends final : public PlatformFriends {
public:
    // The list is the relationships of the user (the caller keeps its handle).
    explicit TaskQueueFriends(host::gamesdk::UserHandle user);
    ~TaskQueueFriends() override;
    bool load() override;
    bool poll() override;
    void cancel() override;

private:
    static void on_complete(host::gamesdk::AsyncBlock* block);
    host::gamesdk::TaskQueueHandle queue_ = nullptr;
    host::gamesdk::AsyncBlock block_{};
    host::gamesdk::UserHandle user_ = nullptr;
    bool pending_ = false;
};

// ---------------------------------------------------------------------------------------------
// Achievements.

// Over the peer SDK's statistics. Needs the SDK loaded (else fatal_error).
class PeerAchievements {
public:
    PeerAchievements();
    ~PeerAchievements();
    PeerAchievements(const PeerAchievements&) = delete;
    PeerAchievements& operator=(const PeerAchievements&) = delete;
    // Asks for the current statistics once, while signed on.
    void refresh();
    void unlock(const char* name);
    void set_progress(const char* name, int32_t current, int32_t maximum);
    void reset();
    void set_disabled(bool disabled) { disabled_ = disabled; }
    bool ready() const { return ready_; }
    bool requested() const { return requested_; }

private:
    static void on_stats(void* context, int32_t id, const void* payload, bool io_failure);
    uint64_t token_ = 0;
    bool requested_ = false;
    bool ready_ = false;
    bool disabled_ = false;
};

// Over the task-queue SDK: updates wait in a queue and go out one at a time.
class TaskQueueAchievements {
public:
    static constexpr int32_t kQueueCapacity = 16;
    struct Update {
        char id[32];
        uint64_t user;
        int32_t percent;
    };
    TaskQueueAchievements();
    ~TaskQueueAchievements();
    TaskQueueAchievements(const TaskQueueAchievements&) = delete;
    TaskQueueAchievements& operator=(const TaskQueueAchievements&) = delete;
    // Queues (current / maximum, integer division) x 100 percent for the user; nothing for user
    // 0, a full queue, a maximum of 0 or less, or 0 percent.
    void add(int32_t id_number, uint64_t user, int32_t current, int32_t maximum);
    void complete(int32_t id_number, uint64_t user) { add(id_number, user, 100, 100); }
    // Submits the first waiting update when no request is pending, through the service context of
    // its user; an update whose user has no handle (signed out) or context stays queued.
    void update();
    int32_t queued() const { return static_cast<int32_t>(queue_.size()); }
    const std::deque<Update>& queue() const { return queue_; }

private:
    host::gamesdk::TaskQueueHandle sdk_queue_ = nullptr;
    // The service context of `user`, made on first use and kept while that user's updates go out.
    host::gamesdk::ServiceContextHandle context_for(uint64_t user);

    host::gamesdk::AsyncBlock block_{};
    bool submitted_ = false;
    std::deque<Update> queue_;
    host::gamesdk::ServiceContextHandle context_ = nullptr;
    uint64_t context_user_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Invitations.

// The launch argument of a game started from an invitation: 8 characters, this prefix, then the
// lobby's decimal identity.
constexpr std::string_view kInviteLaunchPrefix = "join-session-id";
static_assert(kInviteLaunchPrefix.size() == 15);

class PeerInvites {
public:
    static constexpr int32_t kInvitedCapacity = 32;
    // Hands a search for the invited lobby to the session layer; returns its handle.
    using JoinSearch = std::function<int32_t(LobbySearch* search)>;

    void on_join_requested(uint64_t lobby);
    // Sets a pending join when the argument carries the prefix and a decimal lobby identity.
    void parse_launch_argument(std::string_view text);
    // -1 when no join is pending; otherwise the session layer's handle for the search.
    int32_t take_pending(const JoinSearch& join, int32_t version, int32_t build);
    // Without a target: the platform's invite dialog for the lobby. With one: remembered once,
    // and the invitation sent every time. Needs the peer SDK loaded (else fatal_error).
    void invite(const MemberId* target, uint64_t lobby);

    bool pending() const { return pending_join_ != 0; }
    uint64_t pending_lobby() const { return pending_lobby_; }
    const std::deque<MemberId>& invited() const { return invited_; }

private:
    uint8_t pending_join_ = 0;
    uint64_t pending_lobby_ = 0;
    std::deque<MemberId> invited_;
};

// The connect text an invitation carries for a lobby.
std::string invite_connect_text(uint64_t lobby);

class TaskQueueInvites {
public:
    TaskQueueInvites();
    ~TaskQueueInvites();
    TaskQueueInvites(const TaskQueueInvites&) = delete;
    TaskQueueInvites& operator=(const TaskQueueInvites&) = delete;
    // Reads "invitee=<decimal>" and "handle=<text>" from an activation text of key=value pairs
    // joined by '&' and resolves the invitation. Ignored while busy or holding a reference.
    void handle_activation(std::string_view text);
    // Runs the resolving's completion.
    void update();
    bool busy() const { return busy_; }
    bool has_reference() const { return has_reference_; }
    const uint8_t* session_reference() const { return reference_; }
    // Forgets the reference once the session layer took it.
    void clear() { has_reference_ = false; }

private:
    static void on_complete(host::gamesdk::AsyncBlock* block);
    host::gamesdk::TaskQueueHandle queue_ = nullptr;
    host::gamesdk::AsyncBlock block_{};
    bool busy_ = false;
    bool has_reference_ = false;
    uint8_t reference_[host::gamesdk::kSessionReferenceBytes] = {};
};
