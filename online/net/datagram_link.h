#pragma once
// The reliability engine of a multiplayer session: turns the unreliable packets of a carrier into
// two message channels with three kinds of delivery (unreliable, in order, on arrival) for up to
// eight peers addressed by slot. Every sequenced message is kept until each destination has
// acknowledged it and resent on a timer from the measured round trips; sending is limited by a
// token bucket whose rate adapts to losses and acknowledgements; quiet links get keep-alives and
// active ones pings.
//
// Threads: update and everything it calls run on one thread; send and dequeue may come from
// others. The outgoing list and the inbound list each have a spin lock (held for a list operation
// or one flush, never taken again by its holder); the two are never held together.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/thread/thread.h"
#include "online/net/block_pool.h"
#include "online/net/datagram_protocol.h"
#include "online/net/net_address.h"
#include "online/net/net_simulator.h"
#include "script/binding/int_hash_map.h"

constexpr int32_t kLinkSlots = 8;
constexpr uint8_t kNoLinkSlot = 255;
constexpr int32_t kLinkQueueRoom = 32;
constexpr int32_t kOutgoingListRoom = 2048;
constexpr int32_t kInboundListRoom = 2048;
static_assert(kOutgoingListRoom <= 32767, "a message's place in the flight list is an int16");
constexpr int32_t kInboundListLimit = 1024;
constexpr int32_t kFlushRuns = 9;
constexpr int32_t kReceivesPerUpdate = 256;
constexpr int32_t kRttRingSize = 60;
// Message blocks a send leaves free for receiving (at most an eighth of the pool). Sends and
// receives draw on one pool: a sender that took every block would leave none for the
// acknowledgements its messages wait for (its own slot's copies, the awaited message of a full
// inbound list), and nothing would complete to give one back.
constexpr uint32_t kReceiveReserveBlocks = 64;
// Of that reserve, a received sequenced message takes from the last half only when it is one its
// channel can deliver (the awaited one, or the next of the listed run from it). Messages past a
// gap are acknowledged and kept until the gap fills: had they taken the last blocks, the awaited
// message, resent, would find none, and nothing would ever be delivered to give one back. Refused,
// they are not acknowledged and come again.
constexpr uint32_t kDeliverableReserveShare = 2;

// The send rate in bytes per second: it starts at the initial rate, grows by a 25th of its excess
// over the least with every message acknowledged at its first or second send, up to the most, and
// falls by at most 500 with the first time-out of a message never resent, down to the least.
constexpr int32_t kInitialSendRate = 16000;
constexpr int32_t kMinSendRate = 12000;
constexpr int32_t kMaxSendRate = 32000;

// Timing of the link, in seconds.
constexpr float kBurstWindow = 0.1f;       // budget cap = rate x window; also the smallest resend timeout
constexpr float kMaxResendTimeout = 2.0f;  // largest base resend timeout
constexpr float kDefaultRoundTrip = 0.25f; // estimate while a peer has too few samples
constexpr float kDeviationFactor = 2.0f;
constexpr float kPingInterval = 1.0f;      // also the addend to the resend count in the timeout
constexpr float kStaleAge = 3.0f;          // a sent message older than this is stale
// A sent message whose resend has been due this long goes before the messages never sent: while
// new messages come faster than the budget lets out, the resend of a lost one would otherwise
// wait for good, and its receiver delivers nothing of the channel past it.
constexpr float kResendOverdue = 2.0f;
constexpr float kBlendFactor = 0.5f;
constexpr int32_t kMinRttSamples = 2;      // deviations need more samples than this

// Delivery kinds.
constexpr int32_t kDeliverUnreliable = 0;
constexpr int32_t kDeliverInOrder = 1;
constexpr int32_t kDeliverOnArrival = 2;

// Carrier modes.
constexpr int32_t kCarrierNone = -1;
constexpr int32_t kCarrierSocket = 0;
constexpr int32_t kCarrierPeerSdk = 1;
constexpr int32_t kCarrierTaskQueueSdk = 2;

// 64-bit carrier codes.
constexpr uint64_t kLinkRetryLater = 0x20010;
constexpr uint64_t kLinkSdkRefused = 0x10001;
constexpr uint64_t kLinkSdkMissing = 0x10002;

// Process-wide switches of the online session: a changed peer time-out (silences and the
// keep-alive timer restart), suspended time-outs (silences stay 0), paused receiving.
extern bool g_peer_timeout_changed;
// The peer time-out in seconds: a member silent for longer is dropped (the session's float
// option; scripts set it through the online session).
constexpr float kDefaultPeerTimeout = 10.0f;
extern float g_net_option_float;
extern bool g_timeouts_suspended;
extern bool g_receive_paused;

struct LinkPeer {
    int32_t session_slot = -1;
    float silence = 0.0f;  // seconds since last heard from
    uint32_t heard = 0;    // datagrams heard from it (counts up, wrapping)
    NetAddress address;
    double rtt_ring[kRttRingSize] = {};
    int32_t rtt_count = 0;
    int32_t rtt_countdown = 6;
    double rtt_mean = 0.0;  // running statistics over every sample
    double rtt_sum_sq = 0.0;
    double rtt_samples = 0.0;
    uint64_t last_send_error = 0;
    uint64_t last_receive_error = 0;
    float last_ping_time = 0.0f;
    float previous_rtt = 0.0f;
    float latest_rtt = 0.0f;
    uint16_t next_out[2] = {0, 0};       // next outgoing sequence number per channel
    uint16_t next_expected[2] = {0, 0};  // next expected incoming per channel
    uint8_t ping_enabled = 0;
};

struct OutgoingDestination {
    uint16_t sequence;  // 0xFFFF for unreliable messages
    uint8_t slot;
};

struct OutgoingMessage {
    uint32_t destinations;  // bit s: slot s still owes an acknowledgement or a send
    float resend_timer;
    float age;          // seconds since the first send (0 before it)
    int32_t kind;
    int32_t wire_type;
    uint16_t length;
    uint16_t resend_count;
    uint8_t destination_count;
    uint8_t sent_this_flush;
    uint8_t sent_once;
    uint8_t timed_out;
    uint8_t channel;
    uint8_t completed;  // acknowledged by every destination, leaving the list
    // Its place in the link's list of sent messages awaiting acknowledgement, -1 before the first
    // send.
    int16_t flight_index;
    // The fields the sending order compares first, packed (0 for unreliable messages): two
    // messages of one class are ordered by their first destination's sequence number. Bit 16 is
    // set while the message's resend is overdue (kResendOverdue).
    uint32_t order_class;
    OutgoingDestination entries[kLinkSlots];
    uint8_t entry_of_slot[kLinkSlots];  // index into entries per slot, 0xFF when none
    // The link clock of the last ageing pass before it was queued: of two messages never sent
    // the later queued is the younger (their age would have grown alike from 0 since), so the
    // stamp stands for the age until the first send and only sent messages are aged.
    float queued_at;
    // The message as a sequenced one goes on the wire: its 11-byte header, written once by send()
    // (the sender's slot rewritten by start(), the sequence number filled in per destination as
    // it is written), then the payload. An unreliable message uses the payload alone.
    uint8_t wire[kSequencedHeaderBytes + kMaxSequencedPayload];
    const uint8_t* payload() const { return wire + kSequencedHeaderBytes; }
};
// What the ageing pass reads of every pending message shares the block's first cache line.
static_assert(offsetof(OutgoingMessage, entries) + sizeof(OutgoingDestination) <= 64);

struct InboundMessage {
    NetAddress sender;
    int32_t kind;         // 0 unreliable or control, 1 in order, 2 on arrival
    int32_t sender_slot;  // 255 when unknown
    int32_t length;
    uint16_t sequence;    // 0xFFFF when none
    uint8_t channel;
    uint8_t control;      // a whole control message of subtype 1 to 6, header included
    uint8_t delivered;
    uint8_t payload[kMaxDatagramBytes];
};

struct DatagramBuffer {
    int32_t slot;
    int32_t size;
    uint8_t bytes[2048];
};
static_assert(sizeof(DatagramBuffer::bytes) >= kMaxDatagramBytes + 16, "a datagram is written in place with copy slack");

constexpr uint32_t kLinkMessageBlockBytes =
    sizeof(InboundMessage) > sizeof(OutgoingMessage) ? sizeof(InboundMessage) : sizeof(OutgoingMessage);

struct LinkPools {
    NamedBlockPool* datagrams;  // DatagramBuffer blocks
    NamedBlockPool* messages;   // InboundMessage / OutgoingMessage blocks
};

// The pools a link needs, sized by the owner.
struct OwnedLinkPools {
    OwnedLinkPools(uint32_t datagram_count, uint32_t message_count);
    NamedBlockPool datagrams;
    NamedBlockPool messages;
    LinkPools view() { return LinkPools{&datagrams, &messages}; }
};

struct LinkStats {
    double recent_rtt_mean;
    double recent_rtt_deviation;
    double blended_rtt_mean;
    double blended_rtt_deviation;
    int32_t pending_messages;
    int32_t pending_sent;
    int32_t pending_bytes;
    int32_t inbound_messages;
    int32_t inbound_bytes;
    int32_t send_rate;
    int32_t send_budget;
    int32_t resend_total;
    int32_t simulator_bytes;
    int32_t simulator_datagrams;
};
static_assert(sizeof(LinkStats) == 72 && offsetof(LinkStats, pending_messages) == 32);
struct LuaBoundClass;
// The statistics record as a read-only script value.
extern LuaBoundClass g_link_stats_class;

struct LinkCounters {
    int64_t messages[3];
    int64_t bytes[3];
};

namespace RttStats {
// Mean and deviation over the ring's samples in order (deviation 0 while there are too few).
void mean_and_deviation(const LinkPeer& peer, double* out_mean, double* out_deviation);
void estimate(const LinkPeer& peer, float factor, double* out_mean, double* out_deviation);
}  // namespace RttStats

class DatagramLink {
public:
    DatagramLink();
    ~DatagramLink();
    DatagramLink(const DatagramLink&) = delete;
    DatagramLink& operator=(const DatagramLink&) = delete;

    // Started by the owner: carrier mode, bitmaps, peers, pools, simulator, local and host slots.
    void start(int32_t mode, uint64_t socket, uint32_t* connected, uint32_t* ignored, LinkPeer* peers,
               LinkPools pools, NetSimulator* simulator, int32_t local_slot, int32_t host_slot);
    // Every block back to its pool; not started.
    void reset();

    // Queues one message for the listed slots. False (nothing queued) for null data, no slots,
    // no connected slot, a payload above 1,189 bytes, a pool down to its receive reserve or a
    // full outgoing list.
    bool send(int32_t kind, const void* data, uint32_t length, const int32_t* slots, int32_t slot_count,
              uint8_t channel);
    // Transport mode 3 only: one packet straight through the peer SDK (the session's control
    // messages). A channel-0 packet to an identity not contacted yet enters the contact map,
    // stamping the current frame; the first update of a later frame closes channel 0 with
    // every contact and empties the map. False in another mode, without the SDK, or when the SDK
    // refuses the packet.
    bool send_direct(uint64_t identity, const void* data, uint32_t length, int32_t send_kind, uint8_t channel);
    int32_t contact_count() const { return contacts_.count(); }
    void update(float dt);
    // Reads one datagram from a sender.
    void receive(const NetAddress& sender, const uint8_t* bytes, int32_t length);
    // The next deliverable message: mode 1 control, 2 channel 1, otherwise channel 0. When
    // *out_removed is true the caller gives the block back with release_inbound.
    bool dequeue(InboundMessage** out, int32_t mode, bool* out_removed) {
        host::ScopedLock hold(inbound_lock_);
        // The common case, inline: the list's front is the in-order message its channel awaits.
        if (mode != 1 && inbound_count_ > 0) {
            InboundMessage* m = inbound_[0];
            const uint8_t channel = mode == 2 ? 1 : 0;
            if (!m->control && m->kind == kDeliverInOrder && m->channel == channel && connected(m->sender_slot)) {
                uint16_t& expected = peers_[m->sender_slot].next_expected[channel];
                if (m->sequence == expected) {
                    ++expected;
                    ++inbound_;
                    if (--inbound_count_ == 0) inbound_ = inbound_store_;
                    *out = m;
                    *out_removed = true;
                    return true;
                }
            }
        }
        return dequeue_locked(out, mode, out_removed);
    }
    void release_inbound(InboundMessage* message) {
        if (!message) return;
        message->sender.~NetAddress();
        pools_.messages->give_back(message);
    }
    void remove_peer(int32_t slot);
    uint8_t peer_of(const NetAddress& address) const;
    void stats(LinkStats* out, int32_t slot) const;

    // Carrier of the platform modes (the socket carrier needs none).
    DatagramCarrier* platform_carrier = nullptr;

    int32_t mode() const { return mode_; }
    int32_t send_rate() const { return rate_; }
    int32_t send_budget() const { return budget_; }
    int32_t resend_total() const { return resend_total_; }
    int32_t pending_count() const { return outgoing_count_; }
    // Pending messages some connected peer that is not being ignored has still to receive or
    // acknowledge (the local slot's copies aside).
    int32_t owed_count();
    // owed_count, calling `visit` with the payload of each of those messages (under the outgoing
    // lock: the visit sends nothing).
    int32_t owed_count(void (*visit)(const uint8_t* payload, uint16_t length, void* user), void* user);
    int32_t inbound_count() const { return inbound_count_; }
    int32_t queued_datagrams(int32_t slot) const { return queue_count_[slot]; }
    float now() const { return now_; }
    const LinkCounters& sent_counters() const { return sent_; }
    const LinkCounters& received_counters() const { return received_; }
    // Datagrams the receive loop passed over: empty ones and ones larger than a datagram may be.
    int64_t skipped_datagrams() const { return skipped_datagrams_; }
    int64_t dropped_unreliable() const { return dropped_unreliable_; }
    int64_t dropped_unreliable_bytes() const { return dropped_unreliable_bytes_; }
    // Received datagrams cut at a malformed message (what came before it was still read).
    int64_t refused_datagrams() const { return refused_datagrams_; }

    // Test and tuning access to the pacing state.
    void set_send_rate(int32_t rate) { rate_ = rate; }
    void set_send_budget(int32_t budget) { budget_ = budget; }
    // Applies an acknowledgement as if it had arrived.
    void ack(int32_t slot, uint16_t sequence, uint8_t channel);
    // The pending sequenced message to `slot` on `channel` numbered `sequence`, as the index by
    // number finds it (null when it holds another message there or none).
    const OutgoingMessage* indexed_message(int32_t slot, uint8_t channel, uint16_t sequence) const {
        return by_number_[number_index(slot, channel, sequence)];
    }

private:
    class Reader;
    friend class Reader;

    bool connected(int32_t slot) const { return slot >= 0 && slot < kLinkSlots && (*connected_ >> slot) & 1u; }
    void tick_budget(float dt);
    bool flush(bool first_run);
    void send_queued();
    uint64_t send_raw(int32_t slot, const uint8_t* bytes, int32_t length);
    // may_be_queued false: the message was new, so no acknowledgement of it can be waiting.
    // Inlined where a datagram's messages are acknowledged.
    [[gnu::always_inline]] inline void queue_ack(uint16_t sequence, int32_t slot, uint8_t channel,
                                                 bool may_be_queued = true);
    // *out_duplicate (when given) is set for a retransmission of a listed message.
    bool enqueue_received(InboundMessage* message, bool* out_duplicate = nullptr);
    // The same two with their lock already held.
    // from_reserve: the block came from the deliverable reserve, so a sequenced message is only
    // listed when its channel can deliver it.
    bool enqueue_locked(InboundMessage* message, bool* out_duplicate, bool from_reserve = false);
    // enqueue_locked's common case, which its callers try first (inlined where a datagram's
    // messages are listed): a sequenced message that follows the list's last one on its sender's
    // channel is appended. False (and nothing done) for any other.
    [[gnu::always_inline]] inline bool append_in_order_locked(InboundMessage* message, bool from_reserve);
    // Inlined into the loop that applies a datagram's acknowledgements.
    [[gnu::always_inline]] inline void ack_locked(int32_t slot, uint16_t sequence, uint8_t channel);
    bool push_queue(int32_t slot, const uint8_t* bytes, int32_t size, bool front);
    // The slot's front queued block while it holds acknowledgements alone (where queue_ack adds
    // the next one while it fits), null otherwise.
    DatagramBuffer* front_ack_block(int32_t slot) const;
    // A block to write the slot's next datagram in, to be appended to its queue; null for the
    // local slot, a full queue or an empty pool.
    DatagramBuffer* open_datagram(int32_t slot);
    void release_outgoing(OutgoingMessage* message);
    void sort_outgoing();
    float resend_base(const OutgoingMessage& m, const float* estimates) const;
    void peer_estimates(float* out) const;
    void receive_from(int32_t slot, const NetAddress& sender, const uint8_t* bytes, int32_t length);
    // dequeue with the inbound lock held, for every case but the common one it tries inline.
    bool dequeue_locked(InboundMessage** out, int32_t mode, bool* out_removed);
    // The sender's-slot byte of the messages this link writes.
    uint8_t wire_sender() const { return static_cast<uint8_t>(local_slot_ < 0 ? 0 : local_slot_); }
    // The blocks of the message pool that send() leaves for receiving, and of them those that
    // only a deliverable received message may take: fixed by the pool's size, so worked out once
    // by start() (every message sent or received asks).
    uint32_t receive_reserve() const { return receive_reserve_; }
    uint32_t deliverable_reserve() const { return receive_reserve_ / kDeliverableReserveShare; }
    uint32_t receive_reserve_ = 0;

    uint64_t socket_ = 0;
    int32_t mode_ = kCarrierNone;
    uint32_t* connected_ = nullptr;
    uint32_t* ignored_ = nullptr;
    LinkPeer* peers_ = nullptr;
    LinkPools pools_{nullptr, nullptr};
    NetSimulator* simulator_ = nullptr;

    DatagramBuffer* queues_[kLinkSlots][kLinkQueueRoom];
    int32_t queue_count_[kLinkSlots] = {};
    // How far ahead the ageing pass prefetches blocks; the flight list is padded (and zeroed)
    // past its room for it.
    static constexpr int32_t kPrefetchAhead = 8;
    static constexpr int32_t kScanAhead = 6;  // how far ahead the flush's scan prefetches
    // A listed message with the two fields the sending order compares first (the message's
    // order_class and its first destination's number), so that the sort finds the list's runs
    // and merges them without reading the blocks, which lie scattered over the pool.
    struct ListEntry {
        OutgoingMessage* message;
        uint32_t order_class;
        uint16_t first_sequence;
        uint16_t pad;
    };
    // The list is outgoing_[0 .. outgoing_count_), a window into its storage that moves up as
    // messages leave its front (acknowledgements in sending order complete the front stretch),
    // sliding back down when a send finds it at the storage's end. The list's storage and the
    // sort's scratch space trade places when a sort ends in the scratch.
    static constexpr int32_t kListStoreRoom = 2 * kOutgoingListRoom;
    ListEntry list_store_[2][kListStoreRoom] = {};
    ListEntry* outgoing_store_ = list_store_[0];
    ListEntry* outgoing_ = list_store_[0];
    ListEntry* sort_scratch_ = list_store_[1];
    OutgoingMessage* release_scratch_[kOutgoingListRoom];
    int32_t sort_run_ends_[kOutgoingListRoom];
    int32_t outgoing_count_ = 0;
    uint32_t appended_ = 0;  // messages send() appended, ever (under the outgoing lock)
    // The inbound list is inbound_[0 .. inbound_count_), a window into its storage that moves up
    // as messages leave its front (delivery takes them from there in order), so a delivery moves
    // whichever side of the taken message is shorter.
    InboundMessage* inbound_store_[kInboundListRoom];
    InboundMessage** inbound_ = inbound_store_;
    int32_t inbound_count_ = 0;
    // Room for one more message at the window's end, sliding the window down when it is at the
    // storage's end (the list holds fewer than its room).
    void make_inbound_room() {
        if (inbound_ + inbound_count_ < inbound_store_ + kInboundListRoom || inbound_ == inbound_store_) return;
        slide_inbound_down();
    }
    void slide_inbound_down();
    void remove_inbound_at(int32_t i);
    // Lists a message at the inbound list's end and counts it as received unless told otherwise
    // (a control message is the link's own); the inbound lock is held.
    [[gnu::always_inline]] void push_inbound_back_locked(InboundMessage* message, bool counted = true) {
        if (counted) {
            ++received_.messages[message->kind];
            received_.bytes[message->kind] += message->length;
        }
        make_inbound_room();
        inbound_[inbound_count_++] = message;
    }

    LinkCounters sent_{};
    LinkCounters received_{};
    int64_t skipped_datagrams_ = 0;
    int64_t dropped_unreliable_ = 0;
    int64_t dropped_unreliable_bytes_ = 0;
    int64_t refused_datagrams_ = 0;

    host::SpinLock inbound_lock_;
    host::SpinLock outgoing_lock_;

    float second_clock_ = 0.0f;
    float keep_alive_timer_ = 0.0f;
    float now_ = 0.0f;
    // The link clock as the last ageing pass saw it, read and written under the outgoing lock:
    // the queueing stamp of messages sent from other threads.
    float clock_stamp_ = 0.0f;
    int32_t rate_ = kInitialSendRate;
    int32_t budget_ = kInitialSendRate;
    int32_t resend_total_ = 0;
    int32_t local_slot_ = -1;
    int32_t host_slot_ = -1;

    // Peer-SDK identities sent a channel-0 packet, keyed by their low 32 bits, and the frame of
    // the newest of them.
    struct Contact {
        int32_t key;
        uint32_t pad;
        uint64_t identity;
    };
    HeapIntHashMap contacts_;
    int32_t contact_stamp_ = 0;
    void close_contacts();

    // Bookkeeping of one update's flush runs. Within an update the relative order of the messages
    // that may still be written does not change, nor does the number of stale ones, so the list
    // is sorted once, stale messages are counted once, and each slot's next run starts where its
    // previous one stopped (while nothing left the list in between).
    int32_t scan_start_[kLinkSlots] = {};
    uint32_t list_generation_ = 0;
    uint32_t scan_generation_ = 0;
    bool scan_valid_ = false;
    int32_t stale_in_list_ = 0;
    int32_t sequenced_in_list_ = 0;
    int32_t unreliable_in_list_ = 0;
    // The smallest sequenced message queued since the list was last empty: a lower bound, by
    // which the flush knows that nothing more fits a datagram (too low a bound only makes it look
    // further before it stops).
    int32_t min_sequenced_size_ = kMaxDatagramBytes + 1;
    // Every slot some pending message still names (a superset: acknowledgements only clear bits).
    uint32_t pending_slots_ = 0;
    OutgoingMessage* written_[kOutgoingListRoom];
    int32_t written_at_[kOutgoingListRoom];  // the list position each was written from
    int32_t written_count_ = 0;
    // The sequenced messages sent at least once and still listed, in no order: only they have
    // resend timers to run down, time-outs to notice and ages to count as stale, so the ageing
    // pass reads their blocks alone, not those of the messages still waiting for a first send.
    OutgoingMessage* in_flight_[kOutgoingListRoom + kPrefetchAhead] = {};  // padded for the prefetch
    int32_t in_flight_count_ = 0;
    void add_in_flight(OutgoingMessage& m);
    void remove_in_flight(OutgoingMessage& m);
    // Whether the ageing pass found a sent message whose timer has run out: only then does the
    // flush consider sent messages, and only then must they be in their place in the order.
    bool resend_due_ = true;
    // The list's first entries whose never-sent messages were last found in sending order (sent
    // ones leaving, and removals, keep them so; sends append after them).
    int32_t sorted_until_ = 0;
    // Where the last acknowledgement found its message in the outgoing list, and what it named.
    int32_t ack_hint_ = 0;
    int32_t ack_hint_slot_ = -1;
    uint8_t ack_hint_channel_ = 0;
    uint16_t ack_hint_sequence_ = 0;
    // While a received datagram is read, completed messages stay listed (marked, every bit
    // clear) and leave the list together once it is read: one pass and one return to the pool
    // for a datagram of acknowledgements instead of moving the list's tail for each.
    bool defer_completed_ = false;
    int32_t completed_in_list_ = 0;
    int32_t completed_first_ = 0, completed_last_ = 0;  // list positions of the first and last
    void remove_completed();

    // The pending sequenced messages indexed by destination slot, channel and the low bits of the
    // number they carry there, so that an acknowledgement finds its message without reading the
    // blocks of the others. A message enters at send() (a later one with the same low bits takes
    // the place; the earlier one is then found by a search of the list) and leaves a destination's
    // place when that destination's bit is cleared or the message leaves the list.
    static constexpr int32_t kNumberIndexBits = 11;
    static constexpr int32_t kNumberIndexRoom = 1 << kNumberIndexBits;
    static int32_t number_index(int32_t slot, uint8_t channel, uint16_t sequence) {
        return ((slot * 2 + channel) << kNumberIndexBits) | (sequence & (kNumberIndexRoom - 1));
    }
    std::unique_ptr<OutgoingMessage*[]> by_number_;
    void unindex(const OutgoingMessage& m, int32_t slot) {
        const uint8_t e = m.entry_of_slot[slot];
        if (m.kind == kDeliverUnreliable || e >= m.destination_count) return;
        OutgoingMessage*& place = by_number_[number_index(slot, m.channel, m.entries[e].sequence)];
        if (place == &m) place = nullptr;
    }
    void unindex_all(const OutgoingMessage& m);
    // The number a sequenced message carries to `slot` on `channel`; -1 when it carries none there.
    static int32_t number_for(const OutgoingMessage& m, int32_t slot, uint8_t channel) {
        if (m.kind == kDeliverUnreliable || m.channel != channel) return -1;
        const uint8_t e = m.entry_of_slot[slot];
        return e < m.destination_count ? int32_t{m.entries[e].sequence} : -1;
    }
    // Whether a sequenced message carries `sequence` to `slot` on `channel`.
    static bool names_number(const OutgoingMessage& m, int32_t slot, uint8_t channel, uint16_t sequence) {
        return number_for(m, slot, channel) == sequence;
    }
    // The list position of a listed message, looked for outwards from a guess; -1 when not listed.
    int32_t position_of(const OutgoingMessage* m, int32_t guess) const;
};
