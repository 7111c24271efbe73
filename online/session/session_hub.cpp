#include "online/session/session_hub.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "online/session/session_connection.h"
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

}  // namespace

PeerNameEvent::PeerNameEvent(int32_t index, NameHandle* n) : member_index(index), name(n) { name_add_ref(name); }
PeerNameEvent::~PeerNameEvent() { name_release(name); }

NameHandle* PeerNameEvent::queue() {
    static NameHandle* const name = StringPool::instance().intern("session member names");
    return name;
}
int32_t PeerNameEvent::shared_value() { return g_name_event_value; }
void PeerNameEvent::set_shared_value(int32_t v) { g_name_event_value = v; }

NameHandle* SessionWelcome::queue() {
    static NameHandle* const name = StringPool::instance().intern("session welcomes");
    return name;
}

SessionMessage* SessionMessage::create(const uint8_t* data, uint32_t size) {
    void* block = engine_heap().allocate(sizeof(SessionMessage), 16);
    auto* m = new (block) SessionMessage();
    m->flag = 0;
    m->bytes = size ? static_cast<uint8_t*>(engine_heap().allocate(size, 16)) : nullptr;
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
    : names_(std::make_unique<NetStringTable>()), member_capacity_(member_capacity) {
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

void SessionHub::reset() {
    clear_queues();
    for (PeerChannel*& c : channels_) c = nullptr;
    assembly_.clear();
    assembly_total_ = 0;
    local_index_ = -1;
    host_index_ = 0;
    end_counter_ = 0;
    names_ = std::make_unique<NetStringTable>();
}

int32_t SessionHub::sample(int64_t time) {
    frame_time_ = time;
    return local_index_ >= 0 ? 1 : 0;
}

void SessionHub::start(int32_t local_index) { local_index_ = local_index; }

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
    // Only the host speaks for the session: data on a member's own channel to the host.
    if (size < 1 || channel.identity() != PeerChannel::Identity::kJoining) return;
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
