#pragma once
// The session connection of the peer-SDK transport: one multiplayer session of up to eight
// members in a star. The host owns slot 0 and admits clients into slots 1 to 7; it answers session
// queries, admits or refuses join requests, announces members to each other and drops silent or
// failed members. Session messages travel over an embedded DatagramLink whose datagrams the peer
// SDK carries (link traffic on SDK channel 1, control messages and join traffic on channel 0).
// The socket transport runs the same session over a UDP socket: its carrier (SessionCarrier)
// sends the control messages straight to the members' socket addresses and the link reads and
// writes the socket itself.
//
// Threads: update, the SDK callbacks and the receive path run on the main thread; send may come
// from others (the link's outgoing lock covers it). The admission lock is always taken before the
// list lock.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/gamesdk/peer_sdk.h"
#include "host/thread/thread.h"
#include "online/net/datagram_link.h"
#include "online/session/session_connection.h"
#include "online/session/session_requests.h"

constexpr int32_t kSessionKindData = 1;
constexpr int32_t kSessionKindAnnounce = 2;
constexpr int32_t kSessionKindDeparture = 3;
constexpr int32_t kSessionKindListeners = 4;
constexpr int32_t kSessionKindCallback = 5;

constexpr int32_t kMaxSessionData = kMaxSequencedPayload - 4;  // 1,185
constexpr int32_t kMaxPendingJoins = 8;
constexpr int32_t kMaxSessionListeners = 16;
constexpr int32_t kSessionEventRoom = 100;
// Listener messages of members that arrive before the session layer attaches (on_attached), kept
// for it: how many, and the bytes of the largest (an entry-stream record is 113).
constexpr int32_t kHeldListenerMessages = 32;
constexpr uint32_t kHeldListenerBytes = 128;
// A leaving connection goes on delivering what its link owes the members for at most this long
// (seconds of real time) before it tells them of the leave. The leave notice travels outside the
// link, unacknowledged: it is sent this many times, this far apart.
constexpr float kLeaveSettleSeconds = 1.5f;
constexpr int32_t kLeaveNoticeCopies = 3;
constexpr float kLeaveNoticeGapSeconds = 0.05f;
constexpr int32_t kDescriptionBlockBytes = 344;
constexpr uint8_t kNoSlotGranted = 255;
// A refused requester asking again within this many seconds is refused at once.
constexpr float kRefusedRecentlySeconds = 5.0f;

#pragma pack(push, 1)
struct MemberAnnouncement {
    uint8_t slot;
    uint8_t address[128];
    uint8_t payload[256];
    uint8_t extra_byte;
    uint16_t extra_count;
    uint8_t identity[33];
    char name[128];
};
#pragma pack(pop)
static_assert(sizeof(MemberAnnouncement) == 549 && offsetof(MemberAnnouncement, address) == 1 &&
              offsetof(MemberAnnouncement, payload) == 129 && offsetof(MemberAnnouncement, extra_byte) == 385 &&
              offsetof(MemberAnnouncement, extra_count) == 386 && offsetof(MemberAnnouncement, identity) == 388 &&
              offsetof(MemberAnnouncement, name) == 421);

// The description a session gives for a query or a join request: its block, the session identity
// record and a display name.
struct SessionDescriptionHolder {
    float round_trip = 0.0f;  // estimated round trip to the host in seconds (0: unknown)
    int32_t count = 0;
    int32_t capacity = kDescriptionBlockBytes;
    uint8_t block[kDescriptionBlockBytes] = {};
    uint64_t attribute = 0;  // the lobby identity of a listing, 0 when none
    uint8_t identity[33] = {};
    char name[128] = {};

    // Copies the block (cut to the capacity), the identity record and the name.
    void fill(const uint8_t* bytes, int32_t size, uint64_t attribute_entry, const uint8_t* identity_record,
              const char* display_name);
};

// A join request waiting for the host's answer: a block of the owner's request pool.
struct PeerJoinRequest {
    PendingJoinRequest base;  // first, so the session layer's view is the record itself
    NetAddress address;
    int32_t channel;
    uint8_t payload[256];
    uint8_t extra_byte;
    uint16_t extra_count;
    char name[128];
};

struct PeerSessionPools {
    LinkPools link;
    NamedBlockPool* requests;  // PeerJoinRequest blocks
};

// What a session connection needs of the carrier its members are reached through: the local
// member's address, identity and name, control messages sent straight to an address (outside the
// link's reliability), how a requester's address and identity are kept, and the carrier's own
// steps when the session ends or play begins.
class SessionCarrier {
public:
    virtual ~SessionCarrier() = default;
    // The link's carrier mode and socket, and the datagram carrier of a platform mode (null for
    // the socket mode, where the link uses the socket).
    virtual int32_t link_mode() const = 0;
    virtual uint64_t link_socket() const { return 0; }
    virtual DatagramCarrier* datagram_carrier() { return nullptr; }
    virtual NetAddress own_address() = 0;
    // The local member's 32-byte identity.
    virtual void own_identity(uint8_t (&out)[32]) = 0;
    virtual const char* own_name() = 0;
    // One control message, on the carrier channel given (send kind 0 or 1 as the SDK takes it).
    virtual bool send_control(const NetAddress& to, const void* data, uint32_t size, int32_t send_kind,
                              int32_t channel) = 0;
    // The address under which a requester that sent from `sender` is kept once it is a member.
    virtual NetAddress member_address(const NetAddress& sender) = 0;
    // The identity a join request's sender is known by: what the carrier vouches for, or else
    // what the request claims.
    virtual void requester_identity(const NetAddress& sender, const uint8_t* claimed, uint8_t (&out)[32]) = 0;
    // Whether two addresses name the same peer.
    virtual bool same_peer(const NetAddress& a, const NetAddress& b) = 0;
    // The address of an announced member: the announcement's socket address and identity.
    virtual NetAddress announced_address(const uint8_t* socket_address, const uint8_t* identity) = 0;
    // A connection entered the session `lobby` names; each entry is matched by one leave.
    virtual void enter_session(uint64_t lobby) { (void)lobby; }
    virtual void leave_session(uint64_t lobby) { (void)lobby; }
    // On the host: a member or an admitted joiner of the session `lobby` names was dropped (it
    // left, went silent, failed its join or was taken out); a platform lobby gives its place back.
    virtual void member_gone(uint64_t lobby, const NetAddress& member) { (void)lobby, (void)member; }
    virtual void begin_play() {}
};

// Whether a live connection of the selected SDK identity is in the lobby.
bool peer_lobby_held(uint64_t lobby);

struct SessionEvent {
    int32_t kind;  // 0 member added, 1 member removed, 2 closed
    int32_t slot;
    int32_t code;
};

class PeerSessionConnection : public SessionConnection {
public:
    using MemberCallback = void (*)(int32_t slot, void* user);
    using MessageCallback = void (*)(int32_t slot, const uint8_t* data, uint32_t size, void* user);
    using ClosedCallback = void (*)(int32_t code, void* user);

    // Over the peer SDK: registers the four SDK callbacks; the peer SDK missing is fatal.
    explicit PeerSessionConnection(PeerSessionPools pools);
    // Over another carrier (which outlives the connection); no SDK is needed.
    PeerSessionConnection(PeerSessionPools pools, SessionCarrier* carrier);
    ~PeerSessionConnection() override;
    PeerSessionConnection(const PeerSessionConnection&) = delete;
    PeerSessionConnection& operator=(const PeerSessionConnection&) = delete;

    // Host of slot 0 for the lobby; `description` is what queries and admissions are given.
    void start_host(uint64_t lobby, int32_t version, int32_t session_key, const SessionDescriptionHolder& description,
                    NetSimulator* simulator);
    // Client admitted into `slot` by the host `host_identity`, from the host's join accept.
    void start_client(uint64_t lobby, int32_t version, int32_t session_key, uint64_t host_identity, const char* host_name,
                      const JoinAcceptMsg& accept, NetSimulator* simulator);
    // Client admitted by the host at `host_address` (its identity record is the session's).
    void start_client(uint64_t lobby, int32_t version, int32_t session_key, const NetAddress& host_address,
                      const char* host_name, const JoinAcceptMsg& accept, NetSimulator* simulator);

    // The per-frame update of the link, control messages, silences and events.
    void update(float dt);

    // SessionConnection.
    bool receive(uint8_t* buffer, uint32_t capacity, uint32_t* out_size, int32_t* out_sender) override;
    void send(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count, bool reliable) override;
    // As message kind 4: the recipients hand it to their listeners.
    void send_to_listeners(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count,
                           bool reliable) override;
    void add_listener(SessionListener* listener) override;
    void remove_listener(SessionListener* listener) override;
    void set_open(bool open, bool joinable_by_all, bool locked) override;
    void close() override;
    PendingJoinRequest* next_pending_request() override;
    void admit_request(PendingJoinRequest* request) override { admit(request); }
    void dispose_request(PendingJoinRequest* request, int32_t reason) override;
    int32_t fill_recipients(uint8_t* out, int32_t capacity, int32_t flags) override;
    int32_t member_count() override;
    const SessionMemberInfo* member_info(int32_t slot) override;
    int32_t host_member_index() override { return 0; }
    void publish_entry(const void*, bool) override {}
    void retract_entry(const PeerEndpoint&) override {}
    void watch_entry(const uint8_t*) override {}
    void unwatch_entry(const uint8_t*) override {}
    int32_t local_member_index() override { return local_slot_; }
    int32_t connection_state() override { return member_count() >= kLinkSlots ? 2 : 0; }
    MemberDeparture departure_of(int32_t slot) override {
        return slot >= 0 && slot < kLinkSlots ? departures_[slot] : MemberDeparture::kUnknown;
    }
    float peer_timeout() override { return peer_timeout_ >= 0.0f ? peer_timeout_ : g_net_option_float; }
    uint32_t heard_from(int32_t slot) override { return slot >= 0 && slot < kLinkSlots ? peers_[slot].heard : 0; }
    void remove_member(int32_t slot) override;
    void set_name_counter(NameCounter counter) override { name_counter_ = counter; }
    void set_member_active(int32_t slot, bool active) override;
    // The session layer's listeners are in place: the listener messages kept for them since the
    // connection started (those of members still here, in arrival order) are handed to them now,
    // and later ones as they arrive. A member's first entries may reach a host that admitted it
    // before the host's entry stream listens; dropped, they were acknowledged and never sent again.
    void on_attached() override;
    void detach_keep() override { reset_held(); }
    bool is_closed() override { return role_ == 0; }
    // A hosted session's record is the first join request waiting for an answer (the requester's
    // name and identity); releasing it refuses the request, marking it with 6 admits it and with
    // 5 refuses it.
    const PeerInfo* session_data() override;
    void release_session_data(const PeerInfo* record) override;
    void mark_session_data(const PeerInfo* record, int32_t value) override;

    // The granted slot, kNoSlotGranted when none is free or the accept could not be sent.
    uint8_t admit(PendingJoinRequest* request);
    // Sends with a delivery kind (0 unreliable, 1 in order, 2 on arrival) as message kind 1.
    bool send_kind(const uint8_t* data, uint32_t size, const int32_t* slots, int32_t count, int32_t delivery);
    bool send_to_listeners(const uint8_t* data, uint32_t size, const int32_t* slots, int32_t count, int32_t delivery);
    bool send_to_callback(const uint8_t* data, uint32_t size, const int32_t* slots, int32_t count, int32_t delivery,
                          uint8_t channel);
    float member_round_trip(int32_t slot) const;
    void reset_round_trip_stats();
    int32_t simulator_load() const;
    void begin_play();
    void end_play() {}
    void link_stats(LinkStats* out, int32_t slot) const { link_.stats(out, slot); }
    int64_t link_refused_datagrams() const { return link_.refused_datagrams(); }
    // Ends the connection at once: the members are told of the leave and the link is reset.
    void shut_down();
    // A leave that does not hold up the frame. begin_leave stops the connection taking part (from
    // then on nothing is read, dispatched or checked for silence); each step_leave then runs the
    // link alone, sending, resending and reading acknowledgements, until every message owed to a
    // member is acknowledged or kLeaveSettleSeconds are up, then ends the connection as shut_down
    // does, the leave notice last, and repeats the notice. True once the leave is over.
    void begin_leave();
    bool step_leave(float dt);
    bool leave_begun() const { return leave_phase_ != LeavePhase::kNone; }
    // Queues a member-added event for the local slot (a new host announces itself).
    void queue_local_member_added() { queue_event(0, local_slot_, 0); }
    void set_name(const char* name);
    const char* name() const { return name_; }

    void set_member_added_callback(MemberCallback fn, void* user) { added_cb_ = fn, added_user_ = user; }
    void set_member_removed_callback(MemberCallback fn, void* user) { removed_cb_ = fn, removed_user_ = user; }
    void set_message_callback(MessageCallback fn, void* user) { message_cb_ = fn, message_user_ = user; }
    void set_closed_callback(ClosedCallback fn, void* user) { closed_cb_ = fn, closed_user_ = user; }
    // The peer time-out in seconds of this connection; below 0 (the default) the session's float
    // option (g_net_option_float) holds.
    void set_peer_timeout(float seconds) { peer_timeout_ = seconds; }
    // The join payload this member presents to others.
    void set_local_payload(const uint8_t* bytes, uint32_t size);

    int32_t role() const { return role_; }
    uint32_t connected_bits() const { return connected_; }
    // Admitted joiners the host has not heard from yet (bit s: slot s).
    uint32_t unanswered_bits() const { return unanswered_; }
    uint32_t leaving_bits() const { return leaving_; }
    uint64_t lobby() const { return lobby_; }
    // On the host: whether the SDK identity holds a place (a member, or a joiner admitted and not
    // heard from yet) or has a join request waiting.
    bool holds_identity(uint64_t identity);
    int32_t session_key() const { return session_key_; }
    int32_t pending_count() const { return pending_count_; }
    float session_time() const { return session_time_; }
    DatagramLink& link() { return link_; }
    const LinkPeer& peer(int32_t slot) const { return peers_[slot]; }
    int32_t requests_in_use_for_test() const { return pools_.requests ? pools_.requests->used() : 0; }

private:
    enum class LeavePhase : uint8_t { kNone, kSettling, kNotifying, kOver };
    void send_leave_notice(const NetAddress& to);
    // The slots a leave notice goes to: the host for a member, every other member for the host
    // (those already leaving aside). Returns how many were written to `out` (room for 8).
    int32_t leave_recipients(int32_t* out) const;

    // The peer SDK's carrier: link datagrams on SDK channel 1, both channels read.
    class SdkCarrier final : public SessionCarrier, public DatagramCarrier {
    public:
        uint64_t carry(const NetAddress* destination, const uint8_t* data, int32_t size) override;
        uint64_t next_incoming(NetAddress* out_from, uint8_t* buffer, int32_t capacity, int32_t* out_size,
                               bool* out_more) override;
        int32_t link_mode() const override { return kCarrierPeerSdk; }
        DatagramCarrier* datagram_carrier() override { return this; }
        NetAddress own_address() override;
        void own_identity(uint8_t (&out)[32]) override;
        const char* own_name() override;
        bool send_control(const NetAddress& to, const void* data, uint32_t size, int32_t send_kind,
                          int32_t channel) override;
        NetAddress member_address(const NetAddress& sender) override;
        void requester_identity(const NetAddress& sender, const uint8_t* claimed, uint8_t (&out)[32]) override;
        bool same_peer(const NetAddress& a, const NetAddress& b) override { return a.identity64() == b.identity64(); }
        NetAddress announced_address(const uint8_t* socket_address, const uint8_t* identity) override;
        void enter_session(uint64_t lobby) override;
        void leave_session(uint64_t lobby) override;
        void member_gone(uint64_t lobby, const NetAddress& member) override;
        void begin_play() override;
        DatagramLink* link = nullptr;  // the connection's link, for the direct sends
    };
    struct Member {
        uint8_t payload[256];
        uint32_t payload_size;
        uint8_t extra_byte;
        uint16_t extra_count;
        char name[128];
        SessionMemberInfo info;
    };

    static void on_sdk_callback(void* context, int32_t id, const void* payload, bool io_failure);
    void start_link(NetSimulator* simulator);
    void enter(uint64_t lobby);
    void fill_local_member();
    bool is_connected(int32_t slot) const { return slot >= 0 && slot < kLinkSlots && ((connected_ >> slot) & 1u); }
    bool is_leaving(int32_t slot) const { return (leaving_ >> slot) & 1u; }
    void handle_control(const InboundMessage& message);
    void handle_join_request(const InboundMessage& message, const JoinRequestMsg& request);
    bool send_accept(int32_t slot, const NetAddress& to, int32_t channel);
    void send_refusal(const NetAddress& to, int32_t channel, int32_t reason);
    void act_on(const InboundMessage& message, int32_t kind);
    void deliver_to_listeners(const uint8_t* body, uint32_t size, int32_t from);
    void reset_held();
    void disconnect(int32_t slot, bool notify, MemberDeparture why);
    void drop_member(int32_t slot, MemberDeparture why);  // disconnect without notice; a host announces it
    // An admitted joiner that answered becomes a member: the others hear of it, and so does the
    // session layer.
    void take_in_answered();
    bool is_member(int32_t slot) const { return is_connected(slot) && !((unanswered_ >> slot) & 1u); }
    void announce(int32_t slot, const int32_t* to, int32_t count);
    void queue_event(int32_t kind, int32_t slot, int32_t code);
    void dispatch_events();
    void release_request(PeerJoinRequest* request);
    bool send_message(int32_t kind, const uint8_t* data, uint32_t size, const int32_t* slots, int32_t count,
                      int32_t delivery, uint8_t channel);
    void lose_reliable(uint32_t size, const int32_t* slots, int32_t count);

    PeerSessionPools pools_;
    int32_t role_ = 0;
    bool in_session_ = false;  // entered through the carrier and not yet left
    SessionDescriptionHolder description_;
    uint64_t lobby_ = 0;
    bool open_ = true;
    int32_t local_slot_ = -1;
    int32_t session_key_ = 0;
    int32_t version_ = 0;
    uint8_t session_identity_[33] = {};
    uint32_t connected_ = 0;
    uint32_t leaving_ = 0;
    // On the host: admitted joiners not heard from since their accept. They hold their slot in the
    // link (which sends them the members' announcements to acknowledge) but are no members yet:
    // not counted, listed, announced or given to the session layer. One that never answers (a
    // stranger replaying a join, or an address that never speaks again) is dropped at the peer
    // time-out, or when the session fills without it, and takes no member's place.
    uint32_t unanswered_ = 0;
    MemberDeparture departures_[kLinkSlots] = {};
    LinkPeer peers_[kLinkSlots];
    Member members_[kLinkSlots] = {};
    PeerJoinRequest* pending_[kMaxPendingJoins] = {};
    int32_t pending_count_ = 0;
    SessionListener* listeners_[kMaxSessionListeners] = {};
    int32_t listener_count_ = 0;
    struct HeldMessage {
        int32_t sender;
        uint32_t size;
        uint8_t bytes[kHeldListenerBytes];
    };
    HeldMessage held_[kHeldListenerMessages];
    int32_t held_count_ = 0;
    bool attached_ = false;  // on_attached ran since the connection started
    MemberCallback added_cb_ = nullptr;
    void* added_user_ = nullptr;
    MemberCallback removed_cb_ = nullptr;
    void* removed_user_ = nullptr;
    MessageCallback message_cb_ = nullptr;
    void* message_user_ = nullptr;
    ClosedCallback closed_cb_ = nullptr;
    void* closed_user_ = nullptr;
    SessionEvent events_[kSessionEventRoom] = {};
    int32_t event_head_ = 0;
    int32_t event_count_ = 0;
    host::Lock admission_lock_{true};
    PeerInfo session_data_;
    host::Lock list_lock_{true};
    std::atomic<int32_t> dispatching_{0};
    std::atomic<int32_t> disconnecting_{0};
    std::atomic<int32_t> closing_{0};
    float session_time_ = 0.0f;
    float peer_timeout_ = -1.0f;
    bool refused_valid_ = false;
    NetAddress refused_address_;
    float refused_time_ = 0.0f;
    int32_t refusal_code_ = 0;
    SdkCarrier sdk_carrier_;
    SessionCarrier* carrier_;
    DatagramLink link_;
    uint64_t callback_tokens_[4] = {};
    char name_[128] = {};
    bool reported_loss_ = false;  // a lost reliable message was reported
    NameCounter name_counter_ = nullptr;
    LeavePhase leave_phase_ = LeavePhase::kNone;
    int64_t leave_started_ = 0;      // perf_counter ticks
    int64_t last_notice_ = 0;        // perf_counter ticks of the last leave notice
    int32_t notices_left_ = 0;
    int32_t notice_count_ = 0;
    NetAddress notice_to_[kLinkSlots];
};
