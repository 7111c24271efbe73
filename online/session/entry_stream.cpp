/*
 * Keeps the local member's entries in step with the connectivity watcher and mirrors the other
 * members' entries over the session connection. On the way out, update turns watcher events into
 * changes of entries_ and posts each change through the relay. On the way in, the relay only
 * queues peer messages and member events, and process_incoming later applies them to remote_. Both
 * directions raise changed_ for the owner to read and clear. attach connects the relay and starts
 * the watcher, and reset undoes both.
 */
#include "online/session/entry_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "online/session/session_description.h"

// The record goes out as raw memory, so kind 2 must be stored as the bytes 02 00 00 00 on both
// ends.
static_assert(std::endian::native == std::endian::little, "stream records are copied in wire order");

StreamRecord StreamRecord::defaults() {
    StreamRecord r;
    // All 112 bytes are sent, so clearing them first keeps stale stack memory off the wire. The
    // zeroed kind equals kMemberJoined, which on_message ignores, so a message too short to carry
    // a kind has no effect.
    std::memset(&r, 0, sizeof r);
    r.address = PeerEndpoint::none();
    return r;
}

void write_stream_message(const StreamRecord& record, uint8_t (&out)[kStreamMessageBytes]) {
    out[0] = kStreamMessageType;
    std::memcpy(out + 1, &record, sizeof record);
}

bool read_stream_message(const uint8_t* data, size_t size, StreamRecord* out) {
    if (size < 1 || data[0] != kStreamMessageType) return false;
    *out = StreamRecord::defaults();
    // A 41-byte message supplies 40 record bytes, up to and including the padding after present;
    // address, flags and value keep their defaults.
    std::memcpy(static_cast<void*>(out), data + 1, std::min(size - 1, sizeof(StreamRecord)));
    return true;
}

StreamRelay::StreamRelay(size_t reserve) { incoming_.reserve(reserve); }

// Without a connection the record is dropped, not kept for later; attach makes up for it by
// dispatching the stored entries again.
void StreamRelay::post(const StreamRecord& record) {
    if (!connection_) return;
    uint8_t message[kStreamMessageBytes];
    write_stream_message(record, message);
    uint8_t recipients[32];
    const int32_t n = connection_->fill_recipients(recipients, 32, 0);
    // The count is capped at the buffer's 32 places before it is used as the number of recipients.
    if (n > 0) connection_->send_to_listeners(message, kStreamMessageBytes, recipients, std::min(n, 32), true);
}

void StreamRelay::on_message(const uint8_t* data, uint32_t size, int32_t sender) {
    if (sender < 0 || sender > 7) return;
    StreamRecord r;
    if (!read_stream_message(data, size, &r)) return;
    if (r.kind == StreamRecord::kEntry) {
        r.value = sender;
    } else if (r.kind != StreamRecord::kAttach) {
        return;  // joins and leaves come from the connection's member events only
    }
    incoming_.push_back(r);
}

// Member events share the queue with peer messages, so they are applied in order of arrival: an
// entry received before its sender left is added first and then removed with the rest.
void StreamRelay::queue_member(int32_t kind, int32_t member_index) {
    if (member_index < 0 || member_index > 7) return;
    StreamRecord r = StreamRecord::defaults();
    r.kind = kind;
    r.value = member_index;
    incoming_.push_back(r);
}

void StreamRelay::on_member_left(int32_t member_index) { queue_member(StreamRecord::kMemberLeft, member_index); }
void StreamRelay::on_member_joined(int32_t member_index) { queue_member(StreamRecord::kMemberJoined, member_index); }

bool StreamRelay::take(StreamRecord* out) {
    if (incoming_.empty()) return false;
    *out = incoming_.front();
    incoming_.erase(incoming_.begin());
    return true;
}

StreamConsumer::StreamConsumer(void* stream_handle, const SessionDescription* description)
    : description_(description), watcher_(ConnectivityWatcher::create()) {
    (void)stream_handle;
    const int32_t per_member = std::max(description->entries_per_member(), 0);
    const int32_t members = std::clamp(description->member_capacity(), 1, 8);
    // This is a hard limit per member, while the reserves below only preallocate. With 4 entries
    // per member and 8 members it is 4, with room for 28 remote entries and 64 queued records.
    entry_room_ = static_cast<size_t>(per_member);
    entries_.reserve(entry_room_);
    remote_.reserve(static_cast<size_t>((members - 1) * per_member));
    relay_ = std::make_unique<StreamRelay>(static_cast<size_t>(per_member * members * 2));
}

StreamConsumer::~StreamConsumer() {
    // The connection holds a plain pointer to the relay, which is destroyed right after this body,
    // so it has to be unregistered here.
    if (relay_->connection()) relay_->connection()->remove_listener(relay_.get());
}

void StreamConsumer::reset() {
    if (!active_) return;
    active_ = false;
    member_index_ = -1;
    // connection() reads the relay's pointer, so the listener must be removed before that pointer
    // is cleared.
    if (connection()) connection()->remove_listener(relay_.get());
    relay_->set_connection(nullptr);
    relay_->clear();
    watcher_->stop();
    watcher_->reset();
    entries_.clear();
    remote_.clear();
}

void StreamConsumer::attach(SessionConnection* c) {
    member_index_ = -1;
    relay_->set_connection(c);
    if (c) c->add_listener(relay_.get());
    StreamRecord attach = StreamRecord::defaults();
    attach.kind = StreamRecord::kAttach;
    // The attach record makes each receiving member dispatch its entries again, which is how a
    // newcomer learns what was published before it came.
    relay_->post(attach);
    member_index_ = c ? c->local_member_index() : -1;
    for (StreamEntry& e : entries_) {
        e.member_index = member_index_;
        dispatch(e);
    }
    watcher_->start(PeerEndpoint::none(), true);
    watcher_->begin();
    watcher_->announce();
    active_ = true;
    // A zero step collects the events the watcher already has; clearing changed_ afterwards keeps
    // this first batch from being reported as a change.
    update(kInitialStep);
    changed_ = false;
}

void StreamConsumer::dispatch(const StreamEntry& e) {
    StreamRecord r = StreamRecord::defaults();
    r.kind = StreamRecord::kEntry;
    std::memcpy(r.key, e.key, sizeof r.key);
    r.present = e.present;
    r.address = e.address;
    r.flags = e.flags;
    r.value = e.member_index;
    relay_->post(r);
}

// Drains the watcher's events. An address already stored is updated or removed, and an unknown one
// may become a new entry.
void StreamConsumer::update(float dt) {
    watcher_->poll(dt);
    StreamEntry ev;
    ConnectivityFlags new_flags = 0;
    WatchedIdentity identity;
    while (watcher_->next_event(&ev.address, &new_flags, nullptr, &identity, nullptr)) {
        ev.member_index = member_index_;
        std::memcpy(ev.key, identity.bytes, sizeof ev.key);
        ev.present = identity.valid;
        ev.flags = new_flags;
        changed_ = true;
        bool found = false;
        for (size_t i = entries_.size(); i-- > 0;) {
            if (!entries_[i].address.matches(ev.address)) continue;
            found = true;
            // A published key never changes.
            std::memcpy(ev.key, entries_[i].key, sizeof ev.key);
            ev.present = entries_[i].present;
            // Bit 0 of the flags marks a live entry; once it is clear the entry is removed, and
            // the record dispatched below tells the peers to do the same.
            if (!(ev.flags & 1)) {
                entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
                if (connection()) connection()->retract_entry(ev.address);
            } else {
                // The stored entry is what a member who attaches or joins later hears: it keeps
                // the entry's current flags, not the ones it was first published with.
                entries_[i].flags = ev.flags;
            }
            dispatch(ev);
            break;
        }
        if (found) continue;
        // Freezing or a full list stops new entries only; updates and removals of stored ones
        // still pass through the loop above.
        if (!frozen_ && (ev.flags & 1) && entries_.size() < entry_room_) {
            entries_.push_back(ev);
            if (connection()) connection()->publish_entry(&ev, false);
            dispatch(ev);
        }
    }
}

// A remote entry is identified by member index and address together, so two members may publish
// the same address without touching each other's entry.
void StreamConsumer::apply_entry(const StreamRecord& r) {
    for (size_t i = remote_.size(); i-- > 0;) {
        StreamEntry& e = remote_[i];
        if (e.member_index != r.value || !e.address.matches(r.address)) continue;
        if (r.flags & 1) {
            e.flags = r.flags;
        } else {
            // Copied because the erase invalidates the reference, and the key is still needed to
            // end the watch that was started with it.
            const StreamEntry gone = e;
            remote_.erase(remote_.begin() + static_cast<ptrdiff_t>(i));
            if (connection()) connection()->unwatch_entry(gone.key);
        }
        return;
    }
    if (!(r.flags & 1)) return;
    // A member keeps at most its share of remote entries.
    const auto owned = std::count_if(remote_.begin(), remote_.end(),
                                     [&](const StreamEntry& e) { return e.member_index == r.value; });
    // With room for 2, a third address from the same member is ignored while its first two can
    // still change.
    if (static_cast<size_t>(owned) >= entry_room_) return;
    StreamEntry e;
    e.address = r.address;
    e.member_index = r.value;
    std::memcpy(e.key, r.key, sizeof e.key);
    e.present = r.present;
    e.flags = r.flags;
    remote_.push_back(e);
    if (connection()) connection()->watch_entry(e.key);
}

void StreamConsumer::process_incoming() {
    StreamRecord r;
    while (relay_->take(&r)) {
        changed_ = true;
        switch (r.kind) {
            case StreamRecord::kMemberJoined:
                // The entries go to all recipients, not just the newcomer; those who know them
                // already only refresh the flags.
                for (const StreamEntry& e : entries_) dispatch(e);
                break;
            case StreamRecord::kMemberLeft:
                // Walking backwards lets an erase shift only elements that were already checked.
                for (size_t i = remote_.size(); i-- > 0;) {
                    if (remote_[i].member_index != r.value) continue;
                    const StreamEntry gone = remote_[i];
                    remote_.erase(remote_.begin() + static_cast<ptrdiff_t>(i));
                    if (connection()) connection()->unwatch_entry(gone.key);
                }
                break;
            case StreamRecord::kEntry:
                apply_entry(r);
                break;
            case StreamRecord::kAttach:
                for (StreamEntry& e : entries_) {
                    e.member_index = member_index_;
                    dispatch(e);
                }
                break;
            default:
                break;
        }
    }
}
