/*
 * Runs one peer session, as host (role 2) or client (role 1), on top of a datagram link and a
 * carrier that knows the platform. A session starts with start_host or start_client; then update
 * is called each frame to drive the link, control messages, time-outs and queued events, while
 * receive drains the in-order queue, where data travels together with the host's announcements and
 * departures. Slots are bits in shared masks: connected_, leaving_ and unanswered_. A host queues
 * join requests until admit or dispose_request settles them, and an admitted joiner becomes a
 * member once it has answered. Going is split too: disconnect marks the slot, and dispatch_events
 * tells the listeners before the link forgets the peer.
 */
#include "online/net/peer_session_connection.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "script/binding/engine_services.h"
#include "script/binding/fatal_error.h"

namespace sdk = host::peersdk;

namespace {

// Both sizes count the 4-byte kind that send_message puts in front of the body, because act_on
// compares them with the whole message length. A departure is 4 bytes of kind and 1 byte of slot.
constexpr int32_t kAnnouncementSize = 4 + static_cast<int32_t>(sizeof(MemberAnnouncement));  // 553
constexpr int32_t kDepartureSize = 5;
constexpr const char* kPresenceKey = "status";
constexpr const char* kPresenceValue = "In a match";

// An address that names a peer by its SDK identity; whoever builds one picks the channel that
// traffic to it is meant for.
NetAddress sdk_address(uint64_t identity, int32_t channel) {
    NetAddress a;
    a.set_identity64(identity);
    a.identity_present = 1;
    a.peer_sdk = 1;
    a.channel = channel;
    return a;
}

// A text that does not fit is cut short and still ends in a zero byte; a null text becomes an
// empty one.
void copy_name(char* out, size_t capacity, const char* text) {
    std::snprintf(out, capacity, "%s", text ? text : "");
}

}  // namespace

void SessionDescriptionHolder::fill(const uint8_t* bytes, int32_t size, uint64_t attribute_entry,
                                    const uint8_t* identity_record, const char* display_name) {
    // The size is brought into 0..capacity, so later copies of count bytes out of the block stay
    // inside it. Bytes past count keep what an earlier fill left there.
    count = size < 0 ? 0 : (size > capacity ? capacity : size);
    if (count > 0) std::memcpy(block, bytes, static_cast<size_t>(count));
    attribute = attribute_entry;
    // With a null identity record the identity held so far stays as it is; start_client fills its
    // description that way.
    if (identity_record) std::memcpy(identity, identity_record, sizeof(identity));
    copy_name(name, sizeof(name), display_name);
}

// ---- the SDK carrier: link datagrams go on SDK channel 1; both channels are read.

uint64_t PeerSessionConnection::SdkCarrier::carry(const NetAddress* destination, const uint8_t* data, int32_t size) {
    if (!sdk::loaded()) return kLinkSdkMissing;
    // Zero tells the link that the datagram was taken; the two failures have codes of their own,
    // so a missing SDK can be told from a refused send.
    return sdk::send_packet(destination->identity64(), data, static_cast<uint32_t>(size), 0, 1) ? 0 : kLinkSdkRefused;
}

// Hands over at most one packet a call. The return value is 0 in every case, so out_more is what
// tells a caller whether the out values were filled and another call is worthwhile.
uint64_t PeerSessionConnection::SdkCarrier::next_incoming(NetAddress* out_from, uint8_t* buffer, int32_t capacity,
                                                       int32_t* out_size, bool* out_more) {
    *out_more = false;
    if (!sdk::loaded()) return 0;
    // Channel 0 is asked first on each call, so channel 1 is read only when channel 0 has nothing
    // waiting. The channel goes into the sender's address, which lets handle_control answer on the
    // channel a message came in on.
    for (int32_t channel = 0; channel < 2; ++channel) {
        uint32_t size = 0;
        sdk::Identity sender = 0;
        if (!sdk::read_packet(buffer, static_cast<uint32_t>(capacity), &size, &sender, channel)) continue;
        *out_from = sdk_address(sender, channel);
        *out_size = static_cast<int32_t>(size);
        *out_more = true;
        return 0;
    }
    return 0;
}

NetAddress PeerSessionConnection::SdkCarrier::own_address() { return sdk_address(sdk::own_identity(), 1); }

// The 64-bit identity fills the first 8 of the 32 bytes and the rest stay zero. requester_identity
// lays its result out the same way, so the two records can be compared as bytes.
void PeerSessionConnection::SdkCarrier::own_identity(uint8_t (&out)[32]) {
    std::memset(out, 0, sizeof out);
    const uint64_t own = sdk::own_identity();
    std::memcpy(out, &own, 8);
}

const char* PeerSessionConnection::SdkCarrier::own_name() { return sdk::own_name(); }

bool PeerSessionConnection::SdkCarrier::send_control(const NetAddress& to, const void* data, uint32_t size,
                                                     int32_t send_kind, int32_t channel) {
    // Goes through the link's direct send and uses nothing of the address but its identity, which
    // is why the constructors have to set the link pointer first.
    return link->send_direct(to.identity64(), data, size, send_kind, static_cast<uint8_t>(channel));
}

// A join request may come in on channel 0, but the member's link traffic runs on channel 1, so the
// address kept for it is rebuilt with that channel.
NetAddress PeerSessionConnection::SdkCarrier::member_address(const NetAddress& sender) {
    return sdk_address(sender.identity64(), 1);
}

// The SDK vouches for the sender's identity: what the request claims is not taken.
void PeerSessionConnection::SdkCarrier::requester_identity(const NetAddress& sender, const uint8_t*,
                                                           uint8_t (&out)[32]) {
    std::memset(out, 0, sizeof out);
    const uint64_t identity = sender.identity64();
    std::memcpy(out, &identity, 8);
}

NetAddress PeerSessionConnection::SdkCarrier::announced_address(const uint8_t* socket_address,
                                                                const uint8_t* identity) {
    // Starts from the announced socket address, then lays the identity over it and marks the
    // result as an SDK peer on channel 1, where carry sends link datagrams.
    NetAddress a(socket_address);
    std::memcpy(a.identity, identity, 32);
    a.identity_present = 1;
    a.peer_sdk = 1;
    a.channel = 1;
    return a;
}

namespace {

// The live connections of each SDK identity in each lobby. The SDK keeps one membership per
// identity, so a second connection to the same lobby must not leave it while the first runs.
std::mutex& lobby_hold_lock() {
    // A local static is built on first use, under the language's own guard, so it is ready
    // whichever thread or static object asks first.
    static std::mutex lock;
    return lock;
}
// Keyed by own identity and lobby; the value counts the connections in that lobby. An entry exists
// only while its count is above zero, since leave_session erases it at zero, and peer_lobby_held
// relies on that.
std::map<std::pair<uint64_t, uint64_t>, int32_t>& lobby_holds() {
    static std::map<std::pair<uint64_t, uint64_t>, int32_t> holds;
    return holds;
}

}  // namespace

bool peer_lobby_held(uint64_t lobby) {
    // Lobby 0 stands for no lobby and is held by nobody; the enter and leave calls skip it in the
    // same way.
    if (lobby == 0 || !sdk::loaded()) return false;
    std::lock_guard<std::mutex> hold(lobby_hold_lock());
    return lobby_holds().count({sdk::own_identity(), lobby}) != 0;
}

void PeerSessionConnection::SdkCarrier::enter_session(uint64_t lobby) {
    if (lobby == 0 || !sdk::loaded()) return;
    std::lock_guard<std::mutex> hold(lobby_hold_lock());
    // A missing entry is created with 0 and raised to 1 here; a second connection to the same
    // lobby raises it to 2.
    ++lobby_holds()[{sdk::own_identity(), lobby}];
}

// With two connections in a lobby the first call takes the count from 2 to 1 and returns; the
// second takes it to 0, erases the entry and leaves the lobby in the SDK. A lobby without an entry
// is left directly.
void PeerSessionConnection::SdkCarrier::leave_session(uint64_t lobby) {
    if (lobby == 0 || !sdk::loaded()) return;
    {
        // The inner block ends before the SDK is called, so the lock is not held during
        // leave_lobby.
        std::lock_guard<std::mutex> hold(lobby_hold_lock());
        auto& holds = lobby_holds();
        const auto it = holds.find({sdk::own_identity(), lobby});
        if (it != holds.end() && --it->second > 0) return;  // another connection is still in it
        if (it != holds.end()) holds.erase(it);
    }
    sdk::leave_lobby(lobby);
}

void PeerSessionConnection::SdkCarrier::member_gone(uint64_t lobby, const NetAddress& member) {
    if (lobby == 0 || !sdk::loaded()) return;
    const uint64_t identity = member.identity64();
    sdk::remove_lobby_members(lobby, &identity, 1);
}

void PeerSessionConnection::SdkCarrier::begin_play() { sdk::set_presence(kPresenceKey, kPresenceValue); }

// ---- lifecycle

PeerSessionConnection::PeerSessionConnection(PeerSessionPools pools, SessionCarrier* carrier)
    : pools_(pools), carrier_(carrier) {
    // The SDK carrier sends its control messages through this connection's link. The pointer is
    // set here too, although another carrier is in use.
    sdk_carrier_.link = &link_;
    link_.platform_carrier = carrier_->datagram_carrier();
}

// Uses the connection's own SDK carrier, which needs the SDK from the start, so a missing one is
// fatal here and not at the first send.
PeerSessionConnection::PeerSessionConnection(PeerSessionPools pools) : pools_(pools), carrier_(&sdk_carrier_) {
    if (!sdk::loaded()) fatal_error("peer session: the peer SDK is not loaded");
    sdk_carrier_.link = &link_;
    link_.platform_carrier = &sdk_carrier_;
    const int32_t ids[4] = {sdk::kCallbackMemberChange, sdk::kCallbackIgnored, sdk::kCallbackSessionRequest,
                            sdk::kCallbackSessionFailure};
    // The connection itself is the callback context, so these registrations must not outlive it;
    // the tokens are kept for the destructor to undo them.
    for (int32_t i = 0; i < 4; ++i) callback_tokens_[i] = sdk::register_callback(ids[i], this, on_sdk_callback);
}

PeerSessionConnection::~PeerSessionConnection() {
    // Shutting down comes first: it needs the carrier and link intact, and with role_ back at 0 a
    // callback that still arrives before its token is unregistered returns at once.
    shut_down();
    for (uint64_t token : callback_tokens_)
        if (token) sdk::unregister(token);
}

void PeerSessionConnection::set_local_payload(const uint8_t* bytes, uint32_t size) {
    // Before the session starts the slot may not be known yet; the payload then waits in slot 0,
    // and fill_local_member moves it to the real slot.
    Member& m = members_[local_slot_ < 0 ? 0 : local_slot_];
    // A payload larger than the room for it is cut to fit, so payload_size can be used as a copy
    // length elsewhere without another check.
    m.payload_size = size > sizeof(m.payload) ? static_cast<uint32_t>(sizeof(m.payload)) : size;
    if (m.payload_size > 0) std::memcpy(m.payload, bytes, m.payload_size);
}

// Needs local_slot_ to be set. On a client it must also run before the host's payload is written
// to slot 0, because the client's own payload is still parked there.
void PeerSessionConnection::fill_local_member() {
    LinkPeer& p = peers_[local_slot_];
    p.address = carrier_->own_address();
    p.session_slot = local_slot_;
    Member& m = members_[local_slot_];
    copy_name(m.name, sizeof(m.name), carrier_->own_name());
    if (local_slot_ != 0) {
        m.payload_size = members_[0].payload_size;  // a client's payload was set before it knew its slot
        std::memcpy(m.payload, members_[0].payload, m.payload_size);
    }
}

void PeerSessionConnection::start_link(NetSimulator* simulator) {
    // A simulator holding datagrams back hands them to the carrier when they are due.
    if (simulator) {
        if (!simulator->carrier) simulator->carrier = carrier_->datagram_carrier();
        // Without a datagram carrier the simulator sends on the link's socket instead. A carrier
        // that was already set on the simulator is left alone.
        if (!simulator->carrier) simulator->socket = carrier_->link_socket();
    }
    // The link gets the addresses of connected_ and leaving_ and the peers array itself, so it
    // works on the same slot state as this class and there is no second copy to keep in step.
    link_.start(carrier_->link_mode(), carrier_->link_socket(), &connected_, &leaving_, peers_, pools_.link, simulator,
                local_slot_, 0);
}

// A connection started again in the lobby it is in keeps its one entry.
void PeerSessionConnection::enter(uint64_t lobby) {
    if (in_session_ && lobby == lobby_) return;
    // A connection moving to another lobby gives up the old one first, so that the count of holds
    // on it goes down again.
    if (in_session_) carrier_->leave_session(lobby_);
    carrier_->enter_session(lobby);
    in_session_ = true;
}

void PeerSessionConnection::start_host(uint64_t lobby, int32_t version, int32_t session_key,
                                       const SessionDescriptionHolder& description, NetSimulator* simulator) {
    // enter compares the new lobby with lobby_, so it has to run before lobby_ is overwritten
    // below.
    enter(lobby);
    // role_ is 2 for a host, 1 for a client and 0 when no session runs; most public calls do
    // nothing or little at 0.
    role_ = 2;
    reset_held();
    lobby_ = lobby;
    version_ = version;
    session_key_ = session_key;
    description_ = description;
    local_slot_ = 0;
    std::memset(session_identity_, 0, sizeof(session_identity_));
    uint8_t own[32];
    carrier_->own_identity(own);
    std::memcpy(session_identity_, own, 32);
    // Each slot is one bit. The host sits in slot 0, so a fresh session has just bit 0 set.
    connected_ = 1u;
    leaving_ = 0;
    unanswered_ = 0;
    fill_local_member();
    start_link(simulator);
}

// For a host known by its SDK identity: turns it into a channel 1 address and goes on with the
// general form below.
void PeerSessionConnection::start_client(uint64_t lobby, int32_t version, int32_t session_key, uint64_t host_identity,
                                         const char* host_name, const JoinAcceptMsg& accept, NetSimulator* simulator) {
    start_client(lobby, version, session_key, sdk_address(host_identity, 1), host_name, accept, simulator);
}

void PeerSessionConnection::start_client(uint64_t lobby, int32_t version, int32_t session_key,
                                         const NetAddress& host_address, const char* host_name,
                                         const JoinAcceptMsg& accept, NetSimulator* simulator) {
    enter(lobby);
    role_ = 1;
    reset_held();
    lobby_ = lobby;
    version_ = version;
    session_key_ = session_key;
    // The host picked this slot in admit and sent it in the accept message; it decides which bit
    // and which array entries are this client's own.
    local_slot_ = accept.slot;
    description_.fill(accept.description, kDescriptionBlockBytes, lobby, nullptr, host_name);
    std::memcpy(session_identity_, host_address.identity, 32);
    session_identity_[32] = 0;
    peers_[0].address = host_address;
    peers_[0].session_slot = 0;
    Member& host = members_[0];
    // The order matters: this copies the client's own payload out of members_[0], and the lines
    // after it overwrite that entry with the host's.
    fill_local_member();
    host.payload_size = sizeof(accept.payload);
    std::memcpy(host.payload, accept.payload, sizeof(accept.payload));
    host.extra_byte = accept.extra_byte;
    host.extra_count = accept.extra_count;
    copy_name(host.name, sizeof(host.name), host_name);
    // The client knows of two members at first, the host and itself. With slot 3 the mask is 1 | 8
    // = 9; the other members are added as the host announces them.
    connected_ = 1u | (1u << local_slot_);
    leaving_ = 0;
    unanswered_ = 0;
    start_link(simulator);
}

// Ends the session and returns the object to role 0, from which it can be started again. A second
// call finds role_ at 0 and nothing to close.
void PeerSessionConnection::shut_down() {
    if (role_ != 0 && in_session_) {
        // Cleared before the carrier is told, so the lobby is left once and disconnect no longer
        // reports members gone from a lobby this connection has already left.
        in_session_ = false;
        carrier_->leave_session(lobby_);
    }
    int32_t expected = 0;
    // A shut_down called from inside this one, for example by the closed callback, ends here
    // instead of closing the members twice.
    if (!closing_.compare_exchange_strong(expected, 1)) return;
    if (role_ != 0) {
        // The closed event is sent out before close runs. While closing_ is set, disconnect queues
        // no departure events but removes peers directly, so nothing is left behind in the queue.
        queue_event(2, 0, 3);
        dispatch_events();
        close();
        {
            // release_request takes list_lock_ again on the same thread, so this lock has to be
            // one its holder can enter twice. Each release shortens the list, which ends the loop.
            host::ScopedLock hold(list_lock_);
            while (pending_count_ > 0) release_request(pending_[0]);
        }
        // The link is reset after close, whose disconnects still work on its peers.
        link_.reset();
    }
    event_count_ = 0;
    event_head_ = 0;
    reset_held();
    role_ = 0;
    closing_ = 0;
}

void PeerSessionConnection::begin_leave() {
    // A second call keeps the first start time, so asking again does not extend the settle period.
    if (leave_phase_ != LeavePhase::kNone) return;
    leave_started_ = host::perf_counter();
    leave_phase_ = role_ != 0 ? LeavePhase::kSettling : LeavePhase::kOver;
}

// A member that leaves right after it joined may still owe the others its first messages: one
// the host dropped because it had not taken the member in yet waits for its resend, and one
// queued in the leaving frame was never sent. Only once those are acknowledged (or the time is
// up) does the leave notice go, so it is the last thing the members hear.
bool PeerSessionConnection::step_leave(float dt) {
    // Meant to be called once a frame until it returns true. It goes through settling (waiting for
    // acknowledgements), notifying (repeating the leave notice) and over, and it begins the leave
    // itself if nobody has.
    if (leave_phase_ == LeavePhase::kNone) begin_leave();
    if (leave_phase_ == LeavePhase::kSettling) {
        // Something else may have shut the connection down while it was settling; then nobody is
        // left to notify.
        if (role_ == 0) {
            leave_phase_ = LeavePhase::kOver;
            return true;
        }
        // The link is driven from here, so resends and acknowledgements go on during the settle
        // without the time-outs and events of update.
        link_.update(dt);
        // What arrives now has no reader any more: give it back so the link keeps its room.
        InboundMessage* message = nullptr;
        bool removed = false;
        // All three delivery queues are emptied. When removed is set the message has become the
        // caller's and must be released.
        for (int32_t mode = 0; mode < 3; ++mode)
            while (link_.dequeue(&message, mode, &removed))
                if (removed) link_.release_inbound(message);
        const int64_t now = host::perf_counter();
        // The counter runs in ticks, so the settle time is turned into ticks as well: at 1000
        // ticks a second, 2 seconds would be 2000.
        const bool time_up = static_cast<double>(now - leave_started_) >=
                             static_cast<double>(kLeaveSettleSeconds) * static_cast<double>(host::kPerfFrequency);
        const int32_t owed = link_.owed_count();
        // Both ways out of the settle lead on from here: nothing owed any more, or the time used
        // up with some still owed.
        if (owed > 0 && !time_up) return false;
        // The leaver's last messages that no member acknowledged in the settle: what is known is
        // that no acknowledgement came (a message may have arrived and its acknowledgement been
        // lost), and how many of the session layer's names they carried.
        if (owed > 0) {
            // The lambda captures nothing, so the counter and the running total reach it through
            // the user pointer.
            struct Count {
                NameCounter counter;
                int32_t names;
            } count{name_counter_, 0};
            link_.owed_count(
                [](const uint8_t* payload, uint16_t length, void* user) {
                    auto* c = static_cast<Count*>(user);
                    int32_t kind = 0;
                    // A payload shorter than the 4-byte kind has no body to count. Only data
                    // messages are passed to the counter, with the kind stripped off.
                    if (!c->counter || length < 4) return;
                    std::memcpy(&kind, payload, 4);
                    if (kind == kSessionKindData) c->names += c->counter(payload + 4, length - 4u);
                },
                &count);
            char names[64] = "";
            if (name_counter_)
                std::snprintf(names, sizeof names, " (%d name%s among them)", count.names, count.names == 1 ? "" : "s");
            engine_report_error("online session: leaving with %d reliable message%s%s that the other members had not "
                                "acknowledged after %.1f s; %s may not have arrived",
                                owed, owed == 1 ? "" : "s", names, static_cast<double>(kLeaveSettleSeconds),
                                owed == 1 ? "it" : "they");
        }
        int32_t recipients[kLinkSlots];
        notice_count_ = leave_recipients(recipients);
        // The addresses are copied now because shut_down closes the slots and resets the link,
        // while the repeats below still need somewhere to go.
        for (int32_t i = 0; i < notice_count_; ++i) notice_to_[i] = peers_[recipients[i]].address;
        shut_down();  // sends the first notice
        last_notice_ = now;
        // The notice sent by shut_down counts as the first copy, so one fewer remains. With no
        // recipients nothing remains, and the block below ends the leave in this same call.
        notices_left_ = notice_count_ > 0 ? kLeaveNoticeCopies - 1 : 0;
        leave_phase_ = LeavePhase::kNotifying;
    }
    if (leave_phase_ == LeavePhase::kNotifying) {
        const int64_t now = host::perf_counter();
        const int64_t gap = static_cast<int64_t>(static_cast<double>(kLeaveNoticeGapSeconds) * host::kPerfFrequency);
        // One round goes out per gap to each noted address. Repeating covers the loss of a single
        // notice, as it is sent outside the link.
        if (notices_left_ > 0 && now - last_notice_ >= gap) {
            for (int32_t i = 0; i < notice_count_; ++i) send_leave_notice(notice_to_[i]);
            last_notice_ = now;
            --notices_left_;
        }
        if (notices_left_ > 0) return false;
        leave_phase_ = LeavePhase::kOver;
    }
    return true;
}

// ---- SDK callbacks

void PeerSessionConnection::on_sdk_callback(void* context, int32_t id, const void* payload, bool io_failure) {
    (void)io_failure;
    auto* self = static_cast<PeerSessionConnection*>(context);
    // With no session running, lobby_ and the slots mean nothing, so callbacks are ignored,
    // session requests included.
    if (self->role_ == 0) return;
    // Finds the connected slot of an identity, leaving out the own slot; -1 when there is none,
    // which the callers below take as nothing to do.
    auto slot_of = [self](uint64_t identity) {
        for (int32_t s = 0; s < kLinkSlots; ++s)
            if (self->is_connected(s) && s != self->local_slot_ && self->peers_[s].address.identity64() == identity)
                return s;
        return -1;
    };
    if (id == sdk::kCallbackMemberChange) {
        sdk::MemberChange change;
        std::memcpy(&change, payload, sizeof(change));
        // Only changes in this session's own lobby count, and only when at least one of bits 1 to
        // 4 is set; a change with bit 0 alone is passed over.
        if (change.lobby != self->lobby_ || (change.flags & 0x1Eu) == 0) return;
        const int32_t slot = slot_of(change.member);
        if (slot >= 0) self->drop_member(slot, MemberDeparture::kLeft);
    } else if (id == sdk::kCallbackSessionRequest) {
        sdk::SessionRequest request;
        std::memcpy(&request, payload, sizeof(request));
        // The remote peer is accepted at the SDK level only. Whether it gets into the session is
        // settled later by the join request.
        sdk::accept_session(request.remote);
    } else if (id == sdk::kCallbackSessionFailure) {
        sdk::SessionFailure failure;
        std::memcpy(&failure, payload, sizeof(failure));
        const int32_t slot = slot_of(failure.remote);
        // A peer the SDK cannot reach is dropped at once, without waiting for the silence
        // time-out.
        if (slot >= 0) self->drop_member(slot, MemberDeparture::kFailed);
    }
}

// ---- update

void PeerSessionConnection::update(float dt) {
    // The order of one frame: link traffic, joiners that answered, control messages, messages
    // delivered on arrival or unreliably, failed peers, silent peers, and last the events all of
    // these queued. Queue 0 is left to receive.
    if (role_ == 0) return;
    session_time_ += dt;
    link_.update(dt);
    // Comes before the queues are read, so a joiner that has answered is a full member by the time
    // this frame's messages are acted on.
    if (unanswered_) take_in_answered();

    InboundMessage* message = nullptr;
    bool removed = false;
    while (link_.dequeue(&message, 1, &removed)) {
        handle_control(*message);
        if (removed) link_.release_inbound(message);
    }
    while (link_.dequeue(&message, 2, &removed)) {
        if (message->length >= 4) {
            int32_t kind = 0;
            std::memcpy(&kind, message->payload, 4);
            // Only listener and callback messages are acted on from this queue. Announcements and
            // departures count only in the queue receive reads, where their order against the data
            // is kept.
            if (kind == kSessionKindListeners || kind == kSessionKindCallback) act_on(*message, kind);
        }
        if (removed) link_.release_inbound(message);
    }
    for (int32_t s = 0; s < kLinkSlots; ++s) {
        // A slot that is already leaving is skipped here and below, so one departure is not
        // handled twice.
        if (s == local_slot_ || !is_connected(s) || is_leaving(s)) continue;
        if (peers_[s].last_send_error != 0 || peers_[s].last_receive_error != 0) drop_member(s, MemberDeparture::kFailed);
    }

    if (!g_timeouts_suspended) {
        // A negative peer_timeout_ means the connection has no limit of its own and the global
        // option applies.
        const float timeout = peer_timeout_ >= 0.0f ? peer_timeout_ : g_net_option_float;
        for (int32_t s = 0; s < kLinkSlots; ++s) {
            if (s == local_slot_ || !is_connected(s) || is_leaving(s)) continue;
            if (role_ == 1 && s != 0) continue;  // a client watches only its host
            // The check comes before the addition: with a time-out of 10 and steps of 0.5, a
            // silence of 10.0 still passes and grows to 10.5, and the next update drops the
            // member.
            if (peers_[s].silence <= timeout)
                peers_[s].silence += dt;
            else
                drop_member(s, MemberDeparture::kSilent);
        }
    }
    // Last, so that listeners hear in the same frame of the joins and departures found above.
    dispatch_events();
}

// Kind 0 is a member joined, 1 a member gone and 2 the session closed, with its code. The events
// sit in a ring, where the write position wraps to the start; a full ring takes no more.
void PeerSessionConnection::queue_event(int32_t kind, int32_t slot, int32_t code) {
    if (event_count_ >= kSessionEventRoom) return;
    events_[(event_head_ + event_count_) % kSessionEventRoom] = SessionEvent{kind, slot, code};
    ++event_count_;
}

void PeerSessionConnection::dispatch_events() {
    dispatching_ = 1;
    while (event_count_ > 0) {
        // The event is copied and taken out before anyone hears of it, so a callback may queue
        // further events; the loop picks them up in the same run.
        const SessionEvent e = events_[event_head_];
        event_head_ = (event_head_ + 1) % kSessionEventRoom;
        --event_count_;
        if (e.kind == 2) {
            host::ScopedLock admission(admission_lock_);
            if (closed_cb_) closed_cb_(e.code, closed_user_);
            continue;
        }
        SessionListener* copy[kMaxSessionListeners];
        int32_t n = 0;
        {
            // The list is copied under the lock and called without it, so a listener may add or
            // remove listeners from its callback. Such a change takes effect from the next event.
            host::ScopedLock hold(list_lock_);
            n = listener_count_;
            std::memcpy(copy, listeners_, sizeof(SessionListener*) * static_cast<size_t>(n));
        }
        for (int32_t i = 0; i < n; ++i) {
            if (e.kind == 0) {
                copy[i]->on_member_joined(e.slot);
            } else {
                // The session layer hears a departure as the member leaving, then being removed.
                copy[i]->on_member_left(e.slot);
                copy[i]->on_member_removed(e.slot);
            }
        }
        // The link forgets the peer only after the listeners have heard, so the slot's address and
        // name are still there while they react.
        if (e.kind == 1) link_.remove_peer(e.slot);
    }
    dispatching_ = 0;
}

// ---- control messages

void PeerSessionConnection::handle_control(const InboundMessage& message) {
    if (message.length < static_cast<int32_t>(sizeof(ControlHeader))) return;
    // Byte 7 of the control header is the subtype. Each branch also asks for the exact length of
    // its message, so the copies below read no further than what arrived.
    const uint8_t subtype = message.payload[7];
    const int32_t channel = message.sender.channel < 0 ? 0 : message.sender.channel;
    if (subtype == kCtlQuery && role_ == 2 && message.length == static_cast<int32_t>(sizeof(SessionQueryMsg))) {
        SessionQueryMsg query;
        std::memcpy(&query, message.payload, sizeof(query));
        // Only the low byte of the version travels, so 257 and 1 count as equal here. A query of
        // another version gets no answer.
        if (query.version != static_cast<uint8_t>(version_)) return;
        SessionDescriptionMsg reply;
        init_control(&reply, kCtlDescription);
        reply.version = static_cast<uint8_t>(version_);
        reply.session_key = session_key_;
        std::memcpy(reply.session_identity, session_identity_, 32);
        std::memcpy(reply.description, description_.block, static_cast<size_t>(description_.count));
        reply.lobby_identity = lobby_;
        reply.eight = 8;
        copy_name(reply.name, sizeof(reply.name), description_.name);
        carrier_->send_control(message.sender, &reply, sizeof(reply), 0, channel);
    } else if (subtype == kCtlJoinRequest && message.length == static_cast<int32_t>(sizeof(JoinRequestMsg))) {
        JoinRequestMsg request;
        std::memcpy(&request, message.payload, sizeof(request));
        handle_join_request(message, request);
    } else if (subtype == kCtlLeave && message.length == static_cast<int32_t>(sizeof(LeaveMsg))) {
        // The sender is matched to a slot by its address, so a notice from an unknown peer does
        // nothing, and the repeated copies of a notice find the slot already leaving.
        const uint8_t slot = link_.peer_of(message.sender);
        if (slot != kNoLinkSlot && slot != local_slot_ && !is_leaving(slot)) drop_member(slot, MemberDeparture::kLeft);
    }
}

void PeerSessionConnection::handle_join_request(const InboundMessage& message, const JoinRequestMsg& request) {
    // Only a host answers, and only when the low version byte and the session key both match;
    // otherwise the request is passed over in silence.
    if (role_ != 2 || request.version != static_cast<uint8_t>(version_) || request.session_key != session_key_) return;
    const NetAddress& sender = message.sender;
    const int32_t channel = sender.channel < 0 ? 0 : sender.channel;
    {
        host::ScopedLock hold(list_lock_);
        // A requester that asks again while its first request is pending adds no second entry.
        for (int32_t i = 0; i < pending_count_; ++i)
            if (carrier_->same_peer(pending_[i]->address, sender)) return;
    }
    const uint8_t known = link_.peer_of(message.sender);
    // The sender already has a slot but asks again, so the accept may not have reached it. The
    // same slot is sent once more, and no new one is taken.
    if (known != kNoLinkSlot && known != local_slot_) {
        send_accept(known, message.sender, channel);
        return;
    }
    // A closed session refuses everyone. An open one still refuses the peer it turned away last
    // for kRefusedRecentlySeconds, so that peer's repeated requests do not come before the session
    // layer each time.
    if (!open_ || (refused_valid_ && carrier_->same_peer(refused_address_, sender) &&
                   session_time_ - refused_time_ < kRefusedRecentlySeconds)) {
        send_refusal(sender, channel, refusal_code_);
        return;
    }
    host::ScopedLock hold(list_lock_);
    // With the list full or no block to be had, the request gets no answer and leaves no trace, so
    // the requester may simply ask again.
    if (pending_count_ >= kMaxPendingJoins) return;
    void* block = pools_.requests ? pools_.requests->take() : nullptr;
    if (!block) return;
    // Built inside a pool block, so it must end through release_request, which runs the destructor
    // and gives the block back.
    auto* r = new (block) PeerJoinRequest;
    std::memset(&r->base, 0, sizeof(r->base));
    carrier_->requester_identity(sender, request.requester_identity, r->base.id.bytes);
    r->address = carrier_->member_address(sender);
    // The address takes the identity the carrier settled on, so the member is later announced
    // under that one and not under whatever the request claimed.
    std::memcpy(r->address.identity, r->base.id.bytes, 32);
    r->address.identity_present = 1;
    r->channel = channel;
    std::memcpy(r->payload, request.payload, sizeof(r->payload));
    r->extra_byte = request.extra_byte;
    r->extra_count = request.extra_count;
    std::memcpy(r->name, request.requester_name, sizeof(r->name));
    // The name comes from another machine and may lack its end, so the last byte is forced to
    // zero.
    r->name[sizeof(r->name) - 1] = '\0';
    pending_[pending_count_++] = r;
}

bool PeerSessionConnection::send_accept(int32_t slot, const NetAddress& to, int32_t channel) {
    JoinAcceptMsg accept;
    init_control(&accept, kCtlJoinAccept);
    accept.slot = static_cast<uint8_t>(slot);
    std::memcpy(accept.payload, members_[0].payload, members_[0].payload_size);
    accept.extra_byte = members_[0].extra_byte;
    accept.extra_count = members_[0].extra_count;
    std::memcpy(accept.description, description_.block, static_cast<size_t>(description_.count));
    // The lobby's identity travels in the first 8 bytes of the extra data, and the count says so.
    std::memcpy(accept.extra_data, &lobby_, 8);
    accept.extra_data_count = 8;
    return carrier_->send_control(to, &accept, sizeof(accept), 0, channel);
}

void PeerSessionConnection::send_refusal(const NetAddress& to, int32_t channel, int32_t reason) {
    RefusalMsg refusal;
    init_control(&refusal, kCtlRefusal);
    refusal.reason = reason;
    carrier_->send_control(to, &refusal, sizeof(refusal), 0, channel);
}

// ---- admission

uint8_t PeerSessionConnection::admit(PendingJoinRequest* base) {
    if (!base) return kNoSlotGranted;
    // next_pending_request hands out the address of the request's base member. The cast back holds
    // only while base stands first in PeerJoinRequest.
    auto* request = reinterpret_cast<PeerJoinRequest*>(base);
    host::ScopedLock admission(admission_lock_);
    int32_t slot = -1;
    // Takes the lowest free slot from 1 up; slot 0 is the host's. A slot still leaving is not
    // free, since its departure may not have been told yet.
    for (int32_t s = 1; s < kLinkSlots && slot < 0; ++s)
        if (!is_connected(s) && !is_leaving(s)) slot = s;
    uint8_t granted = kNoSlotGranted;
    // The slot is taken only when the accept could be sent. Otherwise, or with no slot free,
    // kNoSlotGranted is returned and nothing of the slot has changed.
    if (slot > 0 && send_accept(slot, request->address, request->channel)) {
        granted = static_cast<uint8_t>(slot);
        LinkPeer& p = peers_[slot];
        // Clears what an earlier peer left in the slot, such as its silence, errors and heard
        // mark, before the new address goes in.
        p = LinkPeer{};
        p.address = request->address;
        p.session_slot = slot;
        Member& m = members_[slot];
        std::memcpy(m.payload, request->payload, sizeof(m.payload));
        m.payload_size = sizeof(m.payload);
        m.extra_byte = request->extra_byte;
        m.extra_count = request->extra_count;
        std::memcpy(m.name, request->name, sizeof(m.name));
        connected_ |= 1u << slot;
        departures_[slot] = MemberDeparture::kUnknown;
        // The joiner hears of the host now and answers with its acknowledgement; it hears of the
        // other members, and they and the session layer of it, once it has (take_in_answered).
        unanswered_ |= 1u << slot;
        announce(local_slot_, &slot, 1);
    }
    host::ScopedLock hold(list_lock_);
    // The request is used up whether or not a place was granted, so the caller's pointer must not
    // be used after admit.
    release_request(request);
    return granted;
}

void PeerSessionConnection::announce(int32_t slot, const int32_t* to, int32_t count) {
    if (count <= 0) return;
    MemberAnnouncement a;
    // Zeroed first, so bytes past a shorter payload go out as zeros; the receiver takes the
    // payload at its full size.
    std::memset(&a, 0, sizeof(a));
    a.slot = static_cast<uint8_t>(slot);
    std::memcpy(a.address, peers_[slot].address.socket_address, sizeof(a.address));
    std::memcpy(a.identity, peers_[slot].address.identity, 32);
    const Member& m = members_[slot];
    std::memcpy(a.payload, m.payload, m.payload_size);
    a.extra_byte = m.extra_byte;
    a.extra_count = m.extra_count;
    copy_name(a.name, sizeof(a.name), m.name);
    send_message(kSessionKindAnnounce, reinterpret_cast<const uint8_t*>(&a), sizeof(a), to, count, kDeliverInOrder, 0);
}

void PeerSessionConnection::release_request(PeerJoinRequest* request) {
    host::ScopedLock hold(list_lock_);
    for (int32_t i = 0; i < pending_count_; ++i) {
        // A request that is not in the list is left alone. Removing one closes the gap and keeps
        // the order of arrival: with three pending and the first released, two pointers move down.
        if (pending_[i] != request) continue;
        std::memmove(pending_ + i, pending_ + i + 1, sizeof(PeerJoinRequest*) * static_cast<size_t>(pending_count_ - i - 1));
        --pending_count_;
        request->~PeerJoinRequest();
        pools_.requests->give_back(request);
        return;
    }
}

PendingJoinRequest* PeerSessionConnection::next_pending_request() {
    host::ScopedLock hold(list_lock_);
    // The oldest request, which stays in the list. The pointer holds until the request is
    // admitted, disposed of or cleared by shut_down.
    return pending_count_ > 0 ? &pending_[0]->base : nullptr;
}

void PeerSessionConnection::dispose_request(PendingJoinRequest* base, int32_t reason) {
    if (!base) return;
    auto* request = reinterpret_cast<PeerJoinRequest*>(base);
    send_refusal(request->address, 0, reason);
    // One refused address is remembered, the latest, with its time; handle_join_request uses it to
    // turn a quick repeat away.
    refused_valid_ = true;
    refused_address_ = request->address;
    refused_time_ = session_time_;
    release_request(request);
}

const PeerInfo* PeerSessionConnection::session_data() {
    host::ScopedLock hold(list_lock_);
    if (role_ != 2 || pending_count_ == 0) return nullptr;
    const PeerJoinRequest& r = *pending_[0];
    // The record is a single member of the connection, so the next call overwrites it. It
    // describes the oldest pending request; without one, or on a client, the result is null.
    session_data_ = PeerInfo{};
    session_data_.id = r.base.id;
    copy_name(session_data_.name, sizeof session_data_.name, r.name);
    return &session_data_;
}

void PeerSessionConnection::release_session_data(const PeerInfo* record) {
    // Only the record session_data handed out is accepted. The request at the front of the list at
    // this moment is refused.
    if (record != &session_data_) return;
    if (PendingJoinRequest* r = next_pending_request()) dispose_request(r, kRefusedByPolicy);
}

void PeerSessionConnection::mark_session_data(const PeerInfo* record, int32_t value) {
    if (record != &session_data_) return;
    PendingJoinRequest* r = next_pending_request();
    if (!r) return;
    // 6 admits the oldest request and 5 refuses it; any other value leaves it pending.
    if (value == 6)
        admit(r);
    else if (value == 5)
        dispose_request(r, kRefusedByPolicy);
}

void PeerSessionConnection::set_open(bool open, bool joinable_by_all, bool locked) {
    (void)joinable_by_all;
    open_ = open;
    // Set before the loop, because the pending requests below and later ones in
    // handle_join_request are refused with this code.
    refusal_code_ = locked ? 1 : 0;
    if (open) return;
    for (;;) {
        PendingJoinRequest* r = next_pending_request();
        if (!r) break;
        // Each refusal takes its request off the list, so the loop ends when the list is empty.
        dispose_request(r, refusal_code_);
    }
    // The session filled without the joiners that have not answered: they are told it is over
    // for them, and their places go back.
    for (int32_t slot = 1; slot < kLinkSlots; ++slot)
        if ((unanswered_ >> slot) & 1u) disconnect(slot, true, MemberDeparture::kRemoved);
}

// ---- members

void PeerSessionConnection::take_in_answered() {
    for (int32_t slot = 1; slot < kLinkSlots; ++slot) {
        // Waits until the link has heard from the joiner; a joiner that is already on its way out
        // is not taken in.
        if (!((unanswered_ >> slot) & 1u) || !is_connected(slot) || is_leaving(slot) || peers_[slot].heard == 0) continue;
        unanswered_ &= ~(1u << slot);
        // A member whose going was heard is announced to nobody new: its departure went to the
        // members of the moment, and the newcomer would keep it for good.
        int32_t others[kLinkSlots];
        int32_t n = 0;
        for (int32_t s = 0; s < kLinkSlots; ++s)
            if (is_member(s) && !is_leaving(s) && s != local_slot_ && s != slot) others[n++] = s;
        // The newcomer is told to the others, then each of them to the newcomer. If slot 3 answers
        // while 1 and 2 are members, 1 and 2 hear of 3, and 3 hears of 1 and 2. The host was
        // announced in admit.
        announce(slot, others, n);
        for (int32_t i = 0; i < n; ++i) announce(others[i], &slot, 1);
        if (added_cb_) added_cb_(slot, added_user_);
        queue_event(0, slot, 0);
    }
}

bool PeerSessionConnection::holds_identity(uint64_t identity) {
    // Joiners that have not answered yet count too, as do pending requests below, so an identity
    // is found from its first request on. The own slot does not count.
    for (int32_t s = 0; s < kLinkSlots; ++s)
        if (s != local_slot_ && is_connected(s) && !is_leaving(s) && peers_[s].address.identity64() == identity)
            return true;
    host::ScopedLock hold(list_lock_);
    for (int32_t i = 0; i < pending_count_; ++i)
        if (pending_[i]->address.identity64() == identity) return true;
    return false;
}

void PeerSessionConnection::remove_member(int32_t slot) {
    if (role_ == 2 && slot != local_slot_ && is_connected(slot) && !is_leaving(slot))
        drop_member(slot, MemberDeparture::kRemoved);
}

// The leave message (subtype 6), straight to a member's identity outside the link.
void PeerSessionConnection::send_leave_notice(const NetAddress& to) {
    // Takes an address and not a slot, because step_leave still sends copies after shut_down, when
    // the slots are no longer in use.
    LeaveMsg leave;
    init_control(&leave, kCtlLeave);
    carrier_->send_control(to, &leave, sizeof(leave), 1, 0);
}

void PeerSessionConnection::disconnect(int32_t slot, bool notify, MemberDeparture why) {
    // Repeated departures of one slot end here, since the leaving bit is set the first time.
    if (slot < 0 || slot >= kLinkSlots || is_leaving(slot)) return;
    int32_t expected = 0;
    // A disconnect called from a callback inside this one returns without doing anything. Each way
    // out below has to clear the flag again.
    if (!disconnecting_.compare_exchange_strong(expected, 1)) return;
    // The host's lobby holds the place of whoever it dropped until it is given back: a member
    // whose join failed would keep the next guest out of the place the session frees for it.
    if (role_ == 2 && in_session_ && !closing_ && slot != local_slot_ && is_connected(slot))
        carrier_->member_gone(lobby_, peers_[slot].address);
    if (is_connected(slot) && ((unanswered_ >> slot) & 1u)) {
        // A joiner that never answered was no member: nobody heard of it, and its slot is free
        // again at once.
        unanswered_ &= ~(1u << slot);
        leaving_ |= 1u << slot;
        if (notify) send_leave_notice(peers_[slot].address);
        if (why == MemberDeparture::kSilent)
            engine_report("online session: the join of %s into place %d was accepted but never answered in the peer "
                          "time-out of %.0f s; the place is free again",
                          members_[slot].name[0] ? members_[slot].name : "a nameless member", slot,
                          static_cast<double>(peer_timeout()));
        // No event and no removed callback: listeners were never told of this joiner, so there is
        // nothing to take back.
        link_.remove_peer(slot);
        disconnecting_ = 0;
        return;
    }
    if (is_connected(slot)) {
        // Noted before the callbacks run, so they can find out why the member went.
        departures_[slot] = why;
        // A member that goes before the session layer took the hosted session over is seen by
        // nobody else: said here, with why.
        if (role_ == 2 && !attached_ && !closing_ && slot != local_slot_ && why != MemberDeparture::kRemoved) {
            const char* how = why == MemberDeparture::kSilent   ? "went silent"
                              : why == MemberDeparture::kFailed ? "could not be reached"
                                                                : "left";
            engine_report("online session: member %d (%s) %s while the hosted session waited for its members; its "
                          "place is free again",
                          slot, members_[slot].name, how);
        }
        // Keeps the slot from being given out by admit while its departure is still to be told.
        leaving_ |= 1u << slot;
        // What the member left for listeners not attached yet goes with it: its slot may be
        // given to a new member before the attach.
        int32_t kept = 0;
        // Packs the list in place and keeps its order: with senders 2, 3, 2, 4 and slot 2 going,
        // the messages of 3 and 4 remain.
        for (int32_t i = 0; i < held_count_; ++i)
            if (held_[i].sender != slot) held_[kept++] = held_[i];
        held_count_ = kept;
        if (notify) {
            send_leave_notice(peers_[slot].address);
        }
        if (removed_cb_) removed_cb_(slot, removed_user_);
        // In shut_down the events have already been sent out, so a queued departure would not be
        // heard; the peer is removed from the link directly.
        if (closing_)
            link_.remove_peer(slot);
        else
            queue_event(1, slot, 0);
    }
    disconnecting_ = 0;
}

void PeerSessionConnection::drop_member(int32_t slot, MemberDeparture why) {
    if (is_leaving(slot)) return;
    // Asked before disconnect, which changes the slot's state. A joiner that never answered was
    // not announced, so the others get no departure for it.
    const bool member = is_member(slot);
    disconnect(slot, false, why);
    if (role_ != 2 || !member) return;
    int32_t others[kLinkSlots];
    int32_t n = 0;
    // This may include joiners that have not answered and do not know the member; for them the
    // departure names an unconnected slot, which disconnect passes over.
    for (int32_t s = 0; s < kLinkSlots; ++s)
        if (is_connected(s) && !is_leaving(s) && s != local_slot_) others[n++] = s;
    const uint8_t gone = static_cast<uint8_t>(slot);
    send_message(kSessionKindDeparture, &gone, 1, others, n, kDeliverInOrder, 0);
}

int32_t PeerSessionConnection::leave_recipients(int32_t* out) const {
    int32_t n = 0;
    // A client tells only the host, which passes the departure on to the others through
    // drop_member; a host tells everyone itself.
    if (role_ == 1) {
        if (is_connected(0) && !is_leaving(0)) out[n++] = 0;
        return n;
    }
    for (int32_t s = 0; s < kLinkSlots; ++s)
        if (s != local_slot_ && is_connected(s) && !is_leaving(s)) out[n++] = s;
    return n;
}

// Leaves role_ as it is: outside shut_down the departures are queued as events and reach the
// listeners at the next dispatch.
void PeerSessionConnection::close() {
    int32_t recipients[kLinkSlots];
    // The slots are listed before the first disconnect, because each one changes the masks the
    // list is made from.
    const int32_t n = leave_recipients(recipients);
    for (int32_t i = 0; i < n; ++i) disconnect(recipients[i], true, MemberDeparture::kRemoved);
}

// The own slot counts and joiners that have not answered do not. With connected_ 1011 and
// unanswered_ 1000 in binary, 0011 is left, which makes 2 members.
int32_t PeerSessionConnection::member_count() { return __builtin_popcount(connected_ & ~unanswered_ & 0xFFu); }

// A member whose going was heard (its slot leaving, its removal not yet told to the listeners) is
// no member any more: the session layer would take in its name or wait on it for that while.
const SessionMemberInfo* PeerSessionConnection::member_info(int32_t slot) {
    if (!is_member(slot) || is_leaving(slot)) return nullptr;
    // The result points into the slot's own record, name included, so it changes when the slot is
    // given to another member.
    Member& m = members_[slot];
    std::memset(&m.info.id, 0, sizeof(m.info.id));
    std::memcpy(m.info.id.bytes, peers_[slot].address.identity, 32);
    m.info.name = m.name;
    return &m.info;
}

void PeerSessionConnection::set_member_active(int32_t slot, bool active) {
    if (is_connected(slot)) peers_[slot].ping_enabled = active ? 1 : 0;
}

int32_t PeerSessionConnection::fill_recipients(uint8_t* out, int32_t capacity, int32_t flags) {
    int32_t n = 0;
    for (int32_t s = 0; s < kLinkSlots && n < capacity; ++s) {
        // The own slot is included only when flags is not zero.
        if (!is_member(s) || (s == local_slot_ && !flags)) continue;
        out[n++] = static_cast<uint8_t>(s);
    }
    return n;
}

void PeerSessionConnection::add_listener(SessionListener* listener) {
    host::ScopedLock hold(list_lock_);
    // A null listener, or one more than the list holds, is not added, and the caller is not told.
    if (listener && listener_count_ < kMaxSessionListeners) listeners_[listener_count_++] = listener;
}

void PeerSessionConnection::remove_listener(SessionListener* listener) {
    host::ScopedLock hold(list_lock_);
    for (int32_t i = 0; i < listener_count_; ++i) {
        if (listeners_[i] != listener) continue;
        // Shifts the later listeners down, which keeps the order they are called in. One entry
        // goes per call, so a listener added twice has to be removed twice.
        std::memmove(listeners_ + i, listeners_ + i + 1,
                     sizeof(SessionListener*) * static_cast<size_t>(listener_count_ - i - 1));
        --listener_count_;
        return;
    }
}

float PeerSessionConnection::member_round_trip(int32_t slot) const {
    // 0 means there is no figure: an invalid or unconnected slot, or one whose pings are switched
    // off by set_member_active.
    if (slot < 0 || slot >= kLinkSlots || !((connected_ >> slot) & 1u) || !peers_[slot].ping_enabled) return 0.0f;
    return peers_[slot].latest_rtt;
}

void PeerSessionConnection::reset_round_trip_stats() {
    for (LinkPeer& p : peers_) {
        // Clears what the mean and spread are made from. latest_rtt is left alone, so
        // member_round_trip goes on reporting the last value.
        p.rtt_mean = p.rtt_sum_sq = p.rtt_samples = 0.0;
        p.rtt_count = 0;
        std::memset(p.rtt_ring, 0, sizeof(p.rtt_ring));
    }
}

int32_t PeerSessionConnection::simulator_load() const {
    LinkStats s;
    link_.stats(&s, 0);
    return s.simulator_bytes;
}

void PeerSessionConnection::set_name(const char* name) { copy_name(name_, sizeof(name_), name); }

void PeerSessionConnection::begin_play() { carrier_->begin_play(); }

// ---- messages

bool PeerSessionConnection::send_message(int32_t kind, const uint8_t* data, uint32_t size, const int32_t* slots,
                                         int32_t count, int32_t delivery, uint8_t channel) {
    // False covers a body that is too large and a missing one; the link's own refusal gives false
    // as well, so a caller cannot tell the causes apart by the result.
    if (size > static_cast<uint32_t>(kMaxSessionData) || (size > 0 && !data)) return false;
    // The scratch area is shared by every sender thread; the copy goes to the link under its lock.
    uint8_t local[4 + kMaxSessionData];
    // The message is 4 bytes of kind and then the body, so 10 bytes of data go to the link as 14.
    // The receiving side reads the kind first and strips it.
    std::memcpy(local, &kind, 4);
    if (size) std::memcpy(local + 4, data, size);
    return link_.send(delivery, local, size + 4, slots, count, channel);
}

// A reliable message that cannot be sent leaves a gap no member can read past: the connection
// ends, and the first such loss is reported with what was lost and why.
void PeerSessionConnection::lose_reliable(uint32_t size, const int32_t* slots, int32_t count) {
    if (!reported_loss_) {
        reported_loss_ = true;
        char members[kLinkSlots * 4 + 1] = {};
        size_t at = 0;
        for (int32_t i = 0; i < count && i < kLinkSlots; ++i)
            at += static_cast<size_t>(std::snprintf(members + at, sizeof members - at, i ? ", %d" : "%d", slots[i]));
        char why[96];
        // The send result does not say why it failed, so the cause is worked out again from the
        // size.
        if (size > static_cast<uint32_t>(kMaxSessionData))
            std::snprintf(why, sizeof why, "larger than the %d bytes a message carries", kMaxSessionData);
        else
            std::snprintf(why, sizeof why, "the link took no more (outgoing list or blocks used up, or none connected)");
        engine_report_error("online session: a reliable message of %u bytes to member %s could not be sent: %s; "
                            "the connection is closed",
                            size, members, why);
    }
    // Runs on every loss, while the report above is made once.
    close();
}

bool PeerSessionConnection::send_kind(const uint8_t* data, uint32_t size, const int32_t* slots, int32_t count,
                                      int32_t delivery) {
    const bool sent = send_message(kSessionKindData, data, size, slots, count, delivery, 0);
    // Only the two reliable deliveries end the connection; an unreliable message that is not sent
    // is simply reported as false.
    if (!sent && (delivery == kDeliverInOrder || delivery == kDeliverOnArrival)) lose_reliable(size, slots, count);
    return sent;
}

bool PeerSessionConnection::send_to_listeners(const uint8_t* data, uint32_t size, const int32_t* slots, int32_t count,
                                              int32_t delivery) {
    const bool sent = send_message(kSessionKindListeners, data, size, slots, count, delivery, 1);
    if (!sent && (delivery == kDeliverInOrder || delivery == kDeliverOnArrival)) lose_reliable(size, slots, count);
    return sent;
}

bool PeerSessionConnection::send_to_callback(const uint8_t* data, uint32_t size, const int32_t* slots, int32_t count,
                                             int32_t delivery, uint8_t channel) {
    // A failure here goes back to the caller and leaves the connection open, whatever the
    // delivery. Channels above 1 are brought down to 1.
    return send_message(kSessionKindCallback, data, size, slots, count, delivery, channel > 1 ? 1 : channel);
}

void PeerSessionConnection::send(const uint8_t* data, uint32_t size, const uint8_t* recipients, int32_t count,
                                 bool reliable) {
    int32_t slots[kLinkSlots];
    int32_t n = 0;
    // Widens the byte-sized slots to the type the link takes; recipients past kLinkSlots are left
    // out.
    for (int32_t i = 0; i < count && n < kLinkSlots; ++i) slots[n++] = recipients[i];
    send_kind(data, size, slots, n, reliable ? kDeliverInOrder : kDeliverUnreliable);
}

void PeerSessionConnection::send_to_listeners(const uint8_t* data, uint32_t size, const uint8_t* recipients,
                                              int32_t count, bool reliable) {
    int32_t slots[kLinkSlots];
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < kLinkSlots; ++i) slots[n++] = recipients[i];
    send_to_listeners(data, size, slots, n, reliable ? kDeliverInOrder : kDeliverUnreliable);
}

void PeerSessionConnection::act_on(const InboundMessage& message, int32_t kind) {
    // Both callers have checked that the message holds at least the 4-byte kind, so the size below
    // cannot go negative.
    const uint8_t* body = message.payload + 4;
    const uint32_t size = static_cast<uint32_t>(message.length - 4);
    const int32_t from = message.sender_slot;
    if (kind == kSessionKindAnnounce) {
        // Only a client takes announcements, only from the host in slot 0, and only at the exact
        // size, so a member cannot announce another.
        if (from != 0 || role_ != 1 || message.length != kAnnouncementSize) return;
        MemberAnnouncement a;
        std::memcpy(&a, body, sizeof(a));
        // An unknown slot number, the own slot or one already in use is passed over, so a repeated
        // announcement does not overwrite a member or queue a second join.
        if (a.slot >= kLinkSlots || a.slot == local_slot_ || is_connected(a.slot)) return;
        LinkPeer& p = peers_[a.slot];
        p = LinkPeer{};
        p.address = carrier_->announced_address(a.address, a.identity);
        p.session_slot = a.slot;
        Member& m = members_[a.slot];
        std::memcpy(m.payload, a.payload, sizeof(m.payload));
        m.payload_size = sizeof(m.payload);
        m.extra_byte = a.extra_byte;
        m.extra_count = a.extra_count;
        std::memcpy(m.name, a.name, sizeof(m.name));
        m.name[sizeof(m.name) - 1] = '\0';
        connected_ |= 1u << a.slot;
        queue_event(0, a.slot, 0);
    } else if (kind == kSessionKindDeparture) {
        if (from != 0 || role_ != 1 || message.length != kDepartureSize) return;
        const uint8_t slot = body[0];
        // The slot number is checked before use. Whether it is connected or already leaving is
        // left to disconnect.
        if (slot < kLinkSlots && slot != local_slot_) disconnect(slot, false, MemberDeparture::kLeft);
    } else if (kind == kSessionKindListeners) {
        // Before the session layer attaches, listener messages from connected members are held, up
        // to a fixed number and size each; what does not fit is not kept.
        if (attached_) {
            deliver_to_listeners(body, size, from);
        } else if (is_connected(from) && from != local_slot_ && held_count_ < kHeldListenerMessages &&
                   size <= kHeldListenerBytes) {
            HeldMessage& held = held_[held_count_++];
            held.sender = from;
            held.size = size;
            std::memcpy(held.bytes, body, size);
        }
    } else if (kind == kSessionKindCallback) {
        if (message_cb_ && from != kNoLinkSlot) message_cb_(from, body, size, message_user_);
    }
}

void PeerSessionConnection::deliver_to_listeners(const uint8_t* body, uint32_t size, int32_t from) {
    SessionListener* copy[kMaxSessionListeners];
    int32_t n = 0;
    {
        // Copied under the lock and called without it, as in dispatch_events, so a listener may
        // change the list while it is being told.
        host::ScopedLock hold(list_lock_);
        n = listener_count_;
        std::memcpy(copy, listeners_, sizeof(SessionListener*) * static_cast<size_t>(n));
    }
    for (int32_t i = 0; i < n; ++i) copy[i]->on_message(body, size, from);
}

void PeerSessionConnection::on_attached() {
    if (attached_ || role_ == 0) return;
    // Set before the held messages go out, so a message acted on meanwhile goes straight to the
    // listeners and not into the list being read.
    attached_ = true;
    for (int32_t i = 0; i < held_count_; ++i)
        if (is_connected(held_[i].sender))
            deliver_to_listeners(held_[i].bytes, held_[i].size, held_[i].sender);
    held_count_ = 0;
}

void PeerSessionConnection::reset_held() {
    // Run at each start and at shut_down, so a new session begins unattached and without messages
    // from the one before.
    held_count_ = 0;
    attached_ = false;
}

// Returns one data message a call and false when the queue is empty. Announcements, departures and
// other kinds met on the way are acted on here, so a client learns of other members only while
// someone keeps calling this.
bool PeerSessionConnection::receive(uint8_t* buffer, uint32_t capacity, uint32_t* out_size, int32_t* out_sender) {
    InboundMessage* message = nullptr;
    bool removed = false;
    while (link_.dequeue(&message, 0, &removed)) {
        bool done = false;
        if (message->length >= 4) {
            int32_t kind = 0;
            std::memcpy(&kind, message->payload, 4);
            if (kind == kSessionKindData) {
                const uint32_t size = static_cast<uint32_t>(message->length - 4);
                // A message larger than the buffer is cut: 100 bytes into room for 64 gives 64
                // with out_size 64, and the rest is gone with the message.
                const uint32_t n = size < capacity ? size : capacity;
                std::memcpy(buffer, message->payload + 4, n);
                if (out_size) *out_size = n;
                if (out_sender) *out_sender = message->sender_slot;
                done = true;
            } else {
                act_on(*message, kind);
            }
        }
        // Released only after its bytes were copied or acted on, since the payload belongs to the
        // message.
        if (removed) link_.release_inbound(message);
        if (done) return true;
    }
    return false;
}
