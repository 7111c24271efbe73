#pragma once
// The replicated world of one session as the session state uses it: the member numbering, the
// name table, the channels that hold each remote member's messages, the named event queues the
// welcome and the member names arrive in, and one outgoing list per member. The hub carries its
// events as session data through the attached connection: a welcome goes to its member in
// fragments, a name event to every other member; only the host's data is taken in.
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "online/net/net_string_table.h"
#include "script/binding/name_handle.h"

class SessionConnection;
class StreamConsumer;
struct PeerNameRecord;

// A hub event shared by counted references: the count starts at 0 and the last release of a
// taken reference disposes it.
class HubEvent {
public:
    virtual ~HubEvent() = default;
    void add_ref() {
        if (refs_ == 0) on_first_reference();
        ++refs_;
    }
    void release() {
        if (--refs_ == 0 && may_dispose()) delete this;
    }
    int32_t refs() const { return refs_; }
    virtual NameHandle* queue_name() const = 0;

protected:
    virtual void on_first_reference() {}
    virtual bool may_dispose() const { return true; }

private:
    int32_t refs_ = 0;
};

// A slot holding one counted reference.
template <typename T>
class SharedRef {
public:
    SharedRef() = default;
    explicit SharedRef(T* p) { assign(p); }
    SharedRef(const SharedRef&) = delete;
    SharedRef& operator=(const SharedRef&) = delete;
    ~SharedRef() { assign(nullptr); }
    void assign(T* p) {
        if (p) p->add_ref();
        if (p_) p_->release();
        p_ = p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

class PeerNameEvent final : public HubEvent {
public:
    PeerNameEvent(int32_t member_index, NameHandle* name);
    ~PeerNameEvent() override;
    NameHandle* queue_name() const override { return queue(); }
    static NameHandle* queue();
    static int32_t shared_value();
    static void set_shared_value(int32_t v);
    int32_t member_index;
    NameHandle* name;  // one reference held
};

class SessionWelcome final : public HubEvent {
public:
    NameHandle* queue_name() const override { return queue(); }
    static NameHandle* queue();
    int32_t member_index = -1;
    int32_t host_index = -1;
    std::vector<uint8_t> session_blob;
    std::vector<uint8_t> names;  // the host's serialised name table
};

// One received message: a payload reader over bytes of exactly the message's size.
struct SessionMessage {
    struct Reader {
        const uint8_t* data;
        uint32_t size;
        uint32_t position;
        uint32_t capacity_word;
    };
    uint8_t flag;
    Reader reader;
    uint8_t* bytes;  // engine heap

    static SessionMessage* create(const uint8_t* data, uint32_t size);
    static void destroy(SessionMessage* m);
};

// A member's queue of received messages.
class PeerChannel {
public:
    static constexpr int32_t kCapacity = 1024;
    enum class Identity : uint8_t { kJoining, kRemote };

    PeerChannel(Identity identity, int32_t slot_id, int32_t member_index, int32_t registration_index);
    ~PeerChannel();
    PeerChannel(const PeerChannel&) = delete;
    PeerChannel& operator=(const PeerChannel&) = delete;

    int32_t registration_index() const { return registration_index_; }
    int32_t member_index() const { return member_index_; }
    Identity identity() const { return identity_; }
    int32_t count() const { return count_; }
    // Queues the message, or destroys it when the channel is full; false then.
    bool push(SessionMessage* m);
    // The oldest message (the caller owns it), or null.
    SessionMessage* pop();

private:
    Identity identity_;
    [[maybe_unused]] int32_t slot_id_;
    int32_t member_index_;
    int32_t registration_index_;
    int32_t head_ = 0;
    int32_t count_ = 0;
    int32_t capacity_ = kCapacity;
    SessionMessage* messages_[kCapacity];
};

class SessionHub : private NetStringOwner {
public:
    // The type bytes of the hub's session data (the entry stream uses 0).
    static constexpr uint8_t kWelcomeFragment = 0x10;
    static constexpr uint8_t kNameEvent = 0x11;
    // Name references of the name table (id, length field, text when the length is not 0; each
    // field little-endian, two bytes) and their acknowledgements (the ids, two bytes each).
    static constexpr uint8_t kNameRefs = 0x12;
    static constexpr uint8_t kNameAcks = 0x13;
    // A joining member that gave up waiting for its welcome tells the host: the welcome bytes
    // it had and their total (each four bytes, little-endian).
    static constexpr uint8_t kJoinGivenUp = 0x14;
    // A joining member whose welcome arrived tells the host (no body): its join is complete.
    static constexpr uint8_t kJoinComplete = 0x15;
    // Each member names from its own share of the table's ids: member m from m * this on.
    static constexpr uint16_t kIdsPerMember = kNetStringIds / 8;
    static constexpr uint32_t kNameRefBytes = 1000;
    static constexpr uint32_t kFragmentBytes = 1000;
    static constexpr uint32_t kWelcomeLimit = 1u << 20;
    static constexpr uint32_t kNameBytes = 255;

    SessionHub(void* engine_context, int32_t member_capacity, bool flag);
    ~SessionHub();
    SessionHub(const SessionHub&) = delete;
    SessionHub& operator=(const SessionHub&) = delete;

    void set_connection(SessionConnection* c) { connection_ = c; }
    bool instrumented() const { return instrumented_; }
    void set_instrumented(bool on) { instrumented_ = on; }
    void begin_frame(int64_t time) { frame_time_ = time; }
    int64_t frame_time() const { return frame_time_; }
    int32_t sample(int64_t time);
    // Sends every member's outgoing events.
    void flush(int64_t time);
    void reset_statistics() { ++statistics_resets_; }
    // Takes in the session data waiting in the channels.
    void advance(float dt, int64_t time);
    int32_t end_counter() const { return end_counter_; }
    void signal_end() { ++end_counter_; }
    // Starts the hub as member `local_index`: the name table gives new names ids of that
    // member's share from now on.
    void start(int32_t local_index);
    // The joiner's start: the host's serialised table replaces the name table, names only this
    // member had are kept under ids of its own share.
    void adopt_names(const uint8_t* bytes, uint32_t size);
    // Sends the name table's unacknowledged names to the members that lack them and takes the
    // acknowledgements in: the joiner's own names go to the host, the host's own names and those
    // it learned from one member go to every other member.
    void exchange_names();
    void reset();
    int32_t host_member_index() const { return host_index_; }
    void set_host_member_index(int32_t index) { host_index_ = index; }
    int32_t local_member_index() const { return local_index_; }
    NetStringTable& names() { return *names_; }
    void register_channel(PeerChannel* c);
    void unregister_channel(PeerChannel* c);
    PeerChannel* channel(int32_t registration_index) const;
    // The queue of that name after the channels' data is taken in; null when the name is not a
    // queue of the hub.
    std::deque<HubEvent*>* queue(NameHandle* name);
    void append_outgoing(int32_t member_index, SessionWelcome* welcome);
    // The welcome bytes a joining member assembled so far, and their total (0 before the first).
    uint32_t welcome_received() const { return static_cast<uint32_t>(assembly_.size()); }
    uint32_t welcome_total() const { return assembly_total_; }
    void send_join_given_up(int32_t host_index, uint32_t received, uint32_t total);
    void send_join_complete(int32_t host_index);
    // The names one message of the hub's data carries (its name references; 0 for any other).
    static int32_t count_names(const uint8_t* data, uint32_t size);
    // On the host: the members whose welcome is on its way. A join-given-up is taken only from one
    // of them (the member is then to be dropped: take_given_up), and its join is complete once it
    // said so (kJoinComplete).
    void expect_join(int32_t member_index) {
        if (member_index >= 0 && member_index < 8) joining_ |= static_cast<uint8_t>(1u << member_index);
    }
    bool join_expected(int32_t member_index) const {
        return member_index >= 0 && member_index < 8 && ((joining_ >> member_index) & 1u);
    }
    void forget_join(int32_t member_index) {
        if (member_index >= 0 && member_index < 8) joining_ &= static_cast<uint8_t>(~(1u << member_index));
    }
    bool any_join_expected() const { return joining_ != 0; }
    // The next member that gave its join up and is still to be dropped; false when none is.
    bool take_given_up(int32_t* out_member);
    // What a member that gave up had of its welcome; false (and the figures kept) when it did not.
    bool take_given_up_figures(int32_t member_index, uint32_t* received, uint32_t* total);
    // Queues the event here and sends it to every other member.
    void post(PeerNameEvent* event);
    int32_t statistics_resets() const { return statistics_resets_; }
    int32_t rejected() const { return rejected_; }

    // What the session state shows of the members through the hub: their names (eight records,
    // null for a member without one) and the entry stream.
    void set_view(PeerNameRecord* const* names, const StreamConsumer* stream) {
        member_names_ = names;
        stream_ = stream;
    }
    const PeerNameRecord* member_name(int32_t member_index) const {
        return member_names_ && member_index >= 0 && member_index < 8 ? member_names_[member_index] : nullptr;
    }
    const StreamConsumer* stream() const { return stream_; }

private:
    void announce(uint16_t id) override { announcements_.push_back(id); }
    bool next_acknowledgement(uint16_t* out_id) override;
    void take_name_refs(int32_t sender, const uint8_t* data, uint32_t size);
    void take_name_acks(int32_t sender, const uint8_t* data, uint32_t size);
    // A name reference whose text no table holds (`field`: its length field, `length`: the text
    // up to its first zero byte): counted, and reported once a member.
    void refuse_name_ref(int32_t sender, uint16_t id, uint32_t field, size_t length);
    // The members a name must reach: the other members but the one whose share the id is of (a
    // joiner sends to the host only).
    uint8_t name_recipients(uint16_t id) const;
    void clear_name_exchange();
    void take_in(PeerChannel& channel);
    void take_message(PeerChannel& channel, const uint8_t* data, uint32_t size);
    void send_to(int32_t member_index, const uint8_t* data, uint32_t size);
    void clear_queues();

    SessionConnection* connection_ = nullptr;
    PeerNameRecord* const* member_names_ = nullptr;
    const StreamConsumer* stream_ = nullptr;
    std::unique_ptr<NetStringTable> names_;
    PeerChannel* channels_[8] = {};
    std::deque<HubEvent*> name_queue_;
    std::deque<HubEvent*> welcome_queue_;
    std::vector<SessionWelcome*> outgoing_[8];
    std::vector<uint8_t> assembly_;
    // Ids announced by the table's publish step (names learned from one member, to go on to
    // the others), ids sent and the members whose acknowledgement they wait for, and ids every
    // recipient acknowledged (taken by the publish step).
    struct NameInFlight {
        uint16_t id;
        uint8_t waiting;  // one bit per member
    };
    // Name messages a joiner received before it was a member, with their sender.
    struct EarlyNames {
        int32_t sender;
        std::vector<uint8_t> bytes;
    };
    std::vector<EarlyNames> early_names_;
    std::vector<uint16_t> announcements_;
    std::vector<NameInFlight> in_flight_;
    std::deque<uint16_t> acknowledged_;
    uint32_t assembly_total_ = 0;
    int64_t frame_time_ = 0;
    [[maybe_unused]] int32_t member_capacity_;
    int32_t host_index_ = 0;
    int32_t local_index_ = -1;
    int32_t end_counter_ = 0;
    int32_t statistics_resets_ = 0;
    int32_t rejected_ = 0;
    uint8_t refused_refs_ = 0;  // members whose refused name reference was reported
    uint8_t joining_ = 0;       // members whose welcome is on its way (host)
    uint8_t to_drop_ = 0;       // members that gave up and are still to be dropped (host)
    uint8_t gave_up_ = 0;       // members that gave up, their figures not yet taken (host)
    struct GivenUp {
        uint32_t received, total;
    };
    GivenUp given_up_[8] = {};
    bool instrumented_ = false;
};
