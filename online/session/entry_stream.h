#pragma once
// The replicated entry stream: every member publishes a few entries (one per local user) and
// sees every other member's. The consumer keeps the local entries, broadcasts each change of them
// as a 113-byte message, receives the other members' entries and drops a member's entries when
// the member leaves. The relay is its listener on the session connection.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "online/platform/connectivity_watcher.h"
#include "online/session/session_connection.h"
#include "script/binding/peer_endpoint.h"

struct SessionDescription;

// One change on the wire (little-endian) and in the relay's queue.
struct StreamRecord {
    static constexpr int32_t kMemberJoined = 0;
    static constexpr int32_t kMemberLeft = 1;
    static constexpr int32_t kEntry = 2;
    static constexpr int32_t kAttach = 3;

    int32_t kind;
    uint8_t key[32];
    uint8_t present;
    uint8_t zero[3];
    PeerEndpoint address;
    uint32_t flags;
    int32_t value;  // kind 2: the sender's member index; kinds 0 and 1: the member concerned

    // Zeros, with the address's number -1 and kind none.
    static StreamRecord defaults();
};
static_assert(sizeof(StreamRecord) == 112);
static_assert(offsetof(StreamRecord, key) == 4 && offsetof(StreamRecord, present) == 36);
static_assert(offsetof(StreamRecord, address) == 40 && offsetof(StreamRecord, flags) == 104);
static_assert(offsetof(StreamRecord, value) == 108);

constexpr uint32_t kStreamMessageBytes = 113;
constexpr uint8_t kStreamMessageType = 0;

// The message form: the type byte 0, then the record.
void write_stream_message(const StreamRecord& record, uint8_t (&out)[kStreamMessageBytes]);
// Reads a message from a peer: false unless it starts with type 0. A short message fills the
// record from its start and keeps the defaults for the rest; bytes past 113 are ignored.
bool read_stream_message(const uint8_t* data, size_t size, StreamRecord* out);

struct StreamEntry {
    PeerEndpoint address;
    int32_t member_index;
    uint8_t key[32];
    uint8_t present;
    ConnectivityFlags flags;
};

class StreamRelay final : public SessionListener {
public:
    explicit StreamRelay(size_t reserve);
    void post(const StreamRecord& record);
    // Peers may only send entries, and an entry belongs to the member that sent it: records of
    // other kinds than entry and attach are ignored, and the sender's index replaces the value.
    void on_message(const uint8_t* data, uint32_t size, int32_t sender) override;
    void on_member_left(int32_t member_index) override;
    void on_member_joined(int32_t member_index) override;

    void set_connection(SessionConnection* c) { connection_ = c; }
    SessionConnection* connection() const { return connection_; }
    int32_t pending() const { return static_cast<int32_t>(incoming_.size()); }
    void clear() { incoming_.clear(); }
    bool take(StreamRecord* out);

private:
    void queue_member(int32_t kind, int32_t member_index);
    std::vector<StreamRecord> incoming_;
    SessionConnection* connection_ = nullptr;
};

class StreamConsumer {
public:
    // The step of the update run on attach and on unlock.
    static constexpr float kInitialStep = 0.0f;

    StreamConsumer(void* stream_handle, const SessionDescription* description);
    ~StreamConsumer();
    StreamConsumer(const StreamConsumer&) = delete;
    StreamConsumer& operator=(const StreamConsumer&) = delete;

    void reset();
    // The attach steps: relay on the connection, the attach record, the local index, the watcher
    // started and announced, one update.
    void attach(SessionConnection* connection);
    void update(float dt);
    void process_incoming();
    void dispatch(const StreamEntry& entry);
    void copy_entries(std::vector<StreamEntry>& out) const { out.insert(out.end(), entries_.begin(), entries_.end()); }
    void copy_remote_entries(std::vector<StreamEntry>& out) const {
        out.insert(out.end(), remote_.begin(), remote_.end());
    }

    const std::vector<StreamEntry>& entries() const { return entries_; }
    const std::vector<StreamEntry>& remote_entries() const { return remote_; }
    StreamRelay& relay() { return *relay_; }
    ConnectivityWatcher& watcher() { return *watcher_; }
    int32_t member_index() const { return member_index_; }
    void set_member_index(int32_t i) { member_index_ = i; }
    bool changed() const { return changed_; }
    void clear_changed() { changed_ = false; }
    bool frozen() const { return frozen_; }
    void set_frozen(bool f) { frozen_ = f; }
    bool active() const { return active_; }
    void set_active(bool a) { active_ = a; }

private:
    SessionConnection* connection() const { return relay_->connection(); }
    void apply_entry(const StreamRecord& r);

    std::vector<StreamEntry> entries_;
    std::vector<StreamEntry> remote_;
    std::unique_ptr<StreamRelay> relay_;
    [[maybe_unused]] const SessionDescription* description_;
    std::unique_ptr<ConnectivityWatcher> watcher_;
    size_t entry_room_;
    int32_t member_index_ = -1;
    bool changed_ = false;
    bool frozen_ = false;
    bool active_ = false;
};
