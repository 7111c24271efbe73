#include "online/net/datagram_link.h"

#include <cmath>
#include <cstring>
#include <new>

#include "host/gamesdk/peer_sdk.h"
#include "host/net/sockets.h"
#include "online/net/socket_messenger.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/transport_mode.h"

namespace {

// Copies a payload exactly (no byte past either end is touched). The small ones, the common
// case, are two overlapping loads and stores of a fixed size each: a copy of a length known only
// at run time otherwise becomes a string-move instruction whose start-up costs more than the copy.
inline void copy_payload(uint8_t* out, const void* from, size_t n) {
    const auto* in = static_cast<const uint8_t*>(from);
    if (n >= 16 && n <= 32) {
        uint8_t head[16], tail[16];
        std::memcpy(head, in, 16);
        std::memcpy(tail, in + n - 16, 16);
        std::memcpy(out, head, 16);
        std::memcpy(out + n - 16, tail, 16);
    } else if (n >= 8 && n < 16) {
        uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + n - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + n - 8, &tail, 8);
    } else if (n < 8) {
        for (size_t i = 0; i < n; ++i) out[i] = in[i];
    } else {
        std::memcpy(out, in, n);
    }
}

// A queued block of acknowledgements alone (a flush's datagram never starts with one, a pong
// block is a control message).
bool holds_acks(const DatagramBuffer& b) {
    return b.size >= kAckBytes && (b.bytes[4] == kMsgAck0 || b.bytes[4] == kMsgAck1);
}

// Adds an acknowledgement to a block of acknowledgements alone (holds_acks) while one more still
// fits a datagram; false (and nothing written) when it does not.
inline bool append_ack(DatagramBuffer& b, uint8_t channel, uint16_t sequence) {
    if (b.size + kAckBytes > kMaxDatagramBytes) return false;
    write_ack(b.bytes + b.size, channel, sequence);
    b.size += kAckBytes;
    return true;
}

}  // namespace

DatagramBuffer* DatagramLink::front_ack_block(int32_t slot) const {
    if (!connected(slot) || queue_count_[slot] == 0 || !holds_acks(*queues_[slot][0])) return nullptr;
    return queues_[slot][0];
}

bool g_peer_timeout_changed = false;
float g_net_option_float = kDefaultPeerTimeout;
bool g_timeouts_suspended = false;
bool g_receive_paused = false;

OwnedLinkPools::OwnedLinkPools(uint32_t datagram_count, uint32_t message_count)
    : datagrams("link datagrams", sizeof(DatagramBuffer), datagram_count),
      messages("link messages", kLinkMessageBlockBytes, message_count) {}

namespace RttStats {

void mean_and_deviation(const LinkPeer& peer, double* out_mean, double* out_deviation) {
    double mean = 0.0, sum = 0.0, count = 0.0;
    for (int32_t i = 0; i < peer.rtt_count; ++i) {
        const double x = peer.rtt_ring[i];
        count += 1.0;
        const double old_mean = mean;
        mean += (x - mean) / count;
        sum += (x - mean) * (x - old_mean);
    }
    *out_mean = mean;
    *out_deviation = count > kMinRttSamples ? std::sqrt(sum / (count - 1.0)) : 0.0;
}

void estimate(const LinkPeer& peer, float factor, double* out_mean, double* out_deviation) {
    double recent_mean, recent_dev;
    mean_and_deviation(peer, &recent_mean, &recent_dev);
    const double overall_dev =
        peer.rtt_samples > kMinRttSamples ? std::sqrt(peer.rtt_sum_sq / (peer.rtt_samples - 1.0)) : 0.0;
    *out_mean = (recent_mean - peer.rtt_mean) * factor + peer.rtt_mean;
    *out_deviation = (recent_dev - overall_dev) * factor + overall_dev;
}

}  // namespace RttStats

// Acts on the messages of one datagram for one sender.
class DatagramLink::Reader final : public DatagramVisitor {
public:
    Reader(DatagramLink& link, int32_t slot, const NetAddress& sender) : link_(link), slot_(slot), sender_(sender) {}

    // The two calls of every data datagram are inlined into the read loop.
    [[gnu::always_inline]] void on_ack(uint8_t channel, uint16_t sequence) override {
        if (slot_ == kNoLinkSlot) return;
        acks_[ack_count_++] = {sequence, channel};
        if (ack_count_ == kBatch) finish();
        heard();
    }

    [[gnu::always_inline]] void on_sequenced(uint8_t type, uint16_t sequence, uint8_t channel,
                                             const uint8_t* payload, int32_t payload_length) override {
        if (slot_ == kNoLinkSlot) return;  // strangers' data is neither queued nor acknowledged
        LinkPeer& peer = link_.peers_[slot_];
        const uint16_t expected = peer.next_expected[channel];
        const uint32_t unwrapped = sequence < expected ? uint32_t{sequence} + 65536u : sequence;
        heard();
        if (unwrapped - expected >= 32768u) {
            finish();  // the queue takes its acknowledgements in the datagram's order
            link_.queue_ack(sequence, slot_, channel);
            return;
        }
        // The pool's last blocks are for messages the channel can deliver, which the inbound list
        // tells under its lock: one that needs them first lets the messages gathered before it
        // be listed (those refused give their blocks back), so a datagram whose resent awaited
        // message follows later ones still finds a block for it.
        bool from_reserve = false;
        InboundMessage* m = nullptr;
        if (link_.pools_.messages) {
            void* block = link_.pools_.messages->take_leaving(link_.deliverable_reserve());
            if (!block) {
                finish();
                block = link_.pools_.messages->take();
                from_reserve = true;
            }
            m = fill_inbound(block, type == kMsgOnArrival ? kDeliverOnArrival : kDeliverInOrder, channel, payload,
                             payload_length);
        }
        if (!m) return;
        m->sequence = sequence;
        take(m, true, from_reserve);
    }

    void on_unreliable(uint8_t channel, const uint8_t* payload, int32_t payload_length) override {
        if (slot_ == kNoLinkSlot) return;
        heard();
        InboundMessage* m = new_inbound(kDeliverUnreliable, channel, payload, payload_length);
        if (m) take(m, false);
    }

    void on_keep_alive() override {
        if (slot_ != kNoLinkSlot) heard();
    }

    void on_control(const uint8_t* message, int32_t length) override {
        InboundMessage* m = new_inbound(kDeliverUnreliable, 0, message, length);
        if (!m) return;
        m->control = 1;
        take(m, false);
    }

    // What the datagram's messages do to the lists, once it is read (or a batch is full): its
    // data messages enter the inbound list in their order under one hold of its lock, then the
    // acknowledgements owed for the sequenced ones are queued (or applied, for the local slot),
    // and the acknowledgements it carried are applied under one hold of the outgoing lock. The
    // two locks are held one after the other, never together.
    void finish() {
        bool queued[kBatch];
        bool duplicate[kBatch];
        if (received_count_ > 0) {
            host::ScopedLock hold(link_.inbound_lock_);
            // The gathered message that is the inbound list's last (-1 when none is): a datagram's
            // messages mostly number one channel's run, and the next of the run goes last as
            // append_in_order_locked would place it, decided here on what was kept beside it.
            int32_t run = -1;
            for (int32_t i = 0; i < received_count_; ++i) {
                const Received& r = received_[i];
                InboundMessage* const message = r.message;
                duplicate[i] = false;
                if (run >= 0 && r.sequenced && !r.from_reserve && r.channel == received_[run].channel &&
                    r.sequence == static_cast<uint16_t>(received_[run].sequence + 1) &&
                    link_.inbound_count_ < kInboundListLimit &&
                    static_cast<uint16_t>(received_[run].sequence - link_.peers_[slot_].next_expected[r.channel]) !=
                        0xFFFF) {
                    link_.push_inbound_back_locked(message);
                    queued[i] = true;
                    run = i;
                    continue;
                }
                queued[i] = link_.append_in_order_locked(message, r.from_reserve) ||
                            link_.enqueue_locked(message, &duplicate[i], r.from_reserve);
                // (A message given back is no longer listed: only its address is compared.)
                run = queued[i] && r.sequenced && link_.inbound_count_ > 0 &&
                              link_.inbound_[link_.inbound_count_ - 1] == message
                          ? i
                          : -1;
            }
        }
        // A refused message's block is back in the pool and a duplicate's too: what the
        // acknowledgement needs was kept beside it. Acknowledgements of new messages go on
        // straight into the queue's front block while it takes them, as queue_ack puts them.
        DatagramBuffer* acks_block = nullptr;
        for (int32_t i = 0; i < received_count_; ++i) {
            const Received& r = received_[i];
            if (!queued[i] || !r.sequenced) continue;
            if (slot_ == link_.local_slot_) {
                link_.ack(slot_, r.sequence, r.channel);
            } else if (duplicate[i] || !acks_block || !append_ack(*acks_block, r.channel, r.sequence)) {
                link_.queue_ack(r.sequence, slot_, r.channel, duplicate[i]);
                acks_block = link_.front_ack_block(slot_);
            }
        }
        received_count_ = 0;
        if (ack_count_ > 0) {
            host::ScopedLock hold(link_.outgoing_lock_);
            // Each acknowledgement reads its message's block, scattered over the pool: the blocks
            // the index names are asked for before the first is read.
            for (int32_t i = 0; i < ack_count_; ++i)
                __builtin_prefetch(link_.by_number_[number_index(slot_, acks_[i].channel, acks_[i].sequence)], 1);
            for (int32_t i = 0; i < ack_count_; ++i) link_.ack_locked(slot_, acks_[i].sequence, acks_[i].channel);
            ack_count_ = 0;
        }
    }

    void on_ping(double sender_clock) override {
        if (slot_ == kNoLinkSlot) return;
        heard();
        uint8_t pong[sizeof(PongMsg)];
        write_pong(pong, sender_clock, static_cast<double>(link_.now_));
        finish();
        link_.push_queue(slot_, pong, sizeof pong, true);
    }

    void on_pong(double echoed_clock, double) override {
        if (slot_ == kNoLinkSlot) return;
        LinkPeer& peer = link_.peers_[slot_];
        if (echoed_clock != static_cast<double>(peer.last_ping_time)) return;
        heard();
        peer.previous_rtt = peer.latest_rtt;
        peer.latest_rtt = link_.now_ - peer.last_ping_time;
        const double x = peer.latest_rtt;
        peer.rtt_samples += 1.0;
        const double old_mean = peer.rtt_mean;
        peer.rtt_mean += (x - peer.rtt_mean) / peer.rtt_samples;
        peer.rtt_sum_sq += (x - peer.rtt_mean) * (x - old_mean);
        if (peer.rtt_count == kRttRingSize) {
            drop_oldest(peer);
            peer.rtt_countdown = 6;
        } else if (peer.rtt_count > 0 && --peer.rtt_countdown <= 0) {
            drop_oldest(peer);
            peer.rtt_countdown = 6;
        }
        peer.rtt_ring[peer.rtt_count++] = x;
    }

    // Whether a message of the datagram was heard from its sender.
    bool heard_any() const { return heard_; }

private:
    static void drop_oldest(LinkPeer& peer) {
        std::memmove(peer.rtt_ring, peer.rtt_ring + 1, sizeof(double) * static_cast<size_t>(peer.rtt_count - 1));
        --peer.rtt_count;
    }
    // The sender's silence ends once the datagram is read (see heard_any).
    void heard() { heard_ = true; }

    InboundMessage* new_inbound(int32_t kind, uint8_t channel, const uint8_t* bytes, int32_t length) {
        return fill_inbound(link_.pools_.messages ? link_.pools_.messages->take() : nullptr, kind, channel, bytes,
                            length);
    }
    InboundMessage* fill_inbound(void* block, int32_t kind, uint8_t channel, const uint8_t* bytes, int32_t length) {
        if (!block) return nullptr;
        auto* m = static_cast<InboundMessage*>(block);
        new (&m->sender) NetAddress(sender_);
        m->kind = kind;
        m->sender_slot = slot_;
        m->length = length;
        m->sequence = 0xFFFF;
        m->channel = channel;
        m->control = 0;
        m->delivered = 0;
        copy_payload(m->payload, bytes, static_cast<size_t>(length));
        return m;
    }

    // Messages gathered before they are applied together.
    static constexpr int32_t kBatch = 64;
    struct Ack {
        uint16_t sequence;
        uint8_t channel;
    };
    struct Received {
        InboundMessage* message;
        uint16_t sequence;
        uint8_t channel;
        bool sequenced;
        bool from_reserve;
    };
    void take(InboundMessage* m, bool sequenced, bool from_reserve = false) {
        received_[received_count_++] = {m, m->sequence, m->channel, sequenced, from_reserve};
        if (received_count_ == kBatch) finish();
    }

    DatagramLink& link_;
    int32_t slot_;
    const NetAddress& sender_;
    Ack acks_[kBatch];
    int32_t ack_count_ = 0;
    Received received_[kBatch];
    int32_t received_count_ = 0;
    bool heard_ = false;
};

DatagramLink::DatagramLink() : by_number_(new OutgoingMessage*[size_t{kLinkSlots} * 2 * kNumberIndexRoom]()) {
    contacts_.init(-1, 8, static_cast<int32_t>(sizeof(Contact)));
}

DatagramLink::~DatagramLink() {
    reset();
    contacts_.release();
}

bool DatagramLink::send_direct(uint64_t identity, const void* data, uint32_t length, int32_t send_kind,
                               uint8_t channel) {
    if (g_transport_mode != kTransportPeerPlatform || !host::peersdk::loaded() || !data) return false;
    // An identity whose low word is the map's empty key cannot be kept; its channel stays open.
    const int32_t key = static_cast<int32_t>(static_cast<uint32_t>(identity));
    if (channel == 0 && key != contacts_.fields.empty_key) {
        bool found = false;
        const int32_t i = contacts_.find_or_insert(&key, &found);
        if (!found) {
            Contact* c = reinterpret_cast<Contact*>(contacts_.slot(i));
            c->key = key;
            c->pad = 0;
            c->identity = identity;
            contact_stamp_ = g_frame_stamp;
        }
    }
    return host::peersdk::send_packet(identity, data, length, send_kind, channel);
}

void DatagramLink::close_contacts() {
    for (int32_t i = 0; i < contacts_.capacity(); ++i)
        if (contacts_.is_live(i))
            host::peersdk::close_channel(reinterpret_cast<const Contact*>(contacts_.slot(i))->identity, 0);
    contacts_.clear();
}

void DatagramLink::start(int32_t mode, uint64_t socket, uint32_t* connected, uint32_t* ignored, LinkPeer* peers,
                         LinkPools pools, NetSimulator* simulator, int32_t local_slot, int32_t host_slot) {
    mode_ = mode;
    socket_ = socket;
    connected_ = connected;
    ignored_ = ignored;
    peers_ = peers;
    pools_ = pools;
    const uint32_t eighth = pools_.messages ? pools_.messages->record_count() / 8 : 0;
    receive_reserve_ = eighth < kReceiveReserveBlocks ? eighth : kReceiveReserveBlocks;
    simulator_ = simulator;
    host_slot_ = host_slot;
    now_ = 0.0f;
    // Pending messages carry the sender's slot in their prebuilt header.
    host::ScopedLock hold(outgoing_lock_);
    clock_stamp_ = 0.0f;
    local_slot_ = local_slot;
    for (int32_t i = 0; i < outgoing_count_; ++i) outgoing_[i].message->wire[9] = wire_sender();
}

void DatagramLink::reset() {
    mode_ = kCarrierNone;
    socket_ = 0;
    {
        host::ScopedLock hold(outgoing_lock_);
        for (int32_t s = 0; s < kLinkSlots; ++s) {
            for (int32_t i = 0; i < queue_count_[s]; ++i) pools_.datagrams->give_back(queues_[s][i]);
            queue_count_[s] = 0;
        }
        for (int32_t i = 0; i < outgoing_count_; ++i) {
            unindex_all(*outgoing_[i].message);
            pools_.messages->give_back(outgoing_[i].message);
        }
        outgoing_count_ = 0;
        outgoing_ = outgoing_store_;
        sorted_until_ = 0;
        in_flight_count_ = 0;
        ++list_generation_;
        sequenced_in_list_ = unreliable_in_list_ = 0;
        min_sequenced_size_ = kMaxDatagramBytes + 1;
        pending_slots_ = 0;
    }
    host::ScopedLock hold(inbound_lock_);
    for (int32_t i = 0; i < inbound_count_; ++i) release_inbound(inbound_[i]);
    inbound_count_ = 0;
    inbound_ = inbound_store_;
}

void DatagramLink::slide_inbound_down() {
    std::memmove(inbound_store_, inbound_, sizeof(InboundMessage*) * static_cast<size_t>(inbound_count_));
    inbound_ = inbound_store_;
}

void DatagramLink::remove_inbound_at(int32_t i) {
    if (i < inbound_count_ - 1 - i) {
        if (i > 0) std::memmove(inbound_ + 1, inbound_, sizeof(InboundMessage*) * static_cast<size_t>(i));
        ++inbound_;
    } else {
        std::memmove(inbound_ + i, inbound_ + i + 1, sizeof(InboundMessage*) * static_cast<size_t>(inbound_count_ - i - 1));
    }
    if (--inbound_count_ == 0) inbound_ = inbound_store_;
}

void DatagramLink::release_outgoing(OutgoingMessage* message) { pools_.messages->give_back(message); }

void DatagramLink::add_in_flight(OutgoingMessage& m) {
    if (m.flight_index >= 0) return;
    m.flight_index = static_cast<int16_t>(in_flight_count_);
    in_flight_[in_flight_count_++] = &m;
}

void DatagramLink::remove_in_flight(OutgoingMessage& m) {
    const int32_t i = m.flight_index;
    if (i < 0) return;
    OutgoingMessage* last = in_flight_[--in_flight_count_];
    in_flight_[i] = last;
    last->flight_index = static_cast<int16_t>(i);
    m.flight_index = -1;
}

bool DatagramLink::send(int32_t kind, const void* data, uint32_t length, const int32_t* slots, int32_t slot_count,
                        uint8_t channel) {
    if (!data || !slots || slot_count < 1 || length > static_cast<uint32_t>(kMaxSequencedPayload) || channel > 1 ||
        static_cast<uint32_t>(kind) > 2 || !connected_ || !pools_.messages)
        return false;
    // A message for no connected slot takes no block (connected again under the lock below).
    uint32_t named = 0;
    for (int32_t i = 0; i < slot_count; ++i)
        if (static_cast<uint32_t>(slots[i]) < static_cast<uint32_t>(kLinkSlots)) named |= 1u << slots[i];
    if (!(named & *connected_)) return false;
    void* block = pools_.messages->take_leaving(receive_reserve_);
    if (!block) return false;
    auto* m = static_cast<OutgoingMessage*>(block);
    static constexpr uint8_t kWireTypes[3] = {kMsgUnreliable, kMsgInOrder, kMsgOnArrival};
    const uint8_t wire_type = kWireTypes[kind];
    const bool sequenced = kind != kDeliverUnreliable;
    m->resend_timer = 0.0f;
    m->age = 0.0f;
    m->kind = kind;
    m->wire_type = wire_type;
    m->length = static_cast<uint16_t>(length);
    m->resend_count = 0;
    m->sent_this_flush = m->sent_once = m->timed_out = m->completed = 0;
    m->flight_index = -1;
    m->channel = channel;
    std::memset(m->entry_of_slot, 0xFF, sizeof m->entry_of_slot);
    const MessageHeader head{kDatagramTag, wire_type,
                             static_cast<uint16_t>(kSequencedHeaderBytes + static_cast<int32_t>(length))};
    std::memcpy(m->wire, &head, sizeof head);
    std::memset(m->wire + sizeof head, 0, 2);  // the sequence number: per destination
    m->wire[10] = channel;
    copy_payload(m->wire + kSequencedHeaderBytes, data, length);
    // Numbered under the lock once the list has room, so a refused message never leaves a gap in
    // a peer's sequence that would stall in-order delivery.
    host::ScopedLock hold(outgoing_lock_);
    // The destinations are gathered in locals and stored once (the byte stores into the block
    // would otherwise make every field be read again).
    const uint32_t live = *connected_ & named;
    if (outgoing_count_ >= kOutgoingListRoom || live == 0) {
        // A full list; or every slot named left between the check above and the lock (a message
        // listed for none would never be written, acknowledged or given back).
        release_outgoing(m);
        return false;
    }
    m->wire[9] = wire_sender();
    m->queued_at = clock_stamp_;
    uint32_t destinations = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < slot_count; ++i) {
        const int32_t s = slots[i];
        if (static_cast<uint32_t>(s) >= static_cast<uint32_t>(kLinkSlots) || !((live >> s) & 1u) ||
            (destinations >> s) & 1u)
            continue;
        destinations |= 1u << s;
        m->entry_of_slot[s] = static_cast<uint8_t>(count);
        OutgoingDestination& d = m->entries[count++];
        d.slot = static_cast<uint8_t>(s);
        if (sequenced) {
            const uint16_t number = peers_[s].next_out[channel]++;
            d.sequence = number;
            by_number_[number_index(s, channel, number)] = m;
        } else {
            d.sequence = 0xFFFF;
        }
    }
    m->destinations = destinations;
    m->destination_count = static_cast<uint8_t>(count);
    // The class of a sequenced message: the top bit, then from bit 0 whether it was sent (not
    // yet), its kind, channel, destination count and first destination's slot.
    const uint32_t order_class = sequenced ? 0x80000000u | static_cast<uint32_t>(kind) << 1 |
                                                 static_cast<uint32_t>(channel) << 3 |
                                                 static_cast<uint32_t>(count) << 4 |
                                                 static_cast<uint32_t>(m->entries[0].slot) << 8
                                           : 0u;
    m->order_class = order_class;
    if (outgoing_ + outgoing_count_ == outgoing_store_ + kListStoreRoom) {
        std::memmove(outgoing_store_, outgoing_, sizeof(ListEntry) * static_cast<size_t>(outgoing_count_));
        outgoing_ = outgoing_store_;
    }
    outgoing_[outgoing_count_++] = ListEntry{m, order_class, m->entries[0].sequence, 0};
    ++appended_;
    pending_slots_ |= destinations;
    if (sequenced) {
        ++sequenced_in_list_;
        const int32_t size = kSequencedHeaderBytes + static_cast<int32_t>(length);
        if (size < min_sequenced_size_) min_sequenced_size_ = size;
    } else {
        ++unreliable_in_list_;
    }
    return true;
}

void DatagramLink::update(float dt) {
    if (mode_ == kCarrierNone) return;
    if (g_peer_timeout_changed || g_timeouts_suspended) {
        for (int32_t s = 0; s < kLinkSlots; ++s) peers_[s].silence = 0.0f;
        if (g_peer_timeout_changed) {
            keep_alive_timer_ = 0.0f;
            g_peer_timeout_changed = false;
        }
    }
    now_ += dt;
    tick_budget(dt);
    send_queued();

    uint8_t buffer[kMaxDatagramBytes];
    for (int32_t i = 0; i < kReceivesPerUpdate; ++i) {
        NetAddress from;
        int32_t got = 0;
        uint64_t code = 0;
        if (mode_ == kCarrierSocket) {
            code = host::udp_receive_from(socket_, buffer, kMaxDatagramBytes, &got, from.socket_address);
            if (code == host::kSocketNothingWaiting) break;
        } else {
            if (!platform_carrier) break;
            bool more = false;
            code = platform_carrier->next_incoming(&from, buffer, kMaxDatagramBytes, &got, &more);
            if (!more) break;
        }
        // An empty or oversized datagram is passed over and counted: one from a stranger must not
        // end the loop before the datagrams queued behind it (an oversized one still counts as the
        // sender's last receive error). Any other read error ends the loop.
        const bool oversized = mode_ == kCarrierSocket && code == host::kSocketMessageSize;
        if (code != 0 || got == 0) {
            const uint8_t slot = code != 0 ? peer_of(from) : kNoLinkSlot;
            if (slot != kNoLinkSlot) peers_[slot].last_receive_error = code;
            if (code != 0 && !oversized) break;
            ++skipped_datagrams_;
            continue;
        }
        receive(from, buffer, got);
    }
    second_clock_ += dt;
    if (simulator_) simulator_->update();
    if (g_transport_mode == kTransportPeerPlatform && contacts_.count() > 0 && contact_stamp_ < g_frame_stamp && host::peersdk::loaded())
        close_contacts();
}

namespace {

// Sequence numbers of one channel compared across their wrap from 65,535 to 0: the pending
// numbers of a channel span at most the outgoing list's 2,048, far inside half the range. A
// plain comparison would send the first numbers after the wrap ahead of the last ones before it,
// and a receiver waiting for those would fill its inbound list with the newer ones and stall.
inline bool sequence_before(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) < 0; }

// The order class's bit for a resend overdue by kResendOverdue.
constexpr uint32_t kOrderOverdue = 1u << 16;

// The sending order: overdue resends first, then never-sent messages; in order, on arrival,
// unreliable; for sequenced messages of one channel more destinations first, then the earlier
// sequence number at the first position naming the same slot; then the smaller resend timer, the
// smaller age, the lower address.
bool send_before(const OutgoingMessage* a, const OutgoingMessage* b) {
    const uint32_t overdue = (a->order_class ^ b->order_class) & kOrderOverdue;
    if (overdue) return (a->order_class & kOrderOverdue) != 0;
    if (a->sent_once != b->sent_once) return a->sent_once < b->sent_once;
    static constexpr int kRank[3] = {2, 0, 1};
    if (a->kind != b->kind) return kRank[a->kind] < kRank[b->kind];
    if (a->kind != kDeliverUnreliable && a->channel == b->channel) {
        if (a->destination_count != b->destination_count) return a->destination_count > b->destination_count;
        const int n = a->destination_count;
        for (int i = 0; i < n; ++i)
            if (a->entries[i].slot == b->entries[i].slot) {
                if (a->entries[i].sequence != b->entries[i].sequence)
                    return sequence_before(a->entries[i].sequence, b->entries[i].sequence);
                break;
            }
    }
    if (a->resend_timer != b->resend_timer) return a->resend_timer < b->resend_timer;
    if (!a->sent_once) {
        // Never sent (both): the later queued is the younger.
        if (a->queued_at != b->queued_at) return a->queued_at > b->queued_at;
    } else if (a->age != b->age) {
        return a->age < b->age;
    }
    return a < b;
}

// The common cases of the order, decided from what the list holds beside each message: two
// sequenced messages alike in everything but the number of their first destination, or differing
// in whether they were sent (the order's first rule); unreliable messages are never sent before,
// and come after the sequenced ones that were not. Only the rest reads the blocks.
template <typename Entry>
inline bool send_before_quick(const Entry& a, const Entry& b) {
    const uint32_t ca = a.order_class, cb = b.order_class;
    if (ca != 0 && cb != 0) {
        if ((ca ^ cb) & kOrderOverdue) return (ca & kOrderOverdue) != 0;
        if (ca == cb && a.first_sequence != b.first_sequence) return sequence_before(a.first_sequence, b.first_sequence);
        if ((ca ^ cb) & 1u) return (ca & 1u) < (cb & 1u);
    } else if (ca != 0) {
        return (ca & 1u) == 0;  // a sequenced one never sent goes before an unreliable one
    } else if (cb != 0) {
        return (cb & 1u) != 0;  // an unreliable one goes before a sent sequenced one
    }
    return send_before(a.message, b.message);
}

// Messages of up to 48 bytes are copied in whole 16-byte blocks, which may run up to 15 bytes
// past the message: the source stays inside the block's wire array, the destination inside the
// datagram's slack. Longer ones go through memcpy.
constexpr int32_t kCopySlack = 16;
inline void copy_message(uint8_t* out, const uint8_t* in, int32_t n) {
    static_assert(kSequencedHeaderBytes + kMaxSequencedPayload >= 48);
    if (n <= 48) {
        std::memcpy(out, in, 16);
        if (n > 16) std::memcpy(out + 16, in + 16, 16);
        if (n > 32) std::memcpy(out + 32, in + 32, 16);
    } else {
        std::memcpy(out, in, static_cast<size_t>(n));
    }
}

}  // namespace

void DatagramLink::tick_budget(float dt) {
    keep_alive_timer_ -= dt;
    {
        host::ScopedLock hold(outgoing_lock_);
        // A step of any length (2^32 s, an infinity) adds at most what the cap leaves, and one that
        // is no number adds nothing.
        const int32_t cap = static_cast<int32_t>(static_cast<float>(rate_) * kBurstWindow);
        const int64_t budget = int64_t{budget_} + saturating_cast<int32_t>(static_cast<float>(rate_) * dt);
        budget_ = static_cast<int32_t>(budget > cap ? cap : budget < INT32_MIN ? INT32_MIN : budget);
        clock_stamp_ = now_;
        // Only the messages already sent are aged: a message waiting for its first send has no
        // timer running, cannot time out or be stale, and its age stands in its queueing stamp.
        // The counts the flush runs need are kept up as messages enter and leave the list.
        OutgoingMessage* const* list = in_flight_;
        const int32_t count = in_flight_count_;
        int32_t stale = 0;
        int32_t rate = rate_;
        bool due = false;
        bool overdue = false;
        // Counters live in locals, and the one byte store into each message comes last: a byte
        // store may alias anything, so every field would be read again after it.
        for (int32_t i = 0; i < count; ++i) {
            // Blocks are scattered over the pool: ask for them early (the list's padding keeps
            // the look-ahead inside it; a prefetch of a stale entry is harmless).
            __builtin_prefetch(list[i + kPrefetchAhead], 1);
            OutgoingMessage& m = *list[i];
            const float age = m.age + dt;
            m.age = age;
            // The timer runs on past 0: below it, it tells how long the resend has been due.
            const float timer = m.resend_timer - dt;
            m.resend_timer = timer;
            if (timer < -kResendOverdue && !(m.order_class & kOrderOverdue)) {
                m.order_class |= kOrderOverdue;
                overdue = true;
            }
            if (timer < 0.0f && !m.timed_out) {
                m.timed_out = 1;
                if (m.resend_count == 0) {
                    const int32_t h = (rate - kMinSendRate) / 2;
                    rate -= h < 500 ? h : 500;
                    if (rate < kMinSendRate) rate = kMinSendRate;
                }
            }
            stale += age > kStaleAge;
            due |= timer <= 0.0f;
            m.sent_this_flush = 0;
        }
        rate_ = rate;
        resend_due_ = due;
        stale_in_list_ = stale;
        // A resend that became overdue moves to the front at the sort: the list's copies of the
        // order classes follow (rare: a message is overdue only while new ones crowd it out).
        if (overdue) {
            for (int32_t i = 0; i < outgoing_count_; ++i)
                if (outgoing_[i].order_class != 0) outgoing_[i].order_class = outgoing_[i].message->order_class;
        }
        if (outgoing_count_ == 0) {
            min_sequenced_size_ = kMaxDatagramBytes + 1;
            pending_slots_ = 0;
        }
    }
    for (int32_t run = 0; run < kFlushRuns; ++run)
        if (flush(run == 0)) break;
}


namespace {

// The first index in [from, to) where `holds` is true, for a condition false up to some index and
// true from there on: a widening search, then a halving one, so a short stretch costs few tests.
template <typename Holds>
int32_t first_where(int32_t from, int32_t to, Holds&& holds) {
    int32_t below = from, above = from, step = 1;
    while (above < to && !holds(above)) {
        below = above + 1;
        above += step;
        step *= 2;
    }
    if (above > to) above = to;
    while (below < above) {
        const int32_t probe = below + (above - below) / 2;
        if (holds(probe))
            above = probe;
        else
            below = probe + 1;
    }
    return below;
}

}  // namespace

void DatagramLink::sort_outgoing() {
    // Natural merge sort into the scratch list: the list is mostly in order already (a few runs),
    // the work is bounded and needs no allocation, and it is safe with an order that is not
    // strictly transitive across channels. Neighbours are compared on the keys the list holds,
    // so finding the runs reads no block in the common case.
    const int32_t n = outgoing_count_;
    if (n < 2) return;
    if (!resend_due_) {
        // No sent message may be written in this update (each waits for its timer), so where the
        // sent ones lie changes nothing the flush writes: only the others need to be in order,
        // and of them only those queued since the list was last found in order are checked.
        const int32_t from = sorted_until_ < n ? sorted_until_ : n;
        int32_t previous = from - 1;
        while (previous >= 0 && (outgoing_[previous].order_class & 1u)) --previous;
        bool in_order = true;
        for (int32_t i = from; i < n && in_order; ++i) {
            if (outgoing_[i].order_class & 1u) continue;
            in_order = previous < 0 || !send_before_quick(outgoing_[i], outgoing_[previous]);
            previous = i;
        }
        if (in_order) {
            sorted_until_ = n;
            return;
        }
    }
    sorted_until_ = n;
    int32_t first_break = 1;
    while (first_break < n && !send_before_quick(outgoing_[first_break], outgoing_[first_break - 1])) ++first_break;
    if (first_break == n) return;
    // The usual shape: a few long runs (the messages first sent by the last update, those left
    // over, and the never-sent ones queued since): the merge copies whole stretches.
    ListEntry* src = outgoing_;
    ListEntry* dst = sort_scratch_;
    bool first_pass = true;
    auto run_end = [&](int32_t start) {
        int32_t end = start == 0 ? first_break : start + 1;
        while (end < n && !send_before_quick(src[end], src[end - 1])) ++end;
        return end;
    };
    // Where each run ends. The first pass finds them by comparing neighbours; each later pass
    // takes them from what the pass before merged (a merged pair is one run). The ends are
    // rewritten in place: a pass writes one for every two it reads.
    int32_t* const ends = sort_run_ends_;
    int32_t run_count = 0;
    for (;;) {
        int32_t runs = 0;
        int32_t next_end = 0;
        for (int32_t lo = 0; lo < n;) {
            int32_t mid, hi;
            if (first_pass) {
                mid = run_end(lo);
                hi = mid < n ? run_end(mid) : mid;
            } else {
                mid = ends[next_end++];
                hi = next_end < run_count ? ends[next_end++] : mid;
            }
            // Each side gives up the whole stretch that comes before the other's next message,
            // found by a widening then halving search (a single message costs one comparison).
            int32_t i = lo, j = mid, k = lo;
            auto copy = [&](int32_t from, int32_t to) {
                std::memcpy(dst + k, src + from, sizeof(ListEntry) * static_cast<size_t>(to - from));
                k += to - from;
            };
            while (i < mid && j < hi) {
                const int32_t a_end = first_where(i, mid, [&](int32_t x) { return send_before_quick(src[j], src[x]); });
                copy(i, a_end);
                i = a_end;
                if (i == mid) break;
                const int32_t b_end = first_where(j, hi, [&](int32_t y) { return !send_before_quick(src[y], src[i]); });
                copy(j, b_end);
                j = b_end;
            }
            copy(i, mid);
            copy(j, hi);
            ends[runs++] = hi;
            lo = hi;
        }
        run_count = runs;
        first_pass = false;
        ListEntry* t = src;
        src = dst;
        dst = t;
        if (runs <= 1) break;
    }
    if (src != outgoing_) {  // ended in the scratch space, from its start
        sort_scratch_ = outgoing_store_;
        outgoing_store_ = src;
        outgoing_ = src;
    }
}

void DatagramLink::peer_estimates(float* out) const {
    for (int32_t s = 0; s < kLinkSlots; ++s) {
        const LinkPeer& peer = peers_[s];
        out[s] = kDefaultRoundTrip;
        if (peer.rtt_count > 10) {
            double mean, dev;
            RttStats::mean_and_deviation(peer, &mean, &dev);
            out[s] = static_cast<float>(mean + dev * kDeviationFactor);
        }
    }
}

float DatagramLink::resend_base(const OutgoingMessage& m, const float* estimates) const {
    float t = 0.0f;
    for (int32_t i = 0; i < m.destination_count; ++i) {
        const float e = estimates[m.entries[i].slot];
        if (e > t) t = e;
    }
    if (t > kMaxResendTimeout) t = kMaxResendTimeout;
    if (t < kBurstWindow) t = kBurstWindow;
    return t;
}

bool DatagramLink::flush(bool first_run) {
    bool overflow = false;
    bool budget_spent = false;
    bool unreliable_barred = false;
    int32_t stale = 0;
    int32_t budget = budget_;
    written_count_ = 0;
    // The outgoing lock is held over the whole flush, but let go while the local slot's datagram
    // is read (that takes the inbound lock, and the two are never held together).
    outgoing_lock_.lock();
    if (first_run) {
        sort_outgoing();
        scan_valid_ = false;
    }
    const bool resume = scan_valid_ && scan_generation_ == list_generation_;
    // The flush writes the messages listed when it began. Sends from other threads append while
    // the local slot's datagram is read (the lock is let go for it); a later slot that wrote one
    // of those would start its single resend timer, and the local slot's copy, not written, would
    // wait a whole time-out behind the copies of later messages.
    const uint32_t appended_at_start = appended_;
    const uint32_t generation_at_start = list_generation_;
    for (int32_t j = 0; j < kLinkSlots; ++j) {
        if (!connected(j)) continue;
        // Reading the local slot's datagram may have taken completed messages out of the list:
        // then the positions where the previous run stopped name other messages.
        const bool slot_resume = resume && list_generation_ == generation_at_start;
        const int32_t listed = outgoing_count_ - static_cast<int32_t>(appended_ - appended_at_start);
        // The datagram is written where it is queued: in a pool block taken when its first
        // message is written (an empty datagram takes none). The local slot's datagram, and one
        // that finds the queue full or the pool empty, is written here instead (and dropped, but
        // for the local slot's, which is read at once).
        uint8_t scratch[kMaxDatagramBytes + kCopySlack];
        uint8_t* datagram = scratch;
        DatagramBuffer* block = nullptr;
        int32_t n = 0;
        LinkCounters added{};
        LinkPeer& peer = peers_[j];
        const bool keep_alive =
            keep_alive_timer_ <= 0.0f && j != local_slot_ && (local_slot_ == host_slot_ || j == host_slot_);
        const bool ping = peer.ping_enabled && now_ - peer.last_ping_time >= kPingInterval;
        if (keep_alive || ping) {
            block = open_datagram(j);
            if (block) datagram = block->bytes;
        }
        if (keep_alive) n += write_keep_alive(datagram + n);
        if (ping) {
            n += write_ping(datagram + n, static_cast<double>(now_));
            peer.last_ping_time = now_;
        }
        {
            // Sequenced pass. Every sequenced message counts as stale once per slot handled.
            stale += stale_in_list_;
            int32_t stop = listed;
            if (budget < 0) {
                if (sequenced_in_list_ > 0) budget_spent = true;
            } else if (!((pending_slots_ >> j) & 1u)) {
                // No pending message names this slot (the host's own slot, as a rule): the scan
                // would find nothing, and nothing waits for it.
            } else {
                // The hot loop of the update. The list, its count and the sizes stay in locals,
                // and each message's fields are read before its bytes are written (byte stores
                // may alias any field, which would force every field to be read again). A message
                // is its prebuilt header and payload copied whole, then its sequence number.
                const ListEntry* list = outgoing_;
                const int32_t count = listed;
                const int32_t min_size = min_sequenced_size_;
                const uint32_t bit = 1u << j;
                // While no resend is due, sent messages (the order class's low bit) all wait.
                const uint32_t waiting_mask = resend_due_ ? 0u : 1u;
                int32_t written = written_count_;
                for (int32_t i = slot_resume ? scan_start_[j] : 0; i < count; ++i) {
                    // Decided on the list alone: the sent messages that wait for their timers
                    // (a stretch of them, often long, lies before the ones never sent).
                    if (list[i].order_class == 0 || (list[i].order_class & waiting_mask)) continue;  // unreliable; waiting
                    // The blocks lie scattered over the pool: the ones a few places ahead are
                    // asked for while this one is written (its fields, then its wire bytes).
                    if (i + kScanAhead < count) {
                        const char* ahead = reinterpret_cast<const char*>(list[i + kScanAhead].message);
                        __builtin_prefetch(ahead);
                        __builtin_prefetch(ahead + 64);
                    }
                    OutgoingMessage& m = *list[i].message;
                    const int32_t kind = m.kind;
                    // The budget is not negative here: it was checked before the scan and after
                    // every write.
                    if (kind == kDeliverUnreliable || !(m.destinations & bit) || m.resend_timer > 0.0f) continue;
                    // send() lists a slot once and sets its bit with its entry, so the entry is
                    // there and is the only one written.
                    const int32_t length = m.length;
                    const int32_t size = kSequencedHeaderBytes + length;
                    if (n + size > kMaxDatagramBytes) {
                        overflow = true;
                        if (i < stop) stop = i;
                    } else {
                        const uint16_t sequence = m.entries[m.entry_of_slot[j]].sequence;
                        if (!m.sent_this_flush) {
                            written_at_[written] = i;
                            written_[written++] = &m;
                            m.sent_this_flush = 1;
                        }
                        if (n == 0) {
                            block = open_datagram(j);
                            if (block) datagram = block->bytes;
                        }
                        uint8_t* out = datagram + n;
                        copy_message(out, m.wire, size);
                        std::memcpy(out + 7, &sequence, 2);
                        n += size;
                        budget -= size;
                        ++added.messages[kind];
                        added.bytes[kind] += length;
                    }
                    if (budget >= 0 && kMaxDatagramBytes - n >= min_size) continue;
                    // The budget is spent or nothing more fits this datagram. What the rest of
                    // the scan would have found: a message skipped for the spent budget, or one
                    // that waits.
                    bool found = false;
                    for (int32_t k = i + 1; k < count && !found; ++k) {
                        if (list[k].order_class == 0 || (list[k].order_class & waiting_mask)) continue;
                        const OutgoingMessage& r = *list[k].message;
                        if (budget < 0) {
                            budget_spent = found = true;
                            if (k < stop) stop = k;
                        } else if ((r.destinations & bit) && r.resend_timer <= 0.0f) {
                            overflow = found = true;
                            if (k < stop) stop = k;
                        }
                    }
                    // The waiting sent messages passed over above all come after this one in the
                    // sending order, and a spent budget skips them too.
                    if (!found && budget < 0 && waiting_mask && in_flight_count_ > 0) budget_spent = true;
                    break;
                }
                written_count_ = written;
            }
            scan_start_[j] = stop;
            if (stale >= 3) unreliable_barred = true;
            bool first_unreliable = true;
            for (int32_t i = 0; unreliable_in_list_ > 0 && i < listed; ++i) {
                if (outgoing_[i].order_class != 0) continue;
                OutgoingMessage& m = *outgoing_[i].message;
                if (m.entry_of_slot[j] < m.destination_count && ((m.destinations >> j) & 1u)) {
                    const int32_t size = kUnreliableHeaderBytes + m.length;
                    if (!unreliable_barred && !budget_spent && (first_unreliable || size <= budget) &&
                        n + size <= kMaxDatagramBytes) {
                        if (n == 0) {
                            block = open_datagram(j);
                            if (block) datagram = block->bytes;
                        }
                        n += write_unreliable(datagram + n, wire_sender(), m.channel, m.payload(), m.length);
                        budget -= size;
                        first_unreliable = false;
                        ++added.messages[0];
                        added.bytes[0] += m.length;
                    } else {
                        ++dropped_unreliable_;
                        dropped_unreliable_bytes_ += m.length;
                    }
                }
                m.sent_this_flush = 1;
            }
        }
        if (block) {
            block->slot = j;
            block->size = n;
            queues_[j][queue_count_[j]++] = block;
        } else if (n > 0 && j == local_slot_) {
            outgoing_lock_.unlock();
            receive_from(j, peers_[j].address, scratch, n);
            outgoing_lock_.lock();
        }
        for (int k = 0; k < 3; ++k) {
            sent_.messages[k] += added.messages[k];
            sent_.bytes[k] += added.bytes[k];
        }
    }
    budget_ = budget;
    {
        // Written sequenced messages: their first send or a resend, and a new timer.
        float estimates[kLinkSlots];
        if (written_count_ > 0) peer_estimates(estimates);
        // While every peer has the same estimate (too few samples, as a rule), each message's
        // largest over its destinations is that one.
        bool uniform = written_count_ > 0;
        for (int32_t s = 1; uniform && s < kLinkSlots; ++s) uniform = estimates[s] == estimates[0];
        float uniform_base = 0.0f;
        if (uniform) {
            uniform_base = estimates[0] > kMaxResendTimeout ? kMaxResendTimeout : estimates[0];
            if (uniform_base < kBurstWindow) uniform_base = kBurstWindow;
        }
        for (int32_t w = 0; w < written_count_; ++w) {
            OutgoingMessage& m = *written_[w];
            m.sent_this_flush = 0;
            if (m.sent_once) {
                ++m.resend_count;
                ++resend_total_;
            } else {
                m.sent_once = 1;
                // The class a written (sequenced) message was listed with, now sent.
                m.order_class |= 1u;
                m.age = 0.0f;
                add_in_flight(m);
                // The list's copy of the key follows (the local slot's datagram, read within the
                // flush, may have moved the message down the list).
                int32_t at = written_at_[w];
                if (at >= outgoing_count_ || outgoing_[at].message != &m) at = position_of(&m, at);
                if (at >= 0) outgoing_[at].order_class = m.order_class;
            }
            m.timed_out = 0;
            if (m.order_class & kOrderOverdue) {  // resent: back in its place by the sending order
                m.order_class &= ~kOrderOverdue;
                int32_t at = written_at_[w];
                if (at >= outgoing_count_ || outgoing_[at].message != &m) at = position_of(&m, at);
                if (at >= 0) outgoing_[at].order_class = m.order_class;
            }
            if (m.resend_timer <= 0.0f) {
                const float base = uniform && m.destination_count > 0 ? uniform_base : resend_base(m, estimates);
                m.resend_timer = base * (static_cast<float>(m.resend_count) + kPingInterval);
            }
        }
        // Unreliable messages never stay past the flush that handled them.
        if (unreliable_in_list_ > 0) {
            int32_t k = 0, removed_below = 0;
            for (int32_t i = 0; i < outgoing_count_; ++i) {
                OutgoingMessage* m = outgoing_[i].message;
                if (outgoing_[i].order_class == 0 && m->sent_this_flush) {
                    release_outgoing(m);
                    --unreliable_in_list_;
                    if (i < sorted_until_) ++removed_below;
                } else {
                    outgoing_[k++] = outgoing_[i];
                }
            }
            if (k != outgoing_count_) ++list_generation_;
            outgoing_count_ = k;
            sorted_until_ -= removed_below;
        }
    }
    outgoing_lock_.unlock();
    scan_generation_ = list_generation_;
    scan_valid_ = true;
    if (keep_alive_timer_ <= 0.0f) keep_alive_timer_ = 1.0f;
    return !overflow;
}

DatagramBuffer* DatagramLink::open_datagram(int32_t slot) {
    if (slot == local_slot_ || queue_count_[slot] >= kLinkQueueRoom || !pools_.datagrams) return nullptr;
    return static_cast<DatagramBuffer*>(pools_.datagrams->take());
}

bool DatagramLink::push_queue(int32_t slot, const uint8_t* bytes, int32_t size, bool front) {
    if (queue_count_[slot] >= kLinkQueueRoom || size > static_cast<int32_t>(sizeof(DatagramBuffer::bytes))) return false;
    void* block = pools_.datagrams ? pools_.datagrams->take() : nullptr;
    if (!block) return false;
    auto* b = static_cast<DatagramBuffer*>(block);
    b->slot = slot;
    b->size = size;
    std::memcpy(b->bytes, bytes, static_cast<size_t>(size));
    DatagramBuffer** q = queues_[slot];
    if (front) {
        std::memmove(q + 1, q, sizeof(DatagramBuffer*) * static_cast<size_t>(queue_count_[slot]));
        q[0] = b;
    } else {
        q[queue_count_[slot]] = b;
    }
    ++queue_count_[slot];
    return true;
}

void DatagramLink::send_queued() {
    for (int32_t s = 0; s < kLinkSlots; ++s) {
        DatagramBuffer** q = queues_[s];
        if (!connected(s)) {
            pools_.datagrams->give_back_all(q, queue_count_[s]);
            queue_count_[s] = 0;
            continue;
        }
        // The blocks before `head` went out (or were refused); they go back to the pool together,
        // in queue order, once the slot is done.
        int32_t head = 0;
        bool retry_later = false;
        while (head < queue_count_[s]) {
            DatagramBuffer* const* p = q + head;
            const int32_t left = queue_count_[s] - head;
            uint8_t datagram[kMaxDatagramBytes];
            const uint8_t* bytes = datagram;
            int32_t n = 0;
            int32_t taken = 0;
            if (p[0]->size <= kMaxDatagramBytes && (left == 1 || p[0]->size + p[1]->size > kMaxDatagramBytes)) {
                bytes = p[0]->bytes;  // a block alone goes out from where it is
                n = p[0]->size;
                taken = 1;
            }
            while (bytes == datagram && taken < left && n + p[taken]->size <= kMaxDatagramBytes) {
                std::memcpy(datagram + n, p[taken]->bytes, static_cast<size_t>(p[taken]->size));
                n += p[taken]->size;
                ++taken;
            }
            if (taken == 0) {  // a block too large for any datagram cannot go out
                ++head;
                continue;
            }
            const uint64_t code = send_raw(s, bytes, n);
            if (code == kLinkRetryLater) {  // the blocks not sent stay queued in order
                retry_later = true;
                break;
            }
            if (code != 0) {
                peers_[s].last_send_error = code;
                taken = left;
            }
            head += taken;
        }
        pools_.datagrams->give_back_all(q, head);
        queue_count_[s] -= head;
        std::memmove(q, q + head, sizeof(DatagramBuffer*) * static_cast<size_t>(queue_count_[s]));
        if (retry_later) return;  // later slots wait too
    }
}

uint64_t DatagramLink::send_raw(int32_t slot, const uint8_t* bytes, int32_t length) {
    const LinkPeer& peer = peers_[slot];
    if (simulator_) {
        NetAddress to = peer.address;
        if (mode_ == kCarrierPeerSdk) {
            to.peer_sdk = 1;
            to.identity_present = 1;
        } else if (mode_ == kCarrierTaskQueueSdk) {
            to.task_queue_sdk = 1;
        }
        uint64_t error = 0;
        simulator_->offer(&to, bytes, length, &error);
        return error;
    }
    if (mode_ == kCarrierSocket) {
        int32_t sent = 0;
        const uint32_t code = host::udp_send_to(socket_, peer.address.socket_address, bytes, length, &sent);
        if (code != 0) return code;
        return sent == length ? 0 : host::kSocketFailed;
    }
    if (mode_ == kCarrierPeerSdk || mode_ == kCarrierTaskQueueSdk) {
        if (!platform_carrier) return kLinkSdkMissing;
        return platform_carrier->carry(&peer.address, bytes, length);
    }
    return 0x0;  // no carrier: nothing sent, reported as code 0 by the platform
}

void DatagramLink::queue_ack(uint16_t sequence, int32_t slot, uint8_t channel, bool may_be_queued) {
    if (!connected(slot)) return;
    const uint8_t type = channel == 0 ? kMsgAck0 : kMsgAck1;
    DatagramBuffer** q = queues_[slot];
    const int32_t count = queue_count_[slot];
    if (may_be_queued)
        for (int32_t i = 0; i < count; ++i) {
            const DatagramBuffer& b = *q[i];
            if (!holds_acks(b)) continue;
            for (int32_t at = 0; at + kAckBytes <= b.size; at += kAckBytes)
                if (b.bytes[at + 4] == type && std::memcmp(b.bytes + at + 7, &sequence, 2) == 0) return;
        }
    // Acknowledgements share the front block while it holds acknowledgements alone and one more
    // still fits a datagram: with a block each, the 32 blocks of a queue would carry no more than
    // 32 acknowledgements per update, and every further message received would be resent.
    if (count > 0 && holds_acks(*q[0]) && append_ack(*q[0], channel, sequence)) return;
    uint8_t msg[kAckBytes];
    write_ack(msg, channel, sequence);
    push_queue(slot, msg, kAckBytes, true);
}

void DatagramLink::unindex_all(const OutgoingMessage& m) {
    if (m.kind == kDeliverUnreliable) return;
    for (int32_t i = 0; i < m.destination_count; ++i) {
        OutgoingMessage*& place = by_number_[number_index(m.entries[i].slot, m.channel, m.entries[i].sequence)];
        if (place == &m) place = nullptr;
    }
}

int32_t DatagramLink::position_of(const OutgoingMessage* m, int32_t guess) const {
    const int32_t count = outgoing_count_;
    if (count == 0) return -1;
    if (guess < 0) guess = 0;
    if (guess >= count) guess = count - 1;
    // Only the list is read, not the blocks it points to.
    for (int32_t d = 0;; ++d) {
        const int32_t up = guess + d, down = guess - d - 1;
        if (up >= count && down < 0) return -1;
        if (up < count && outgoing_[up].message == m) return up;
        if (down >= 0 && outgoing_[down].message == m) return down;
    }
}

void DatagramLink::ack(int32_t slot, uint16_t sequence, uint8_t channel) {
    host::ScopedLock hold(outgoing_lock_);
    ack_locked(slot, sequence, channel);
}

void DatagramLink::ack_locked(int32_t slot, uint16_t sequence, uint8_t channel) {
    if (slot < 0 || slot >= kLinkSlots) return;
    // Acknowledgements mostly come in the order the messages were sent, and a completed message
    // leaves the list with the later ones moving down: the search starts where the last one
    // matched and wraps around, so a run of acknowledgements does not scan the list each.
    // Within one slot's channel the sent messages lie in the order of their numbers, so the
    // search starts as far from the last match as the numbers are apart (a datagram of
    // acknowledgements may follow one of later numbers).
    const int32_t count = outgoing_count_;
    int32_t start = ack_hint_ < count ? ack_hint_ : 0;
    if (slot == ack_hint_slot_ && channel == ack_hint_channel_) {
        // A guess past either end starts at that end: a far end's block of acknowledgements that
        // follows one of later numbers names the messages before those just removed.
        const int32_t guess = start + static_cast<int16_t>(static_cast<uint16_t>(sequence - ack_hint_sequence_));
        if (count > 0) start = guess < 0 ? 0 : guess < count ? guess : count - 1;
    }
    auto names = [&](const OutgoingMessage& m) {
        if (m.kind == kDeliverUnreliable || m.channel != channel || !((m.destinations >> slot) & 1u)) return false;
        const uint8_t e = m.entry_of_slot[slot];
        return e < m.destination_count && m.entries[e].sequence == sequence;
    };
    // The index names the message but for the rare number it shares its place with a later one;
    // then the list is searched.
    int32_t at = -1;
    const OutgoingMessage* indexed = by_number_[number_index(slot, channel, sequence)];
    if (indexed && names(*indexed)) at = start < count && outgoing_[start].message == indexed ? start : position_of(indexed, start);
    for (int32_t n = 0; at < 0 && n < count; ++n) {
        const int32_t i = start + n < count ? start + n : start + n - count;
        if (names(*outgoing_[i].message)) at = i;
    }
    if (at >= 0) {
        const int32_t i = at;
        OutgoingMessage& m = *outgoing_[i].message;
        unindex(m, slot);
        ack_hint_ = i;
        ack_hint_slot_ = slot;
        ack_hint_channel_ = channel;
        ack_hint_sequence_ = sequence;
        m.destinations &= ~(1u << slot);
        if (m.destinations == 0) {
            if (m.resend_count < 2) {
                const int32_t step = (rate_ - kMinSendRate) / 25;
                rate_ += step > 1 ? step : 1;
                if (rate_ > kMaxSendRate) rate_ = kMaxSendRate;
            }
            // A message written in the current flush and completed by the local slot at once
            // leaves the flush's written list before its block goes back.
            if (m.sent_this_flush)
                for (int32_t w = 0; w < written_count_; ++w)
                    if (written_[w] == &m) {
                        --written_count_;
                        written_[w] = written_[written_count_];
                        written_at_[w] = written_at_[written_count_];
                        break;
                    }
            if (defer_completed_) {
                m.completed = 1;
                if (completed_in_list_++ == 0) completed_first_ = completed_last_ = i;
                if (i < completed_first_) completed_first_ = i;
                if (i > completed_last_) completed_last_ = i;
                return;
            }
            remove_in_flight(m);
            release_outgoing(&m);
            std::memmove(outgoing_ + i, outgoing_ + i + 1, sizeof(ListEntry) * static_cast<size_t>(outgoing_count_ - i - 1));
            if (i < sorted_until_) --sorted_until_;
            --outgoing_count_;
            --sequenced_in_list_;
            ++list_generation_;
        }
        return;
    }
}

void DatagramLink::remove_completed() {
    host::ScopedLock hold(outgoing_lock_);
    if (completed_in_list_ == 0) return;
    // Positions do not move while a datagram is read (sends only append), so completions that
    // fill one stretch of the list, as acknowledgements in order do, leave with one move.
    const int32_t stretch = completed_last_ - completed_first_ + 1;
    if (stretch == completed_in_list_) {
        ListEntry* first = outgoing_ + completed_first_;
        for (int32_t i = 0; i < stretch; ++i) {
            release_scratch_[i] = first[i].message;
            remove_in_flight(*first[i].message);
        }
        pools_.messages->give_back_all(release_scratch_, stretch);
        // Whichever side of the stretch is shorter moves: the front up (the window follows) or
        // the tail down. A far end sends its acknowledgements newest block first, so a stretch
        // often lies between the list's front and a long tail of messages not yet sent.
        const int32_t tail = outgoing_count_ - completed_last_ - 1;
        if (completed_first_ < tail) {
            std::memmove(outgoing_ + stretch, outgoing_, sizeof(ListEntry) * static_cast<size_t>(completed_first_));
            outgoing_ += stretch;
        } else {
            std::memmove(first, first + stretch, sizeof(ListEntry) * static_cast<size_t>(tail));
        }
        outgoing_count_ -= stretch;
        if (outgoing_count_ == 0) outgoing_ = outgoing_store_;
        sequenced_in_list_ -= stretch;
        if (completed_first_ < sorted_until_)
            sorted_until_ -= sorted_until_ - completed_first_ < stretch ? sorted_until_ - completed_first_ : stretch;
        completed_in_list_ = 0;
        ++list_generation_;
        if (ack_hint_ > completed_last_) {
            ack_hint_ -= stretch;
        } else if (ack_hint_ >= completed_first_) {
            // The hint names the message next to the stretch that the next acknowledgement most
            // likely follows on from: the one before it when that is the number just before the
            // stretch's (a far end sends its newest block of acknowledgements first, so the next
            // block names the messages before these), otherwise the one after it.
            const uint16_t before_sequence =
                static_cast<uint16_t>(ack_hint_sequence_ - (ack_hint_ - completed_first_) - 1);
            const int32_t before = completed_first_ - 1;
            if (before >= 0 && ack_hint_slot_ >= 0 &&
                names_number(*outgoing_[before].message, ack_hint_slot_, ack_hint_channel_, before_sequence)) {
                ack_hint_ = before;
                ack_hint_sequence_ = before_sequence;
            } else {
                // The one after it: its own number when it names the hint's slot and channel (the
                // far end's first acknowledgements of a new update follow the last stretch of
                // the previous one, not this one), the number after the stretch's otherwise.
                ack_hint_sequence_ = static_cast<uint16_t>(ack_hint_sequence_ + (completed_last_ - ack_hint_) + 1);
                ack_hint_ = completed_first_;
                if (ack_hint_slot_ >= 0 && completed_first_ < outgoing_count_) {
                    const int32_t number =
                        number_for(*outgoing_[completed_first_].message, ack_hint_slot_, ack_hint_channel_);
                    if (number >= 0) ack_hint_sequence_ = static_cast<uint16_t>(number);
                }
            }
        }
        return;
    }
    // The blocks go back together, gathered meanwhile.
    // The last match moves to where the message after it lands; its number is the next one.
    int32_t k = 0, done = 0, hint = -1, removed_below = 0;
    for (int32_t i = 0; i < outgoing_count_; ++i) {
        OutgoingMessage* m = outgoing_[i].message;
        if (i == ack_hint_) hint = k;
        if (m->completed) {
            remove_in_flight(*m);
            if (i < sorted_until_) ++removed_below;
            release_scratch_[done++] = m;
        } else {
            outgoing_[k++] = outgoing_[i];
        }
    }
    outgoing_count_ = k;
    sorted_until_ -= removed_below;
    sequenced_in_list_ -= done;
    completed_in_list_ = 0;
    ++list_generation_;
    if (hint >= 0) {
        ack_hint_ = hint;
        ++ack_hint_sequence_;
    }
    pools_.messages->give_back_all(release_scratch_, done);
}

uint8_t DatagramLink::peer_of(const NetAddress& address) const {
    if (!connected_ || !peers_) return kNoLinkSlot;
    const bool by_identity = address.peer_sdk || address.task_queue_sdk;
    const size_t identity_bytes = g_transport_mode == kTransportPeerPlatform ? 8 : kPeerIdentityBytes;
    for (int32_t s = 0; s < kLinkSlots; ++s) {
        if (!connected(s)) continue;
        const NetAddress& p = peers_[s].address;
        if (by_identity ? std::memcmp(p.identity, address.identity, identity_bytes) == 0
                        : NetAddress::equals(p.socket_address, address.socket_address))
            return static_cast<uint8_t>(s);
    }
    return kNoLinkSlot;
}

void DatagramLink::receive(const NetAddress& sender, const uint8_t* bytes, int32_t length) {
    if (g_receive_paused || mode_ == kCarrierNone) return;
    receive_from(peer_of(sender), sender, bytes, length);
}

void DatagramLink::receive_from(int32_t slot, const NetAddress& sender, const uint8_t* bytes, int32_t length) {
    if (slot != kNoLinkSlot && ignored_ && ((*ignored_ >> slot) & 1u)) return;
    Reader reader(*this, slot, sender);
    bool cut = false;
    // Reentered for the local slot's datagram from within a flush only, never from a read.
    defer_completed_ = true;
    read_datagram_with(bytes, length, reader, &cut);
    reader.finish();
    if (slot != kNoLinkSlot && reader.heard_any()) {
        peers_[slot].silence = 0.0f;
        ++peers_[slot].heard;
    }
    defer_completed_ = false;
    if (completed_in_list_ > 0) remove_completed();
    if (cut) ++refused_datagrams_;
}

bool DatagramLink::enqueue_received(InboundMessage* message, bool* out_duplicate) {
    host::ScopedLock hold(inbound_lock_);
    return append_in_order_locked(message, false) || enqueue_locked(message, out_duplicate);
}

bool DatagramLink::append_in_order_locked(InboundMessage* message, bool from_reserve) {
    const bool sequenced = !message->control && message->kind != kDeliverUnreliable;
    if (sequenced && !from_reserve && inbound_count_ > 0 && inbound_count_ < kInboundListLimit) {
        // The common case: the list ends with the message numbered just before this one on its
        // sender's channel, so this one goes last (numbers compare as distances from the
        // channel's expected number, as enqueue_locked's search unwraps them).
        const InboundMessage& last = *inbound_[inbound_count_ - 1];
        if (!last.control && last.kind != kDeliverUnreliable && last.sender_slot == message->sender_slot &&
            last.channel == message->channel) {
            const uint16_t expected = peers_[message->sender_slot].next_expected[message->channel];
            const int32_t d_last = static_cast<uint16_t>(last.sequence - expected);
            const int32_t d_mine = static_cast<uint16_t>(message->sequence - expected);
            if (d_mine == d_last + 1) {
                push_inbound_back_locked(message);
                return true;
            }
        }
    }
    return false;
}

bool DatagramLink::enqueue_locked(InboundMessage* message, bool* out_duplicate, bool from_reserve) {
    // The sequenced messages lead the list, ordered by sender slot, channel and sequence number
    // (unwrapped above the channel's expected number); unreliable and control messages follow
    // them. Messages mostly arrive in order, so positions are looked for from the end. Callers
    // try append_in_order_locked first, for the message that extends its channel's run.
    const bool sequenced = !message->control && message->kind != kDeliverUnreliable;
    int32_t tail = inbound_count_;
    while (tail > 0 && (inbound_[tail - 1]->control || inbound_[tail - 1]->kind == kDeliverUnreliable)) --tail;
    // Lists the message at position `at`: appended, then moved up over the ones after it.
    auto list_at = [this, message](int32_t at) {
        push_inbound_back_locked(message, !message->control);
        const int32_t after = inbound_count_ - 1 - at;
        if (after > 0) {
            std::memmove(inbound_ + at + 1, inbound_ + at, sizeof(InboundMessage*) * static_cast<size_t>(after));
            inbound_[at] = message;
        }
    };
    if (!sequenced) {
        if (inbound_count_ >= kInboundListLimit) {
            release_inbound(message);
            return false;
        }
        // Control messages go last; an unreliable one right after the sequenced run.
        list_at(message->control ? inbound_count_ : tail);
        return true;
    }
    const int32_t slot = message->sender_slot;
    const uint8_t channel = message->channel;
    const uint16_t expected = peers_[slot].next_expected[channel];
    auto unwrap = [expected](uint16_t seq) { return seq < expected ? uint32_t{seq} + 65536u : uint32_t{seq}; };
    const uint32_t mine = unwrap(message->sequence);
    // Within one sender the channels are kept apart (each has its own numbers), so a
    // retransmission is always found next to its first copy.
    auto after_mine = [&](const InboundMessage& m) {
        if (m.sender_slot != slot) return m.sender_slot > slot;
        if (m.channel != channel) return m.channel > channel;
        return unwrap(m.sequence) > mine;
    };
    int32_t at = tail;
    while (at > 0 && after_mine(*inbound_[at - 1])) --at;
    auto same_channel = [&](const InboundMessage& m) { return m.sender_slot == slot && m.channel == channel; };
    if (at > 0 && same_channel(*inbound_[at - 1]) && unwrap(inbound_[at - 1]->sequence) == mine) {
        release_inbound(message);  // a retransmission: acknowledged again, not kept
        if (out_duplicate) *out_duplicate = true;
        return true;
    }
    // The listed messages of the channel before this one, every one of them numbered from the
    // expected number up: all numbers up to this one are there when they are as many as the gap.
    auto listed_before = [&] {
        uint32_t before = 0;
        for (int32_t i = at - 1; i >= 0 && same_channel(*inbound_[i]); --i) ++before;
        return before;
    };
    if (from_reserve && mine - expected != listed_before()) {
        release_inbound(message);  // past a gap: the reserve is kept for the awaited messages
        return false;
    }
    if (inbound_count_ >= kInboundListLimit) {
        // A full list still takes the message its channel waits for, and one that extends the
        // run the channel can deliver (every number from the expected one up to it is listed)
        // towards later messages that wait behind it: the list may be full of exactly those, and
        // refusing the run one message per resend would stall the channel (the sender's resend
        // timers grow with every try). The list's room of 2,048 bounds this.
        const bool awaited = mine - expected == listed_before() &&
                             (mine == expected || (at < tail && same_channel(*inbound_[at])));
        if (inbound_count_ >= kInboundListRoom || !awaited) {
            release_inbound(message);
            return false;
        }
    }
    list_at(at);
    return true;
}

bool DatagramLink::dequeue_locked(InboundMessage** out, int32_t mode, bool* out_removed) {
    *out = nullptr;
    *out_removed = false;
    // Delivery takes messages from the front as a rule: the window moves up and nothing moves.
    auto remove_at = [this](int32_t i) {
        if (i == 0 && inbound_count_ > 1) {
            ++inbound_;
            --inbound_count_;
        } else {
            remove_inbound_at(i);
        }
    };
    if (mode == 1) {
        for (int32_t i = 0; i < inbound_count_; ++i) {
            if (!inbound_[i]->control) continue;
            InboundMessage* m = inbound_[i];
            m->delivered = 1;
            remove_at(i);
            *out = m;
            *out_removed = true;
            return true;
        }
        return false;
    }
    const uint8_t channel = mode == 2 ? 1 : 0;
    for (int32_t i = 0; i < inbound_count_;) {
        InboundMessage* m = inbound_[i];
        if (m->control || m->channel != channel) {
            ++i;
            continue;
        }
        if (!connected(m->sender_slot)) {
            remove_at(i);
            release_inbound(m);
            continue;
        }
        uint16_t& expected = peers_[m->sender_slot].next_expected[channel];
        if (m->kind == kDeliverUnreliable) {
            remove_at(i);
            *out = m;
            *out_removed = true;
            return true;
        }
        if (m->kind == kDeliverInOrder) {
            if (m->sequence == expected) {
                ++expected;
                remove_at(i);
                *out = m;
                *out_removed = true;
                return true;
            }
            ++i;
            continue;
        }
        if (!m->delivered) {
            m->delivered = 1;
            *out = m;
            return true;
        }
        if (m->sequence == expected) {
            ++expected;
            remove_at(i);
            release_inbound(m);
            continue;
        }
        ++i;
    }
    return false;
}

void DatagramLink::remove_peer(int32_t slot) {
    if (!connected(slot)) return;
    *connected_ &= ~(1u << slot);
    if (ignored_) *ignored_ &= ~(1u << slot);
    for (int32_t i = 0; i < queue_count_[slot]; ++i) pools_.datagrams->give_back(queues_[slot][i]);
    queue_count_[slot] = 0;
    {
        host::ScopedLock hold(inbound_lock_);
        int32_t k = 0;
        for (int32_t i = 0; i < inbound_count_; ++i) {
            if (inbound_[i]->sender_slot == slot)
                release_inbound(inbound_[i]);
            else
                inbound_[k++] = inbound_[i];
        }
        inbound_count_ = k;
        if (k == 0) inbound_ = inbound_store_;
    }
    host::ScopedLock hold(outgoing_lock_);
    int32_t k = 0, removed_below = 0;
    for (int32_t i = 0; i < outgoing_count_; ++i) {
        OutgoingMessage* m = outgoing_[i].message;
        if ((m->destinations >> slot) & 1u) unindex(*m, slot);
        m->destinations &= ~(1u << slot);
        if (m->destinations == 0) {
            remove_in_flight(*m);
            if (i < sorted_until_) ++removed_below;
            if (m->kind == kDeliverUnreliable)
                --unreliable_in_list_;
            else
                --sequenced_in_list_;
            release_outgoing(m);
        } else {
            outgoing_[k++] = outgoing_[i];
        }
    }
    pending_slots_ &= ~(1u << slot);
    sorted_until_ -= removed_below;
    if (k != outgoing_count_) ++list_generation_;
    outgoing_count_ = k;
}

int32_t DatagramLink::owed_count() { return owed_count(nullptr, nullptr); }

int32_t DatagramLink::owed_count(void (*visit)(const uint8_t* payload, uint16_t length, void* user), void* user) {
    if (mode_ == kCarrierNone || !connected_) return 0;
    uint32_t live = *connected_ & ~(ignored_ ? *ignored_ : 0u);
    if (local_slot_ >= 0 && local_slot_ < kLinkSlots) live &= ~(1u << local_slot_);
    if (live == 0) return 0;
    host::ScopedLock hold(outgoing_lock_);
    int32_t n = 0;
    for (int32_t i = 0; i < outgoing_count_; ++i) {
        const OutgoingMessage& m = *outgoing_[i].message;
        if (!(m.destinations & live)) continue;
        ++n;
        if (visit) visit(m.payload(), m.length, user);
    }
    return n;
}

void DatagramLink::stats(LinkStats* out, int32_t slot) const {
    std::memset(out, 0, sizeof *out);
    if (peers_ && slot >= 0 && slot < kLinkSlots) {
        const LinkPeer& peer = peers_[slot];
        RttStats::mean_and_deviation(peer, &out->recent_rtt_mean, &out->recent_rtt_deviation);
        RttStats::estimate(peer, kBlendFactor, &out->blended_rtt_mean, &out->blended_rtt_deviation);
    }
    out->pending_messages = outgoing_count_;
    for (int32_t i = 0; i < outgoing_count_; ++i) {
        if (outgoing_[i].message->sent_once) ++out->pending_sent;
        out->pending_bytes += outgoing_[i].message->length;
    }
    out->inbound_messages = inbound_count_;
    for (int32_t i = 0; i < inbound_count_; ++i) out->inbound_bytes += inbound_[i]->length;
    out->send_rate = rate_;
    out->send_budget = budget_;
    out->resend_total = resend_total_;
    if (simulator_) {
        out->simulator_bytes = simulator_->held_bytes();
        out->simulator_datagrams = simulator_->held_count();
    }
}
