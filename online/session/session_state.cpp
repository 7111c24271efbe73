#include "online/session/session_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/thread/thread.h"
#include "online/session/matchmaking.h"
#include "online/session/session_description.h"
#include "online/session/transport_set.h"
#include "script/binding/engine_services.h"
#include "script/binding/heap.h"

namespace {

int64_t now_microseconds() { return host::perf_counter() / (host::kPerfFrequency / 1000000); }

// How a guest's host went, as its connection saw it.
void write_host_departure(char* out, size_t size, MemberDeparture why, float peer_timeout) {
    if (why == MemberDeparture::kSilent)
        std::snprintf(out, size, "went silent (nothing heard for the peer time-out of %.0f s)",
                      static_cast<double>(peer_timeout));
    else if (why == MemberDeparture::kFailed)
        std::snprintf(out, size, "could not be reached");
    else if (why == MemberDeparture::kRemoved)
        std::snprintf(out, size, "is out of reach (this member's connection closed)");
    else
        std::snprintf(out, size, "left");
}

}  // namespace

int32_t PeerSlotList::find(const BoundedList<WatchedId, 8>& list, const uint8_t* id) {
    for (int32_t i = 0; i < list.count; ++i)
        if (member_ids_equal(list.items[static_cast<size_t>(i)].bytes, id)) return i;
    return -1;
}

WatchedId* PeerSlotList::append(BoundedList<WatchedId, 8>& list, const uint8_t* id, uint8_t flag) {
    WatchedId w;
    std::memcpy(w.bytes, id, sizeof w.bytes);
    w.flag = flag;
    return list.append(w);
}

NetSessionState::NetSessionState(void* engine_context, void* data_handle, void* stream_handle, void* value_handle,
                                 SessionServices* services, void* engine_value, const SessionDescription* description)
    : channel_capacity_(std::clamp(description->member_capacity(), 1, 8)),
      channel_pool_("session channels", sizeof(PeerChannel), static_cast<uint32_t>(channel_capacity_)),
      name_pool_("session names", sizeof(PeerNameRecord), 8),
      engine_context_(engine_context),
      services_(services),
      data_handle_(data_handle),
      value_handle_(value_handle),
      description_(description),
      engine_value_(engine_value),
      hub_(engine_context, description->member_capacity(), true),
      host_index_(hub_.host_member_index()) {
    session_blob_.reserve(kBlobReserve);
    stream_ = std::make_unique<StreamConsumer>(stream_handle, description);
    hub_.set_view(names_, stream_.get());
    const int32_t per_member = std::max(description->entries_per_member(), 0);
    mirror_ = std::make_unique<EntryMirror>(description, channel_capacity_ * per_member);
    mirror_->open_source(data_handle, value_handle);
    mirror_->mark_ready();
}

NetSessionState::~NetSessionState() {
    if (attached()) leave_slot();
    for (EntryOperation* op : operations_) {
        op->cancel();
        delete op;
    }
    operations_.clear();
    release_channels();
    release_names();
    mirror_->reset();
    stream_->relay().set_connection(nullptr);
    stream_->reset();
}

SessionConnection* NetSessionState::connection() const {
    return slot_id_ == -1 || !services_ ? nullptr : services_->connection(slot_id_);
}

PeerChannel* NetSessionState::take_channel(PeerChannel::Identity identity, int32_t member_index,
                                           int32_t registration_index) {
    void* block = channel_pool_.take();
    if (!block) return nullptr;
    auto* c = new (block) PeerChannel(identity, slot_id_, member_index, registration_index);
    hub_.register_channel(c);
    return c;
}

void NetSessionState::give_back(PeerChannel*& c) {
    if (!c) return;
    hub_.unregister_channel(c);
    c->~PeerChannel();
    channel_pool_.give_back(c);
    c = nullptr;
}

void NetSessionState::release_channels() {
    for (PeerChannel*& c : channels_) give_back(c);
    give_back(pending_channel_);
}

void NetSessionState::release_name(int32_t index) {
    PeerNameRecord*& r = names_[index];
    if (!r) return;
    name_release(r->name);
    name_pool_.give_back(r);
    r = nullptr;
}

void NetSessionState::release_names() {
    for (int32_t i = 0; i < 8; ++i) release_name(i);
}

bool NetSessionState::set_member_name(int32_t index, const char* text, NameHandle* name) {
    if (index < 0 || index > 7) return false;
    release_name(index);
    auto* r = static_cast<PeerNameRecord*>(name_pool_.take());
    if (!r) return false;
    r->name = text ? StringPool::instance().intern(text)
                   : name_add_ref(name ? name : StringPool::instance().empty());
    r->member_index = index;
    r->is_local = index == local_index_;
    names_[index] = r;
    return r->is_local;
}

void NetSessionState::close_connection() {
    if (SessionConnection* c = connection()) c->close();
    release_channels();
}

bool NetSessionState::is_full() const {
    SessionConnection* c = connection();
    return c && c->connection_state() == 2;
}

void NetSessionState::handle_event(int32_t slot_id, const uint8_t* start_data, uint32_t start_size) {
    TransportRecord* record = services_->find(slot_id);
    if (attached()) leave_slot();
    if (SessionConnection* c = connection()) c->close();
    release_channels();
    stream_->reset();
    session_ended_ = false;
    host_gone_ = false;

    SessionConnection* conn = record ? record->connection() : nullptr;
    hub_.set_connection(conn);
    stream_->attach(conn);
    if (conn && conn->member_count() > 1) mirror_->on_session_members(slot_id);
    slot_id_ = slot_id;
    join_elapsed_ = 0.0;
    welcome_began_ = -1.0;
    welcome_best_ = 0;
    if (!conn) {
        join_timer_ = join_timeout_;
        joining_ = true;  // no connection: the first update leaves again
        return;
    }
    conn->add_listener(this);
    conn->set_name_counter(&SessionHub::count_names);
    conn->on_attached();

    if (conn->host_member_index() == conn->local_member_index()) {
        session_blob_.assign(start_data, start_data + start_size);
        start_slot();
    } else {
        joining_ = true;
        const int32_t host = conn->host_member_index();
        if (hub_.instrumented()) hub_.reset_statistics();
        pending_channel_ = take_channel(PeerChannel::Identity::kJoining, host, 0);
        conn->set_member_active(host, true);
        host_heard_ = conn->heard_from(host);
    }
    join_timer_ = join_timeout_;
}

void NetSessionState::start_slot() {
    SessionConnection* conn = connection();
    if (!conn) return;
    if (hub_.instrumented()) hub_.reset_statistics();
    // The hub numbers members as the connection does, so the welcomes never give a member the
    // host's own index.
    host_index_ = conn->host_member_index();
    local_index_ = host_index_;
    hub_.set_host_member_index(host_index_);
    hub_.start(local_index_);
    overdue_ = 0;
    reopen_ = false;
    refilling_ = false;
    session_size_ = conn->member_count();
    const int32_t host = conn->host_member_index();
    const SessionMemberInfo* own = conn->member_info(host);
    set_member_name(local_index_, own ? own->name : nullptr, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
        if (i == host) continue;
        if (const SessionMemberInfo* info = conn->member_info(i)) welcome_member(*conn, i, *info);
    }
}

void NetSessionState::welcome_member(SessionConnection& conn, int32_t i, const SessionMemberInfo& info) {
    // The names first: a copy that cannot be had (std::bad_alloc) leaves the member's channel free.
    uint32_t n = 0;
    uint8_t* names = hub_.names().serialize(&n);
    PeerChannel* c = take_channel(PeerChannel::Identity::kRemote, i, i);
    if (!c) {
        engine_heap().free(names);
        return;
    }
    channels_[i] = c;
    auto* welcome = new SessionWelcome();
    welcome->member_index = i;
    welcome->host_index = host_index_;
    welcome->session_blob = session_blob_;
    welcome->names.assign(names, names + n);
    engine_heap().free(names);
    SharedRef<SessionWelcome> hold(welcome);
    hub_.append_outgoing(i, welcome);
    hub_.expect_join(i);
    welcome_sent_[i] = host_time_;
    welcome_bytes_[i] = static_cast<uint32_t>(12 + session_blob_.size() + n);
    hub_.flush(now_microseconds());
    conn.set_member_active(i, true);
    set_member_name(i, info.name, nullptr);
    for (PeerNameRecord* r : names_) {
        if (!r) continue;
        SharedRef<PeerNameEvent> event(new PeerNameEvent(r->member_index, r->name));
        hub_.post(event.get());
    }
}

void NetSessionState::on_member_joined(int32_t member_index) {
    if (joining_ || slot_id_ == -1 || local_index_ < 0 || local_index_ != host_index_ || member_index < 0 ||
        member_index > 7 || member_index == local_index_ || channels_[member_index])
        return;
    SessionConnection* conn = connection();
    if (const SessionMemberInfo* info = conn ? conn->member_info(member_index) : nullptr)
        welcome_member(*conn, member_index, *info);
}

void NetSessionState::refill(SessionConnection& conn) {
    bool others = false;
    for (int32_t i = 0; i < 8; ++i) others = others || (i != local_index_ && names_[i]);
    // Alone, the host takes joins again as the session it hosts anew (reopen_slot), or no more.
    if (!others || conn.member_count() >= session_size_) {
        refilling_ = false;
        conn.set_open(false, false, true);
        return;
    }
    // A guest that comes (admitted, its welcome on its way) restarts the wait once its join is
    // over. No guest for as long as a joiner waits for its session to fill: the session runs on
    // with the members it has, as host and guests then agree, and takes no more joins.
    if (hub_.any_join_expected()) refill_since_ = host_time_;
    if (host_time_ - refill_since_ > refill_bound()) {
        refilling_ = false;
        conn.set_open(false, false, true);
        const int32_t free = session_size_ - conn.member_count();
        engine_report("online session: no guest came to the %d free place%s within %.0f s (%d join time-outs of "
                      "%.0f s): the session runs on with %d of its %d members and takes no more joins",
                      free, free == 1 ? "" : "s", refill_bound(), kJoinWaitTimeouts,
                      static_cast<double>(join_timeout_), conn.member_count(), session_size_);
        return;
    }
    // A joiner is admitted a frame at a time, as the hosting admitted the first; one that never
    // answers holds no place, and the session closes to the others once it is full again.
    conn.set_open(true, true, false);
    if (PendingJoinRequest* r = conn.next_pending_request()) {
        conn.admit_request(r);
        refill_since_ = host_time_;
    }
}

double NetSessionState::refill_bound() const { return static_cast<double>(kJoinWaitTimeouts) * join_timeout_; }

// The guest whose host went says so once, with why; it leaves at once (whatever it still owes the
// host cannot be delivered) with the others' names and entries, and its member and matchmaking end
// with the host-left result.
void NetSessionState::leave_without_host() {
    SessionConnection* conn = connection();
    char how[96];
    write_host_departure(how, sizeof how, host_departure_, conn ? conn->peer_timeout() : 0.0f);
    engine_report_error("online session: the host (member %d, %s) %s: the session is over; the member leaves it",
                        host_index_, host_name_, how);
    session_failure_ = NetResult{kNetHostLeft, 0};
    failure_waiting_ = true;
    leave_slot(false);
}

bool NetSessionState::receive(double dt) {
    join_timer_ -= static_cast<float>(dt);
    join_elapsed_ += dt;
    SessionConnection* conn = connection();
    if (!conn) return false;
    uint8_t buffer[kReceiveBuffer];
    uint32_t size = 0;
    int32_t sender = -1;
    // A full channel would drop what it is handed: the rest waits in the link for the next frame.
    while ((!pending_channel_ || pending_channel_->count() < PeerChannel::kCapacity) &&
           conn->receive(buffer, sizeof buffer, &size, &sender)) {
        SessionMessage* m = SessionMessage::create(buffer, std::min(size, kReceiveBuffer));
        if (pending_channel_)
            pending_channel_->push(m);
        else
            SessionMessage::destroy(m);
    }
    // The time-out is judged once the hub has taken the frame's messages in (track_join): what
    // restarts it is welcome progress, not any message.
    return true;
}

NetSessionState::JoinEnd NetSessionState::track_join(SessionConnection& conn) {
    const int32_t host = conn.host_member_index();
    // The connection dropped the host (silent past the peer time-out, or gone): no welcome can
    // come any more.
    if (!conn.member_info(host)) return JoinEnd::kHostGone;
    const uint32_t got = hub_.welcome_received();
    if (got > welcome_best_) {
        if (welcome_best_ == 0) welcome_began_ = join_elapsed_;
        welcome_best_ = got;
        join_timer_ = join_timeout_;
    } else if (welcome_best_ == 0) {
        // Before its welcome the host waits for the session's other members: that it is heard
        // (its keep-alives, its announcements) is the join's progress then.
        const uint32_t heard = conn.heard_from(host);
        if (heard != host_heard_) {
            host_heard_ = heard;
            join_timer_ = join_timeout_;
        }
    }
    if (join_timer_ < 0.f) return welcome_best_ ? JoinEnd::kStalled : JoinEnd::kSilent;
    if (welcome_best_ == 0) {
        if (join_elapsed_ > static_cast<double>(kJoinWaitTimeouts) * join_timeout_) return JoinEnd::kUnfilled;
    } else {
        const double since = join_elapsed_ - welcome_began_;
        if (since > join_timeout_ && welcome_best_ < kMinWelcomePace * (since - join_timeout_)) return JoinEnd::kSlow;
    }
    return JoinEnd::kNone;
}

// The join gives up: said on standard error with why, told to the host while it is still a
// member (which reports it), and to this engine's script through the member's result; the member
// leaves.
void NetSessionState::give_up_join(JoinEnd why) {
    SessionConnection* conn = connection();
    if (conn) {
        const uint32_t received = welcome_best_, total = hub_.welcome_total();
        const int32_t host = conn->host_member_index();
        const double timeout = static_cast<double>(join_timeout_);
        char in[96] = "";
        if (total != 0) std::snprintf(in, sizeof in, ", %u of the welcome's %u bytes in", received, total);
        switch (why) {
            case JoinEnd::kHostGone: {
                char how[96];
                write_host_departure(how, sizeof how, conn->departure_of(host), conn->peer_timeout());
                engine_report_error("online session: the join gave up: the host %s before its welcome had come%s; the "
                                    "member leaves the session",
                                    how, in);
                break;
            }
            case JoinEnd::kStalled:
                engine_report_error("online session: the join gave up after %.0f s without welcome progress from the "
                                    "host%s; the member leaves the session",
                                    timeout, in);
                break;
            case JoinEnd::kSlow: {
                const double since = join_elapsed_ - welcome_began_;
                engine_report_error("online session: the join gave up: the host's welcome came at %.0f bytes a second "
                                    "(%u of its %u bytes in %.0f s), slower than the %.0f a second a join waits for "
                                    "after its first %.0f s; the member leaves the session",
                                    since > 0 ? received / since : 0.0, received, total, since, kMinWelcomePace, timeout);
                break;
            }
            case JoinEnd::kUnfilled:
                engine_report_error("online session: the join gave up after %.0f s waiting for the host's session to "
                                    "fill; the member leaves the session",
                                    join_elapsed_);
                break;
            default:
                engine_report_error("online session: the join gave up after %.0f s without a message from the host, "
                                    "before its welcome began; the member leaves the session",
                                    timeout);
                break;
        }
        // A host the connection no longer has cannot be told (the notice would only fail).
        if (why != JoinEnd::kHostGone && conn->member_info(host)) hub_.send_join_given_up(host, received, total);
        session_failure_ = NetResult{why == JoinEnd::kHostGone ? kNetHostLeft : kNetWelcomeTimedOut,
                                     static_cast<int32_t>(received)};
        failure_waiting_ = true;
    }
    leave_slot();
}

bool NetSessionState::complete_join() {
    std::deque<HubEvent*>* q = hub_.queue(SessionWelcome::queue());
    if (!q || q->empty()) return false;
    auto* welcome = static_cast<SessionWelcome*>(q->front());
    q->pop_front();
    hub_.start(welcome->member_index);
    hub_.set_host_member_index(welcome->host_index);
    host_index_ = welcome->host_index;
    session_blob_ = welcome->session_blob;
    hub_.adopt_names(welcome->names.data(), static_cast<uint32_t>(welcome->names.size()));
    session_ended_ = false;
    welcome->release();  // the queue's reference
    SessionConnection* conn = connection();
    if (!conn) return false;
    local_index_ = hub_.local_member_index();
    const int32_t host = conn->host_member_index();
    if (host >= 0 && host < 8 && !channels_[host]) {
        channels_[host] = pending_channel_;
        pending_channel_ = nullptr;
    }
    // The host counts the member as joining until it hears the welcome arrived.
    hub_.send_join_complete(host);
    return true;
}

void NetSessionState::pump(SessionConnection& conn) {
    uint8_t buffer[kReceiveBuffer];
    uint32_t size = 0;
    int32_t sender = -1;
    // A full channel would drop what it is handed: the rest waits in the link for the next frame.
    const auto room = [&] {
        for (const PeerChannel* c : channels_)
            if (c && c->count() >= PeerChannel::kCapacity) return false;
        return true;
    };
    while (room() && conn.receive(buffer, sizeof buffer, &size, &sender)) {
        PeerChannel* c = channel(sender);
        if (!c) continue;
        c->push(SessionMessage::create(buffer, std::min(size, kReceiveBuffer)));
    }
}

void NetSessionState::leave_slot(bool send_names) {
    // Names the script added since the last frame's exchange go out before the hub forgets
    // them: the connection's leave settles what it was given before it tells the others.
    if (send_names && slot_id_ != -1 && !joining_ && connection()) hub_.exchange_names();
    release_channels();
    hub_.reset();
    session_ended_ = false;
    joining_ = false;
    refilling_ = false;
    host_gone_ = false;
    if (slot_id_ != -1) {
        SessionConnection* conn = connection();
        if (conn) {
            conn->detach_prepare();
            conn->detach_finish();
            conn->remove_listener(this);
        } else {
            // The connection is gone with its record: nothing may be told of the leave.
            stream_->relay().set_connection(nullptr);
        }
        mirror_->reset();
        stream_->reset();
        services_->release(slot_id_);
        slot_id_ = -1;
    }
    hub_.set_connection(nullptr);
    release_names();
}

// A member that leaves loses its name on every member that knew it: the host holds a channel
// for it, another guest only its name (a guest hears the others through the host alone).
void NetSessionState::on_member_removed(int32_t member_index) {
    if (joining_ || member_index < 0 || member_index > 7 || member_index == local_index_) return;
    // Without its host a guest hears nobody and reaches nobody: the session is over for it, and the
    // next update leaves it (not here, inside the connection's own step).
    if (local_index_ >= 0 && local_index_ != host_index_ && member_index == host_index_ && !host_gone_) {
        host_gone_ = true;
        SessionConnection* c = connection();
        host_departure_ = c ? c->departure_of(member_index) : MemberDeparture::kUnknown;
        const PeerNameRecord* r = names_[member_index];
        std::snprintf(host_name_, sizeof host_name_, "%s", r && r->name ? r->name->c_str() : "");
    }
    // What the member sent before it left (the leave comes after its last messages were
    // acknowledged) is taken in first, before its going is said and its channel goes: its word
    // that its welcome came (so a member that met and left is not said to have failed its join),
    // and the names among it, which stay known.
    if (channels_[member_index]) {
        if (SessionConnection* c = connection()) pump(*c);
        hub_.advance(0.f, hub_.frame_time());
    }
    if (local_index_ >= 0 && local_index_ == host_index_ && names_[member_index]) report_departure(member_index);
    release_name(member_index);
    if (!channels_[member_index]) return;
    const int32_t reg = channels_[member_index]->registration_index();
    if (reg >= 0 && reg < 8) release_name(reg);
    give_back(channels_[member_index]);
}

// A member's welcome is answered within twice the join time-out (the time a joiner waits for the
// host without progress) and the time its bytes take at the pace a join waits for: a member that
// says nothing of it by then (a stranger that only keeps its link alive) holds no place.
double NetSessionState::welcome_bound(int32_t member_index) const {
    return 2.0 * static_cast<double>(join_timeout_) + welcome_bytes_[member_index] / kMinWelcomePace;
}

void NetSessionState::drop_overdue_joins(SessionConnection& conn) {
    for (int32_t m = 0; m < 8; ++m) {
        if (m == local_index_ || !hub_.join_expected(m) || ((overdue_ >> m) & 1u)) continue;
        if (host_time_ - welcome_sent_[m] <= welcome_bound(m)) continue;
        overdue_ |= static_cast<uint8_t>(1u << m);
        conn.remove_member(m);
    }
}

void NetSessionState::reopen_slot() {
    reopen_ = false;
    refilling_ = false;
    if (slot_id_ == -1) return;
    SessionConnection* conn = connection();
    release_channels();
    hub_.reset();
    if (conn) {
        conn->remove_listener(this);
        conn->detach_keep();
    }
    mirror_->reset();
    stream_->reset();
    hub_.set_connection(nullptr);
    release_names();
    session_ended_ = false;
    reopened_slot_ = slot_id_;
    slot_id_ = -1;
}

// On the host: a member whose join had not completed (its welcome on its way, or given up) is
// said to have failed its join, with why; a member that met and goes while the session still
// waits for another member's join (its welcome on its way, or a place a failed join gave back) is
// said to have gone, with why; any member whose going leaves the host alone is said to have gone,
// with why, and the host that it takes no more joins (a script that waits for joins then knows to
// host again). Either of the first two gives its place back. One line for the one departure.
void NetSessionState::report_departure(int32_t member_index) {
    bool others = false;
    for (int32_t i = 0; i < 8; ++i) others = others || (i != local_index_ && i != member_index && names_[i]);
    uint32_t received = 0, total = 0;
    const bool gave_up = hub_.take_given_up_figures(member_index, &received, &total);
    const bool welcoming = hub_.join_expected(member_index);
    hub_.forget_join(member_index);
    // The session has not met all its members yet: a member going now leaves it short of them.
    const bool forming = hub_.any_join_expected() || refilling_;
    if (others && !gave_up && !welcoming && !forming) return;
    SessionConnection* conn = connection();
    const MemberDeparture why = conn ? conn->departure_of(member_index) : MemberDeparture::kUnknown;
    const char* name = names_[member_index]->name ? names_[member_index]->name->c_str() : "";
    char how[160];
    const bool overdue = (overdue_ >> member_index) & 1u;
    overdue_ &= static_cast<uint8_t>(~(1u << member_index));
    if (gave_up)
        std::snprintf(how, sizeof how, "gave up its join, %u of the welcome's %u bytes in: the join failed", received,
                      total);
    else if (overdue)
        std::snprintf(how, sizeof how, "did not say its welcome came within %.0f s of its sending: the join failed",
                      welcome_bound(member_index));
    else if (why == MemberDeparture::kSilent)
        std::snprintf(how, sizeof how, "went silent%s (nothing heard for the peer time-out of %.0f s)%s",
                      welcoming ? " while its welcome was on its way" : "",
                      static_cast<double>(conn ? conn->peer_timeout() : 0.f), welcoming ? ": the join failed" : "");
    else if (why == MemberDeparture::kFailed)
        std::snprintf(how, sizeof how, "could not be reached%s", welcoming ? " while its welcome was on its way: the join failed" : "");
    else if (why == MemberDeparture::kRemoved)
        std::snprintf(how, sizeof how, "was taken out of the session%s", welcoming ? " before its join completed" : "");
    else
        std::snprintf(how, sizeof how, "left%s", welcoming ? " before its welcome had come: the join failed" : "");
    // A join that failed gives its place back, whatever other member joined: a host it leaves
    // alone takes joins again as a new session, one with other members into that place. So does
    // a member that goes before the others' joins completed.
    const bool failed_join = gave_up || welcoming;
    const bool short_of_members = others && !failed_join;
    if (!others && failed_join) reopen_ = true;
    if (others && (failed_join || short_of_members)) {
        if (!refilling_) refill_since_ = host_time_;
        refilling_ = true;
    }
    const char* alone = failed_join        ? "; its place is free again and the session takes joins again"
                        : short_of_members ? " while the session waited for its other members' joins; its place is "
                                             "free again and the session takes joins again"
                                           : "; the host is alone in its session, which takes no more joins";
    if (failed_join)
        engine_report_error("online session: member %d (%s) %s%s", member_index, name, how, alone);
    else
        engine_report("online session: member %d (%s) %s%s", member_index, name, how, alone);
}

void NetSessionState::set_roster(const RosterEntry* entries, int32_t count) {
    roster_.clear();
    for (int32_t i = 0; i < count; ++i) roster_.append(entries[i]);
    roster_dirty_ = true;
}

void NetSessionState::set_watched(const WatchedId* ids, int32_t count) {
    watched_.clear();
    for (int32_t i = 0; i < count; ++i) watched_.append(ids[i]);
    roster_dirty_ = true;
}

bool NetSessionState::add_operation(EntryOperation* op) { return operations_.append(op) != nullptr; }

void NetSessionState::rebuild_mirror_lists() {
    std::vector<StreamEntry> a, b;
    stream_->copy_entries(a);
    stream_->copy_remote_entries(b);
    for (size_t i = a.size(); i-- > 0;) {
        const StreamEntry& e = a[i];
        bool in_roster = false;
        for (const RosterEntry& r : roster_) in_roster = in_roster || member_ids_equal(e.key, r.id.bytes);
        bool published = false;
        for (const StreamEntry& p : published_) published = published || member_ids_equal(e.key, p.key);
        // The member was removed from the session: its connection closes and the state leaves
        // it (a state left attached to a closed connection would show a session nobody is in).
        if (in_roster && published && (e.flags & 6) == 4) {
            close_connection();
            leave_slot(false);
            return;
        }
    }
    for (size_t i = b.size(); i-- > 0;)
        if (PeerSlotList::find(watched_, b[i].key) == -1) b.erase(b.begin() + static_cast<ptrdiff_t>(i));
    mirror_->set_primary(a);
    mirror_->set_secondary(b);
}

void NetSessionState::update(double dt, int64_t& frame_time) {
    const float step = static_cast<float>(dt);
    host_time_ += dt;
    if (host_gone_) leave_without_host();
    if (hub_.instrumented()) {
        hub_.begin_frame(frame_time);
        if (!session_ended_) {
            hub_.sample(frame_time);
            hub_.flush(frame_time);
            if (hub_.end_counter() != 0) {
                session_ended_ = true;
                close_connection();
            }
        }
    }
    if (TransportRecord* record = services_->find(slot_id_); record && record->session_ended) {
        session_failure_ = record->result;
        failure_waiting_ = true;
        leave_slot();
    }
    if (TransportRecord* record = services_->find(slot_id_)) {
        if (joining_) {
            if (receive(dt)) {
                hub_.advance(step, frame_time);
                if (complete_join()) {
                    joining_ = false;
                } else if (SessionConnection* conn = connection()) {
                    if (const JoinEnd end = track_join(*conn); end != JoinEnd::kNone) give_up_join(end);
                }
            } else {
                give_up_join(JoinEnd::kNoConnection);
            }
        } else if (SessionConnection* conn = record->connection()) {
            if (is_full())
                while (PendingJoinRequest* r = conn->next_pending_request()) conn->dispose_request(r, kRefusedFull);
            pump(*conn);
            while (std::deque<HubEvent*>* q = hub_.queue(PeerNameEvent::queue())) {
                if (q->empty()) break;
                auto* e = static_cast<PeerNameEvent*>(q->front());
                q->pop_front();
                // The host names every member as the session starts; one that has left since
                // (its departure can be heard before its name is taken in) keeps no name.
                if (e->member_index == local_index_ || conn->member_info(e->member_index))
                    set_member_name(e->member_index, nullptr, e->name);
                e->release();
            }
            // A member whose welcome was on its way and that gave its join up leaves at once.
            for (int32_t m = -1; hub_.take_given_up(&m);) conn->remove_member(m);
            if (local_index_ >= 0 && local_index_ == host_index_) drop_overdue_joins(*conn);
            hub_.exchange_names();
            if (refilling_ && !reopen_) refill(*conn);
            if (reopen_) reopen_slot();
        }
    }
    stream_->clear_changed();
    if (stream_->active()) {
        stream_->process_incoming();
        stream_->update(step);
    }
    if (stream_->changed() || roster_dirty_) {
        roster_dirty_ = false;
        rebuild_mirror_lists();
    }
    if (mirror_->wants_first_flush()) {
        mirror_->run_first_flush();
        if (mirror_->wants_second_flush()) mirror_->run_second_flush();
    }
    mirror_->advance_source(step);
    mirror_->advance(step);
    for (int32_t i = operations_.count; i-- > 0;) {
        EntryOperation* op = operations_.items[static_cast<size_t>(i)];
        op->advance(step);
        const int32_t st = op->state();
        if (st < 2 || st > 4) continue;
        delete op;
        std::copy(operations_.begin() + i + 1, operations_.end(), operations_.begin() + i);
        --operations_.count;
    }
}
