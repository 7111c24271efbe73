#pragma once
// The state of one multiplayer session as this machine sees it: the attached session connection,
// hosting or joining, one message channel per remote member, the members' names, the joining
// handshake with its time-out, and the entry lists handed to the entry mirror.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "online/net/block_pool.h"
#include "online/session/entry_mirror.h"
#include "online/session/entry_stream.h"
#include "online/session/session_connection.h"
#include "online/session/session_hub.h"
#include "online/web/net_result.h"

class SessionServices;
struct SessionDescription;

// The result of a join that gave up (the host went silent, its welcome stopped or crawled, or its
// session did not fill in time). Its detail is the number of welcome bytes that had arrived.
constexpr int32_t kNetWelcomeTimedOut = 0x80006;

// A pending operation on one entry; states 2, 3 and 4 mean finished.
class EntryOperation {
public:
    virtual ~EntryOperation() = default;
    virtual void advance(float dt) = 0;
    virtual int32_t state() const = 0;
    virtual void cancel() = 0;
};

struct RosterEntry {
    PeerEndpoint endpoint;
    MemberId id;
};

using WatchedId = MemberId;

// A fixed list of at most N values.
template <typename T, int32_t N>
struct BoundedList {
    std::array<T, N> items;
    int32_t count = 0;
    static constexpr int32_t capacity = N;
    // The new slot, or null when the list is full.
    T* append(const T& v) {
        if (count >= N) return nullptr;
        items[static_cast<size_t>(count)] = v;
        return &items[static_cast<size_t>(count++)];
    }
    void clear() { count = 0; }
    T* begin() { return items.data(); }
    T* end() { return items.data() + count; }
    const T* begin() const { return items.data(); }
    const T* end() const { return items.data() + count; }
};

// Identifier lists, compared by the transport's rule.
struct PeerSlotList {
    static int32_t find(const BoundedList<WatchedId, 8>& list, const uint8_t* id);
    static WatchedId* append(BoundedList<WatchedId, 8>& list, const uint8_t* id, uint8_t flag);
};

struct PeerNameRecord {
    NameHandle* name;
    int32_t member_index;
    bool is_local;
};

class NetSessionState final : public SessionListener {
public:
    // A joining member gives up once its join made no progress for this long (the default of
    // the time-out; `set_join_timeout` changes it). Before the welcome begins (the host waits for
    // its session's other members), anything heard from the host is progress; once it began, only
    // welcome bytes are. The wait for the session to fill is bounded by kJoinWaitTimeouts
    // time-outs, and a welcome that has begun must keep up kMinWelcomePace bytes a second on
    // average after its first time-out: a host that trickles keeps nobody joining for ever.
    static constexpr float kJoinTimeout = 25.0f;
    static constexpr int32_t kJoinWaitTimeouts = 12;
    static constexpr double kMinWelcomePace = 1000.0;
    static constexpr uint32_t kReceiveBuffer = 2048;
    static constexpr uint32_t kBlobReserve = 92;

    NetSessionState(void* engine_context, void* data_handle, void* stream_handle, void* value_handle,
                    SessionServices* services, void* engine_value, const SessionDescription* description);
    ~NetSessionState() override;
    NetSessionState(const NetSessionState&) = delete;
    NetSessionState& operator=(const NetSessionState&) = delete;

    void update(double dt, int64_t& frame_time);
    void handle_event(int32_t slot_id, const uint8_t* start_data, uint32_t start_size);
    // `send_names`: names the script added since the last exchange go out first (a connection
    // already closed has nobody to send them to).
    void leave_slot(bool send_names = true);
    void start_slot();
    bool receive(double dt);
    bool complete_join();
    void pump(SessionConnection& connection);
    bool set_member_name(int32_t member_index, const char* text, NameHandle* name);
    void release_channels();
    void close_connection();
    bool is_full() const;
    void on_member_removed(int32_t member_index) override;
    // On the host, a member that came into a place a failed join gave back is welcomed.
    void on_member_joined(int32_t member_index) override;
    void set_roster(const RosterEntry* entries, int32_t count);
    void set_watched(const WatchedId* ids, int32_t count);
    // Appends a pending entry operation; false when the list of 8 is full (the caller keeps it).
    bool add_operation(EntryOperation* op);

    int32_t slot_id() const { return slot_id_; }
    bool attached() const { return slot_id_ != -1; }
    // Whether this machine is in a session it met: a guest once attached, a host once every
    // member it welcomed said its welcome came (a member whose join never completed met nobody)
    // and no place a failed join gave back waits for a member.
    bool met() const {
        return attached() && !(local_index_ >= 0 && local_index_ == host_index_ && (hub_.any_join_expected() || refilling_));
    }
    // On the host: the slot of a session whose last joiner failed its join, which takes joins
    // again (the state left it, keeping its connection); -1 when there is none. Taken once.
    int32_t take_reopened_slot() { return std::exchange(reopened_slot_, -1); }
    bool joining() const { return joining_; }
    bool session_ended() const { return session_ended_; }
    // The result of a session that ended under this state: its transport ended it, or the
    // host's welcome stopped coming for kJoinTimeout (the state detached then); true once, when
    // there is one to take.
    bool take_session_failure(NetResult* out) {
        if (!failure_waiting_) return false;
        failure_waiting_ = false;
        *out = session_failure_;
        return true;
    }
    bool paused() const { return paused_; }
    void set_paused(bool p) { paused_ = p; }
    float join_timer() const { return join_timer_; }
    float join_timeout() const { return join_timeout_; }
    void set_join_timeout(float seconds) { join_timeout_ = seconds; }
    int32_t local_index() const { return local_index_; }
    int32_t host_index() const { return host_index_; }
    const std::vector<uint8_t>& session_blob() const { return session_blob_; }
    PeerChannel* channel(int32_t i) const { return i >= 0 && i < 8 ? channels_[i] : nullptr; }
    PeerChannel* pending_channel() const { return pending_channel_; }
    const PeerNameRecord* name(int32_t i) const { return i >= 0 && i < 8 ? names_[i] : nullptr; }
    SessionHub& hub() { return hub_; }
    StreamConsumer& stream() { return *stream_; }
    EntryMirror& mirror() { return *mirror_; }
    BoundedList<StreamEntry, 4>& published() { return published_; }
    const BoundedList<RosterEntry, 8>& roster() const { return roster_; }
    const BoundedList<WatchedId, 8>& watched() const { return watched_; }
    int32_t operation_count() const { return operations_.count; }
    const NamedBlockPool& channel_pool() const { return channel_pool_; }
    const NamedBlockPool& name_pool() const { return name_pool_; }
    SessionConnection* connection() const;

private:
    // Why a join gives up.
    enum class JoinEnd : uint8_t { kNone, kNoConnection, kHostGone, kSilent, kStalled, kSlow, kUnfilled };
    // The join's progress this frame: welcome bytes (or, before the welcome, the host heard)
    // restart its time-out; what ends it, or kNone.
    JoinEnd track_join(SessionConnection& conn);
    void give_up_join(JoinEnd why);
    // On the host: drops the members whose welcome went unanswered past welcome_bound().
    void drop_overdue_joins(SessionConnection& conn);
    double welcome_bound(int32_t member_index) const;
    // Leaves the session, keeping its connection and slot for the host to take joins again.
    void reopen_slot();
    // On the host: the session takes joins into the places failed joins (or members that went
    // before every join completed) gave back while other members stay, until it has its members
    // again or no guest came for refill_bound() seconds.
    void refill(SessionConnection& conn);
    double refill_bound() const;
    // On the host: sends member `i` its welcome and tells every member the members' names.
    void welcome_member(SessionConnection& conn, int32_t i, const SessionMemberInfo& info);
    void report_departure(int32_t member_index);
    // On a guest whose host the connection dropped: the session is over.
    void leave_without_host();
    PeerChannel* take_channel(PeerChannel::Identity identity, int32_t member_index, int32_t registration_index);
    void give_back(PeerChannel*& channel);
    void release_name(int32_t index);
    void release_names();
    void rebuild_mirror_lists();

    int32_t channel_capacity_;
    NamedBlockPool channel_pool_;
    BoundedList<EntryOperation*, 8> operations_;
    BoundedList<StreamEntry, 4> published_;
    PeerChannel* channels_[8] = {};
    PeerNameRecord* names_[8] = {};
    BoundedList<RosterEntry, 8> roster_;
    BoundedList<WatchedId, 8> watched_;
    NamedBlockPool name_pool_;
    [[maybe_unused]] void* engine_context_;
    SessionServices* services_;
    std::unique_ptr<StreamConsumer> stream_;
    std::unique_ptr<EntryMirror> mirror_;
    PeerChannel* pending_channel_ = nullptr;
    [[maybe_unused]] void* data_handle_;
    [[maybe_unused]] void* value_handle_;
    int32_t slot_id_ = -1;
    bool roster_dirty_ = false;
    [[maybe_unused]] const SessionDescription* description_;
    [[maybe_unused]] void* engine_value_;
    SessionHub hub_;
    int32_t host_index_;
    bool session_ended_ = false;
    bool failure_waiting_ = false;
    NetResult session_failure_{};
    bool joining_ = false;
    bool paused_ = false;
    float join_timer_ = -1.0f;
    float join_timeout_ = kJoinTimeout;
    double join_elapsed_ = 0.0;     // seconds of frames joining
    double welcome_began_ = -1.0;   // join_elapsed_ when the first welcome bytes came
    uint32_t welcome_best_ = 0;     // the most welcome bytes assembled
    uint32_t host_heard_ = 0;       // the connection's heard count of the host
    int32_t local_index_ = -1;
    std::vector<uint8_t> session_blob_;
    // On the host, for each member its welcome was sent to: the session time it was sent and its
    // size; the members dropped for not answering it; whether a failed join reopens the session.
    double host_time_ = 0.0;
    double welcome_sent_[8] = {};
    uint32_t welcome_bytes_[8] = {};
    uint8_t overdue_ = 0;
    bool reopen_ = false;
    int32_t reopened_slot_ = -1;
    // The members the hosted session had when it began, and whether a place a failed join gave
    // back (other members staying) waits for a new member.
    int32_t session_size_ = 0;
    bool refilling_ = false;
    double refill_since_ = 0.0;  // host_time_ when the refill began or last had a guest coming
    // On a guest: its host went (how, and its name), to be said and left by the next update.
    bool host_gone_ = false;
    MemberDeparture host_departure_ = MemberDeparture::kUnknown;
    char host_name_[128] = {};
};
