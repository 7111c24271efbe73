#pragma once
// The datagram session protocol: little-endian messages of a 7-byte header {tag, type, length}
// concatenated into datagrams of at most 1,200 bytes. The link-level messages (acknowledgements,
// sequenced and unreliable data, keep-alives, ping and pong) travel inside the datagrams the
// link builds; the session control messages (query, description, join, accept, refusal, leave)
// travel alone.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the wire records are read in place");

constexpr uint32_t kDatagramTag = 0x516d5865;  // the bytes read "eXmQ"
constexpr int32_t kMaxDatagramBytes = 1200;
constexpr int32_t kMessageHeaderBytes = 7;
constexpr int32_t kSequencedHeaderBytes = 11;
constexpr int32_t kUnreliableHeaderBytes = 9;
constexpr int32_t kAckBytes = 9;
constexpr int32_t kMaxSequencedPayload = kMaxDatagramBytes - kSequencedHeaderBytes;  // 1,189

enum MessageType : uint8_t {
    kMsgControl = 1,
    kMsgAck0 = 2,
    kMsgAck1 = 3,
    kMsgSequenced4 = 4,  // read as in-order, never written
    kMsgSequenced5 = 5,  // read as in-order, never written
    kMsgInOrder = 6,
    kMsgOnArrival = 7,
    kMsgUnreliable = 8,
    kMsgReserved9 = 9,
    kMsgReserved10 = 10,
    kMsgKeepAlive = 11,
};

enum ControlSubtype : uint8_t {
    kCtlQuery = 1,
    kCtlDescription = 2,
    kCtlJoinRequest = 3,
    kCtlJoinAccept = 4,
    kCtlRefusal = 5,
    kCtlLeave = 6,
    kCtlPing = 7,
    kCtlPong = 8,
};

#pragma pack(push, 1)
struct MessageHeader {
    uint32_t tag;
    uint8_t type;
    uint16_t length;
};
struct ControlHeader {
    MessageHeader header;
    uint8_t subtype;
};
struct SessionQueryMsg {
    ControlHeader control;
    uint8_t version;
    uint8_t opaque[4];
};
struct SessionDescriptionMsg {
    ControlHeader control;
    uint8_t version;
    int32_t session_key;
    uint8_t session_identity[32];
    uint8_t identity_extra;
    uint8_t description[344];
    uint64_t lobby_identity;
    uint8_t reserved[112];
    uint16_t eight;  // always 8
    char name[128];
};
struct JoinRequestMsg {
    ControlHeader control;
    uint8_t version;
    int32_t session_key;
    uint8_t payload[256];
    uint8_t extra_byte;
    uint16_t extra_count;
    uint8_t requester_identity[33];
    char requester_name[128];
};
struct JoinAcceptMsg {
    ControlHeader control;
    uint8_t slot;
    uint8_t payload[256];
    uint8_t extra_byte;
    uint16_t extra_count;
    uint8_t description[344];
    uint8_t extra_data[120];
    uint16_t extra_data_count;
};
struct RefusalMsg {
    ControlHeader control;
    int32_t reason;
};
struct LeaveMsg {
    ControlHeader control;
};
struct PingMsg {
    ControlHeader control;
    uint8_t reserved[4];
    double sender_clock;
};
struct PongMsg {
    ControlHeader control;
    uint8_t reserved[4];
    double echoed_clock;
    double responder_clock;
};
#pragma pack(pop)

static_assert(sizeof(MessageHeader) == 7 && offsetof(MessageHeader, type) == 4 && offsetof(MessageHeader, length) == 5);
static_assert(sizeof(ControlHeader) == 8);
static_assert(sizeof(SessionQueryMsg) == 13 && offsetof(SessionQueryMsg, version) == 8);
static_assert(sizeof(SessionDescriptionMsg) == 640 && offsetof(SessionDescriptionMsg, session_key) == 9 &&
              offsetof(SessionDescriptionMsg, session_identity) == 13 && offsetof(SessionDescriptionMsg, identity_extra) == 45 &&
              offsetof(SessionDescriptionMsg, description) == 46 && offsetof(SessionDescriptionMsg, lobby_identity) == 390 &&
              offsetof(SessionDescriptionMsg, reserved) == 398 && offsetof(SessionDescriptionMsg, eight) == 510 &&
              offsetof(SessionDescriptionMsg, name) == 512);
static_assert(sizeof(JoinRequestMsg) == 433 && offsetof(JoinRequestMsg, session_key) == 9 &&
              offsetof(JoinRequestMsg, payload) == 13 && offsetof(JoinRequestMsg, extra_byte) == 269 &&
              offsetof(JoinRequestMsg, extra_count) == 270 && offsetof(JoinRequestMsg, requester_identity) == 272 &&
              offsetof(JoinRequestMsg, requester_name) == 305);
static_assert(sizeof(JoinAcceptMsg) == 734 && offsetof(JoinAcceptMsg, slot) == 8 && offsetof(JoinAcceptMsg, payload) == 9 &&
              offsetof(JoinAcceptMsg, extra_byte) == 265 && offsetof(JoinAcceptMsg, extra_count) == 266 &&
              offsetof(JoinAcceptMsg, description) == 268 && offsetof(JoinAcceptMsg, extra_data) == 612 &&
              offsetof(JoinAcceptMsg, extra_data_count) == 732);
static_assert(sizeof(RefusalMsg) == 12 && offsetof(RefusalMsg, reason) == 8);
static_assert(sizeof(LeaveMsg) == 8);
static_assert(sizeof(PingMsg) == 20 && offsetof(PingMsg, sender_clock) == 12);
static_assert(sizeof(PongMsg) == 28 && offsetof(PongMsg, echoed_clock) == 12 && offsetof(PongMsg, responder_clock) == 20);

// The whole length of a control message of subtypes 1 to 8 (0 for others).
int32_t control_message_length(uint8_t subtype);

// Writers: each fills `out` (room for the whole message) and returns the bytes written.
// Inline, as the acknowledgement writer built on it is: the link writes one per message received.
inline int32_t write_message_header(uint8_t* out, uint8_t type, uint16_t length) {
    const MessageHeader h{kDatagramTag, type, length};
    std::memcpy(out, &h, sizeof h);
    return kMessageHeaderBytes;
}
inline int32_t write_ack(uint8_t* out, uint8_t channel, uint16_t sequence) {
    write_message_header(out, channel == 0 ? kMsgAck0 : kMsgAck1, kAckBytes);
    std::memcpy(out + 7, &sequence, 2);
    return kAckBytes;
}
int32_t write_sequenced(uint8_t* out, uint8_t type, uint16_t sequence, uint8_t sender_slot, uint8_t channel,
                        const void* payload, int32_t payload_length);
int32_t write_unreliable(uint8_t* out, uint8_t sender_slot, uint8_t channel, const void* payload,
                         int32_t payload_length);
int32_t write_keep_alive(uint8_t* out);
int32_t write_ping(uint8_t* out, double sender_clock);
int32_t write_pong(uint8_t* out, double echoed_clock, double responder_clock);
// A control message of the given subtype with its header and zeroed body.
void init_control(void* message, uint8_t subtype);

// What a datagram reader acts on. Each call gets a message whose length meets its type's rule.
class DatagramVisitor {
public:
    virtual ~DatagramVisitor() = default;
    virtual void on_ack(uint8_t channel, uint16_t sequence) = 0;
    // type 7 arrives as kMsgOnArrival; types 4, 5 and 6 as kMsgInOrder.
    virtual void on_sequenced(uint8_t type, uint16_t sequence, uint8_t channel, const uint8_t* payload,
                              int32_t payload_length) = 0;
    virtual void on_unreliable(uint8_t channel, const uint8_t* payload, int32_t payload_length) = 0;
    virtual void on_keep_alive() = 0;
    // Subtypes 1 to 6, the whole message with its header.
    virtual void on_control(const uint8_t* message, int32_t length) = 0;
    virtual void on_ping(double sender_clock) = 0;
    virtual void on_pong(double echoed_clock, double responder_clock) = 0;
};

// Reads one datagram of `size` bytes. A wrong tag, a type outside 1 to 11, a length below the
// header or past the bytes received, or lengths summing past 1,200 cut the datagram at that
// message; messages whose length does not meet their type's rule are skipped. Returns the number
// of messages handed to the visitor; *out_cut (when given) tells whether the datagram was cut.
int32_t read_datagram(const uint8_t* bytes, int32_t size, DatagramVisitor& visitor, bool* out_cut = nullptr);

// The same reader for a visitor whose type is known where it is called (its calls are then direct):
// `Visitor` has the member functions of DatagramVisitor.
template <typename Visitor>
int32_t read_datagram_with(const uint8_t* bytes, int32_t size, Visitor& visitor, bool* out_cut) {
    if (out_cut) *out_cut = false;
    int32_t acted = 0;
    int32_t sum = 0;
    int32_t remaining = size;
    const uint8_t* p = bytes;
    auto cut = [&] {
        if (out_cut) *out_cut = true;
        return acted;
    };
    while (remaining > 0) {
        if (remaining < kMessageHeaderBytes) return cut();
        MessageHeader h;
        std::memcpy(&h, p, sizeof h);
        if (h.tag != kDatagramTag) return cut();
        if (h.type < 1 || h.type > 11) return cut();
        const int32_t length = h.length;
        // A length shorter than the header would read the same bytes again; one past the bytes
        // received would read beyond them.
        if (length < kMessageHeaderBytes || length > remaining) return cut();
        sum += length;
        if (sum > kMaxDatagramBytes) return cut();
        switch (h.type) {
            case kMsgAck0:
            case kMsgAck1:
                if (length == kAckBytes) {
                    uint16_t seq;
                    std::memcpy(&seq, p + 7, 2);
                    visitor.on_ack(h.type == kMsgAck0 ? 0 : 1, seq);
                    ++acted;
                }
                break;
            case kMsgSequenced4:
            case kMsgSequenced5:
            case kMsgInOrder:
            case kMsgOnArrival:
                if (length >= kSequencedHeaderBytes && p[10] <= 1) {
                    uint16_t seq;
                    std::memcpy(&seq, p + 7, 2);
                    visitor.on_sequenced(h.type == kMsgOnArrival ? kMsgOnArrival : kMsgInOrder, seq, p[10], p + 11,
                                         length - kSequencedHeaderBytes);
                    ++acted;
                }
                break;
            case kMsgUnreliable:
                if (length >= kUnreliableHeaderBytes && p[8] <= 1) {
                    visitor.on_unreliable(p[8], p + 9, length - kUnreliableHeaderBytes);
                    ++acted;
                }
                break;
            case kMsgKeepAlive:
                visitor.on_keep_alive();
                ++acted;
                break;
            case kMsgControl:
                if (length >= 8) {
                    const uint8_t subtype = p[7];
                    if (subtype >= kCtlQuery && subtype <= kCtlLeave) {
                        visitor.on_control(p, length);
                        ++acted;
                    } else if (subtype == kCtlPing && length == static_cast<int32_t>(sizeof(PingMsg))) {
                        double t;
                        std::memcpy(&t, p + 12, 8);
                        visitor.on_ping(t);
                        ++acted;
                    } else if (subtype == kCtlPong && length == static_cast<int32_t>(sizeof(PongMsg))) {
                        double echo, theirs;
                        std::memcpy(&echo, p + 12, 8);
                        std::memcpy(&theirs, p + 20, 8);
                        visitor.on_pong(echo, theirs);
                        ++acted;
                    }
                }
                break;
            default:  // 9 and 10: reserved, skipped
                break;
        }
        p += length;
        remaining -= length;
    }
    return acted;
}
