#include "online/session/session_hub.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "online/net/peer_session_connection.h"
#include "online/session/session_connection.h"
#include "online/session/session_state.h"
#include "script/binding/engine_services.h"
#include "script/binding/heap.h"

namespace {

int32_t g_name_event_value = 0;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The name table's replication stream over one message: ranged values (at most 16 bits here) as
// two little-endian bytes, byte blocks as they are.
class MessageStream final : public NetReplicationStream {
public:
    explicit MessageStream(std::vector<uint8_t>& out) : out_(out) {}
    void write_ranged(uint32_t value, uint32_t, uint32_t) override { put_u16(out_, value); }
    void write_bytes(const void* bytes, uint32_t count) override {
        const auto* b = static_cast<const uint8_t*>(bytes);
        out_.insert(out_.end(), b, b + count);
    }

private:
    std::vector<uint8_t>& out_;
};

}  // namespace

PeerNameEvent::PeerNameEvent(int32_t index, NameHandle* n) : member_index(index), name(n) { name_add_ref(name); }
PeerNameEvent::~PeerNameEvent() { name_release(name); }

namespace {
// Interned when the module starts and kept for the run: a name a session's first event made would
// outlive the run unaccounted.
NameHandle* const g_member_names_queue = StringPool::instance().intern("session member names");
NameHandle* const g_welcomes_queue = StringPool::instance().intern("session welcomes");
}  // namespace

NameHandle* PeerNameEvent::queue() { return g_member_names_queue; }
int32_t PeerNameEvent::shared_value() { return g_name_event_value; }
void PeerNameEvent::set_shared_value(int32_t v) { g_name_event_value = v; }

NameHandle* SessionWelcome::queue() { return g_welcomes_queue; }

SessionMessage* SessionMessage::create(const uint8_t* data, uint32_t size) {
    // A message whose blocks cannot be had is not made (std::bad_alloc).
    void* block = engine_heap().allocate(sizeof(SessionMessage), 16);
    if (!block) throw std::bad_alloc();
    uint8_t* bytes = size ? static_cast<uint8_t*>(engine_heap().allocate(size, 16)) : nullptr;
    if (size && !bytes) {
        engine_heap().free(block);
        throw std::bad_alloc();
    }
    auto* m = new (block) SessionMessage();
    m->flag = 0;
    m->bytes = bytes;
    if (size) std::memcpy(m->bytes, data, size);
    m->reader = Reader{m->bytes, size, 0, 256};
    return m;
}

void SessionMessage::destroy(SessionMessage* m) {
    if (!m) return;
    if (m->bytes) engine_heap().free(m->bytes);
    m->~SessionMessage();
    engine_heap().free(m);
}

PeerChannel::PeerChannel(Identity identity, int32_t slot_id, int32_t member_index, int32_t registration_index)
    : identity_(identity), slot_id_(slot_id), member_index_(member_index), registration_index_(registration_index) {}

PeerChannel::~PeerChannel() {
    while (SessionMessage* m = pop()) SessionMessage::destroy(m);
}

bool PeerChannel::push(SessionMessage* m) {
    if (count_ >= capacity_) {
        SessionMessage::destroy(m);
        return false;
    }
    messages_[(head_ + count_) % kCapacity] = m;
    ++count_;
    return true;
}

SessionMessage* PeerChannel::pop() {
    if (count_ == 0) return nullptr;
    SessionMessage* m = messages_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return m;
}

SessionHub::SessionHub(void* engine_context, int32_t member_capacity, bool flag)
    // Before any meeting the table names from the first member's share, the host's: names added
    // early never hold the ids the other members name from.
    : names_(std::make_unique<NetStringTable>(0, kIdsPerMember)), member_capacity_(member_capacity) {
    (void)engine_context, (void)flag;
}

SessionHub::~SessionHub() { reset(); }

void SessionHub::clear_queues() {
    for (auto* q : {&name_queue_, &welcome_queue_}) {
        for (HubEvent* e : *q) e->release();
        q->clear();
    }
    for (auto& list : outgoing_) {
        for (SessionWelcome* w : list) w->release();
        list.clear();
    }
}

void SessionHub::clear_name_exchange() {
    announcements_.clear();
    in_flight_.clear();
    acknowledged_.clear();
}

void SessionHub::reset() {
    clear_queues();
    clear_name_exchange();
    early_names_.clear();
    refused_refs_ = joining_ = to_drop_ = gave_up_ = 0;
    for (PeerChannel*& c : channels_) c = nullptr;
    assembly_.clear();
    assembly_total_ = 0;
    local_index_ = -1;
    host_index_ = 0;
    end_counter_ = 0;
    // Emptied in place (a script may hold the table), back in the first member's share.
    names_->clear();
    names_->set_own_range(0, kIdsPerMember);
}

int32_t SessionHub::sample(int64_t time) {
    frame_time_ = time;
    return local_index_ >= 0 ? 1 : 0;
}

void SessionHub::start(int32_t local_index) {
    local_index_ = local_index;
    if (local_index >= 0 && local_index < 8)
        names_->set_own_range(static_cast<uint16_t>(local_index * kIdsPerMember), kIdsPerMember);
}

void SessionHub::adopt_names(const uint8_t* bytes, uint32_t size) {
    const int32_t m = local_index_ >= 0 && local_index_ < 8 ? local_index_ : 0;
    names_->adopt(bytes, size, static_cast<uint16_t>(m * kIdsPerMember), kIdsPerMember);
    clear_name_exchange();
}

uint8_t SessionHub::name_recipients(uint16_t id) const {
    if (!connection_ || local_index_ < 0 || local_index_ > 7) return 0;
    if (local_index_ != host_index_) return host_index_ >= 0 && host_index_ < 8 ? static_cast<uint8_t>(1u << host_index_) : 0;
    uint8_t members[8];
    const int32_t n = connection_->fill_recipients(members, 8, 0);
    const int32_t owner = id / kIdsPerMember;
    uint8_t mask = 0;
    for (int32_t i = 0; i < n && i < 8; ++i)
        if (members[i] < 8 && members[i] != local_index_ && members[i] != owner) mask |= static_cast<uint8_t>(1u << members[i]);
    return mask;
}

bool SessionHub::next_acknowledgement(uint16_t* out_id) {
    if (acknowledged_.empty()) return false;
    *out_id = acknowledged_.front();
    acknowledged_.pop_front();
    return true;
}

void SessionHub::exchange_names() {
    if (!connection_ || local_index_ < 0 || local_index_ > 7) return;
    // A member that left is no longer waited for.
    for (size_t i = in_flight_.size(); i-- > 0;) {
        NameInFlight& f = in_flight_[i];
        f.waiting &= name_recipients(f.id);
        if (f.waiting) continue;
        acknowledged_.push_back(f.id);
        in_flight_.erase(in_flight_.begin() + static_cast<ptrdiff_t>(i));
    }
    names_->request_rescan();
    names_->publish(*this);

    const auto in_flight = [&](uint16_t id) {
        for (const NameInFlight& f : in_flight_)
            if (f.id == id) return true;
        return false;
    };
    // What goes to each member now: new names of the own share, names to pass on, and names
    // whose acknowledgement is overdue.
    std::vector<uint16_t> to[8];
    const auto queue = [&](uint16_t id, uint8_t mask) {
        for (int32_t m = 0; m < 8; ++m)
            if (mask & (1u << m)) to[m].push_back(id);
    };
    const auto add_new = [&](uint16_t id) {
        if (in_flight(id) || names_->is_published(id)) return;
        NameHandle* name = names_->name_of(id);
        if (!name || name->length() == 0) return;
        const uint8_t mask = name_recipients(id);
        if (!mask) return;
        in_flight_.push_back(NameInFlight{id, mask});
        queue(id, mask);
    };
    const int32_t own_base = local_index_ * kIdsPerMember;
    for (int32_t id = own_base; id < own_base + kIdsPerMember && id < kNetStringIds; ++id)
        add_new(static_cast<uint16_t>(id));
    for (uint16_t id : announcements_) add_new(id);
    announcements_.clear();

    // Each name goes once: the reliable channel delivers it or the connection ends, and a joiner
    // keeps what comes before its welcome made it a member (take_message).
    std::vector<uint8_t> ref;
    MessageStream ref_stream(ref);
    for (int32_t m = 0; m < 8; ++m) {
        std::vector<uint8_t> msg{kNameRefs};
        for (size_t i = 0; i < to[m].size(); ++i) {
            NameHandle* name = names_->name_of(to[m][i]);
            // The table writes the id its map holds for the text, with the text while unpublished.
            ref.clear();
            names_->write_ref(ref_stream, name);
            // A message the connection refuses as too large would end the session: it goes before
            // the reference that would carry it past the limit.
            if (msg.size() + ref.size() > static_cast<size_t>(kMaxSessionData)) {
                send_to(m, msg.data(), static_cast<uint32_t>(msg.size()));
                msg.assign(1, kNameRefs);
            }
            msg.insert(msg.end(), ref.begin(), ref.end());
            if (msg.size() >= kNameRefBytes || i + 1 == to[m].size()) {
                send_to(m, msg.data(), static_cast<uint32_t>(msg.size()));
                msg.assign(1, kNameRefs);
            }
        }
    }
}

void SessionHub::take_name_refs(int32_t sender, const uint8_t* data, uint32_t size) {
    if (local_index_ < 0 || local_index_ > 7 || sender < 0 || sender > 7) return;
    const bool is_host = local_index_ == host_index_;
    std::vector<uint8_t> ack{kNameAcks};
    uint32_t at = 1;
    while (size - at >= 4) {
        const uint16_t id = get_u16(data + at);
        const uint16_t n = get_u16(data + at + 2);
        at += 4;
        if (n > size - at) {
            ++rejected_;
            break;
        }
        const char* text = reinterpret_cast<const char*>(data + at);
        at += n;
        if (n == 0) continue;  // the id alone: a name already known
        // The text is a name and its zero byte, the name at most the longest a reference carries:
        // one past that (a host passing it on would end the session) or without its zero byte is
        // refused on arrival, and so is one holding a zero byte before its end.
        const size_t length = strnlen(text, n);
        if (length != n - 1u || length > kNetStringMaxLength) {
            refuse_name_ref(sender, id, n, length);
            continue;
        }
        // A member names only from its own share; the host passes on any other member's.
        const bool allowed = id < kNetStringIds && !names_->is_own(id) &&
                             (is_host ? id / kIdsPerMember == sender : sender == host_index_);
        if (!allowed || length == 0) {
            ++rejected_;
            continue;
        }
        NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
        // The host keeps a name it must pass on unpublished until the others acknowledged it.
        const bool pass_on = is_host && name_recipients(id) != 0;
        if (names_->learn(id, name, !pass_on)) put_u16(ack, id);
        name_release(name);
    }
    if (ack.size() > 1) send_to(sender, ack.data(), static_cast<uint32_t>(ack.size()));
}

void SessionHub::refuse_name_ref(int32_t sender, uint16_t id, uint32_t field, size_t length) {
    ++rejected_;
    const uint8_t bit = static_cast<uint8_t>(1u << sender);
    if (refused_refs_ & bit) return;  // said once a member
    refused_refs_ |= bit;
    const PeerNameRecord* r = member_name(sender);
    if (length == field)
        engine_report_error("online session: member %d (%s) sent a name for id %u of %u bytes without its zero byte; "
                            "refused",
                            sender, r && r->name ? r->name->c_str() : "", id, field);
    else if (length > kNetStringMaxLength)
        engine_report_error("online session: member %d (%s) sent a name for id %u of %zu bytes, longer than the %u a "
                            "name may be; refused",
                            sender, r && r->name ? r->name->c_str() : "", id, length, kNetStringMaxLength);
    else
        engine_report_error("online session: member %d (%s) sent a name for id %u holding a zero byte at byte %zu of "
                            "%u; refused",
                            sender, r && r->name ? r->name->c_str() : "", id, length + 1, field);
}

void SessionHub::take_name_acks(int32_t sender, const uint8_t* data, uint32_t size) {
    if (sender < 0 || sender > 7) return;
    for (uint32_t at = 1; size - at >= 2; at += 2) {
        const uint16_t id = get_u16(data + at);
        for (size_t i = 0; i < in_flight_.size(); ++i) {
            NameInFlight& f = in_flight_[i];
            if (f.id != id) continue;
            f.waiting &= static_cast<uint8_t>(~(1u << sender));
            if (!f.waiting) {
                acknowledged_.push_back(id);
                in_flight_.erase(in_flight_.begin() + static_cast<ptrdiff_t>(i));
            }
            break;
        }
    }
}

void SessionHub::register_channel(PeerChannel* c) {
    const int32_t i = c->registration_index();
    if (i >= 0 && i < 8) channels_[i] = c;
}

void SessionHub::unregister_channel(PeerChannel* c) {
    for (PeerChannel*& slot : channels_)
        if (slot == c) slot = nullptr;
}

PeerChannel* SessionHub::channel(int32_t i) const { return i >= 0 && i < 8 ? channels_[i] : nullptr; }

void SessionHub::append_outgoing(int32_t member_index, SessionWelcome* welcome) {
    if (member_index < 0 || member_index > 7) return;
    welcome->add_ref();
    outgoing_[member_index].push_back(welcome);
}

void SessionHub::send_to(int32_t member_index, const uint8_t* data, uint32_t size) {
    if (!connection_) return;
    const uint8_t recipient = static_cast<uint8_t>(member_index);
    connection_->send(data, size, &recipient, 1, true);
}

void SessionHub::flush(int64_t time) {
    frame_time_ = time;
    for (int32_t m = 0; m < 8; ++m) {
        for (SessionWelcome* w : outgoing_[m]) {
            // member index, host index, blob size, blob, name bytes; in fragments of the total
            // size, the offset and at most kFragmentBytes.
            std::vector<uint8_t> body;
            put_u32(body, static_cast<uint32_t>(w->member_index));
            put_u32(body, static_cast<uint32_t>(w->host_index));
            put_u32(body, static_cast<uint32_t>(w->session_blob.size()));
            body.insert(body.end(), w->session_blob.begin(), w->session_blob.end());
            body.insert(body.end(), w->names.begin(), w->names.end());
            const uint32_t total = static_cast<uint32_t>(body.size());
            for (uint32_t at = 0; at < total || at == 0; at += kFragmentBytes) {
                const uint32_t n = std::min(kFragmentBytes, total - at);
                std::vector<uint8_t> msg{kWelcomeFragment};
                put_u32(msg, total);
                put_u32(msg, at);
                msg.insert(msg.end(), body.begin() + at, body.begin() + at + n);
                send_to(m, msg.data(), static_cast<uint32_t>(msg.size()));
                if (total == 0) break;
            }
            w->release();
        }
        outgoing_[m].clear();
    }
}

void SessionHub::send_join_given_up(int32_t host_index, uint32_t received, uint32_t total) {
    if (host_index < 0 || host_index > 7) return;
    std::vector<uint8_t> msg{kJoinGivenUp};
    put_u32(msg, received);
    put_u32(msg, total);
    send_to(host_index, msg.data(), static_cast<uint32_t>(msg.size()));
}

void SessionHub::send_join_complete(int32_t host_index) {
    if (host_index < 0 || host_index > 7) return;
    const uint8_t msg = kJoinComplete;
    send_to(host_index, &msg, 1);
}

int32_t SessionHub::count_names(const uint8_t* data, uint32_t size) {
    if (size < 1 || data[0] != kNameRefs) return 0;
    int32_t n = 0;
    for (uint32_t at = 1; size - at >= 4;) {
        const uint32_t text = get_u16(data + at + 2);
        at += 4;
        if (text > size - at) break;
        at += text;
        ++n;
    }
    return n;
}

bool SessionHub::take_given_up(int32_t* out_member) {
    for (int32_t m = 0; m < 8; ++m) {
        if (!((to_drop_ >> m) & 1u)) continue;
        to_drop_ &= static_cast<uint8_t>(~(1u << m));
        *out_member = m;
        return true;
    }
    return false;
}

bool SessionHub::take_given_up_figures(int32_t m, uint32_t* received, uint32_t* total) {
    if (m < 0 || m > 7 || !((gave_up_ >> m) & 1u)) return false;
    gave_up_ &= static_cast<uint8_t>(~(1u << m));
    *received = given_up_[m].received;
    *total = given_up_[m].total;
    return true;
}

void SessionHub::post(PeerNameEvent* event) {
    event->add_ref();
    name_queue_.push_back(event);
    if (!connection_) return;
    const uint32_t n = std::min<uint32_t>(event->name->length(), kNameBytes);
    std::vector<uint8_t> msg{kNameEvent};
    put_u32(msg, static_cast<uint32_t>(event->member_index));
    msg.push_back(static_cast<uint8_t>(n));
    msg.insert(msg.end(), event->name->c_str(), event->name->c_str() + n);
    uint8_t recipients[32];
    const int32_t count = connection_->fill_recipients(recipients, 32, 0);
    if (count > 0) connection_->send(msg.data(), static_cast<uint32_t>(msg.size()), recipients, std::min(count, 32), true);
}

void SessionHub::take_message(PeerChannel& channel, const uint8_t* data, uint32_t size) {
    if (size < 1) return;
    // Every member names things in the name table; the host passes the names on. A joiner holds
    // the names that come with its welcome, and any before it, until the welcome made it a
    // member: nobody sends them again.
    if ((data[0] == kNameRefs || data[0] == kNameAcks) && local_index_ < 0) {
        if (early_names_.size() >= static_cast<size_t>(PeerChannel::kCapacity)) return ++rejected_, void();
        early_names_.push_back(EarlyNames{channel.member_index(), std::vector<uint8_t>(data, data + size)});
        return;
    }
    if (data[0] == kNameRefs) return take_name_refs(channel.member_index(), data, size);
    if (data[0] == kNameAcks) return take_name_acks(channel.member_index(), data, size);
    // On the host, from a member whose welcome is on its way: its join is complete, or it gave
    // the join up (it is dropped, and its going is said with how far it got). From any other
    // member they mean nothing and are refused.
    if (data[0] == kJoinComplete || data[0] == kJoinGivenUp) {
        const int32_t m = channel.member_index();
        const bool from_joiner = local_index_ >= 0 && local_index_ == host_index_ && join_expected(m);
        if (!from_joiner || (data[0] == kJoinGivenUp && size < 9)) return ++rejected_, void();
        // A join given up stays expected until the member is dropped: it never met the host.
        if (data[0] == kJoinComplete) return forget_join(m);
        given_up_[m] = GivenUp{get_u32(data + 1), get_u32(data + 5)};
        gave_up_ |= static_cast<uint8_t>(1u << m);
        to_drop_ |= static_cast<uint8_t>(1u << m);
        return;
    }
    // Otherwise only the host speaks for the session: data on a member's own channel to the host.
    if (channel.identity() != PeerChannel::Identity::kJoining) return;
    if (data[0] == kNameEvent) {
        if (size < 6) return ++rejected_, void();
        const int32_t index = static_cast<int32_t>(get_u32(data + 1));
        const uint32_t n = data[5];
        if (index < 0 || index > 7 || size < 6 + n) return ++rejected_, void();
        NameHandle* name = StringPool::instance().intern(reinterpret_cast<const char*>(data + 6), n);
        auto* e = new PeerNameEvent(index, name);
        name_release(name);
        e->add_ref();
        name_queue_.push_back(e);
        return;
    }
    if (data[0] != kWelcomeFragment) return;
    if (size < 9) return ++rejected_, void();
    const uint32_t total = get_u32(data + 1);
    const uint32_t at = get_u32(data + 5);
    const uint32_t n = size - 9;
    // Fragments come in order on the reliable channel; anything else starts over.
    if (total < 12 || total > kWelcomeLimit || at != assembly_.size() || (at > 0 && total != assembly_total_) ||
        n > total - at) {
        assembly_.clear();
        assembly_total_ = 0;
        return ++rejected_, void();
    }
    assembly_total_ = total;
    assembly_.insert(assembly_.end(), data + 9, data + 9 + n);
    if (assembly_.size() < total) return;
    const uint8_t* b = assembly_.data();
    const int32_t member = static_cast<int32_t>(get_u32(b));
    const int32_t host = static_cast<int32_t>(get_u32(b + 4));
    const uint32_t blob = get_u32(b + 8);
    const bool sound = member >= 0 && member <= 7 && host >= 0 && host <= 7 && member != host && blob <= total - 12;
    if (sound) {
        auto* w = new SessionWelcome();
        w->member_index = member;
        w->host_index = host;
        w->session_blob.assign(b + 12, b + 12 + blob);
        w->names.assign(b + 12 + blob, b + total);
        w->add_ref();
        welcome_queue_.push_back(w);
    } else {
        ++rejected_;
    }
    assembly_.clear();
    assembly_total_ = 0;
}

void SessionHub::take_in(PeerChannel& channel) {
    while (SessionMessage* m = channel.pop()) {
        take_message(channel, m->reader.data, m->reader.size);
        SessionMessage::destroy(m);
    }
}

void SessionHub::advance(float dt, int64_t time) {
    (void)dt;
    frame_time_ = time;
    if (local_index_ >= 0 && !early_names_.empty()) {
        std::vector<EarlyNames> held;
        held.swap(early_names_);
        for (const EarlyNames& e : held) {
            if (e.bytes[0] == kNameRefs) take_name_refs(e.sender, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
            else take_name_acks(e.sender, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
        }
    }
    for (PeerChannel* c : channels_)
        if (c) take_in(*c);
}

std::deque<HubEvent*>* SessionHub::queue(NameHandle* name) {
    std::deque<HubEvent*>* q = name == PeerNameEvent::queue()    ? &name_queue_
                               : name == SessionWelcome::queue() ? &welcome_queue_
                                                                 : nullptr;
    if (q) advance(0.f, frame_time_);
    return q;
}
