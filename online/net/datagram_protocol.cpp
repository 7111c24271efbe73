#include "online/net/datagram_protocol.h"

#include <cstring>

int32_t control_message_length(uint8_t subtype) {
    static constexpr int32_t kLengths[9] = {0, 13, 640, 433, 734, 12, 8, 20, 28};
    return subtype <= 8 ? kLengths[subtype] : 0;
}

int32_t write_message_header(uint8_t* out, uint8_t type, uint16_t length) {
    const MessageHeader h{kDatagramTag, type, length};
    std::memcpy(out, &h, sizeof h);
    return kMessageHeaderBytes;
}

int32_t write_ack(uint8_t* out, uint8_t channel, uint16_t sequence) {
    write_message_header(out, channel == 0 ? kMsgAck0 : kMsgAck1, kAckBytes);
    std::memcpy(out + 7, &sequence, 2);
    return kAckBytes;
}

int32_t write_sequenced(uint8_t* out, uint8_t type, uint16_t sequence, uint8_t sender_slot, uint8_t channel,
                        const void* payload, int32_t payload_length) {
    const int32_t length = kSequencedHeaderBytes + payload_length;
    write_message_header(out, type, static_cast<uint16_t>(length));
    std::memcpy(out + 7, &sequence, 2);
    out[9] = sender_slot;
    out[10] = channel;
    if (payload_length > 0) std::memcpy(out + 11, payload, static_cast<size_t>(payload_length));
    return length;
}

int32_t write_unreliable(uint8_t* out, uint8_t sender_slot, uint8_t channel, const void* payload,
                         int32_t payload_length) {
    const int32_t length = kUnreliableHeaderBytes + payload_length;
    write_message_header(out, kMsgUnreliable, static_cast<uint16_t>(length));
    out[7] = sender_slot;
    out[8] = channel;
    if (payload_length > 0) std::memcpy(out + 9, payload, static_cast<size_t>(payload_length));
    return length;
}

int32_t write_keep_alive(uint8_t* out) { return write_message_header(out, kMsgKeepAlive, kMessageHeaderBytes); }

void init_control(void* message, uint8_t subtype) {
    const int32_t length = control_message_length(subtype);
    std::memset(message, 0, static_cast<size_t>(length));
    auto* c = static_cast<ControlHeader*>(message);
    c->header = MessageHeader{kDatagramTag, kMsgControl, static_cast<uint16_t>(length)};
    c->subtype = subtype;
}

int32_t write_ping(uint8_t* out, double sender_clock) {
    PingMsg m;
    init_control(&m, kCtlPing);
    m.sender_clock = sender_clock;
    std::memcpy(out, &m, sizeof m);
    return static_cast<int32_t>(sizeof m);
}

int32_t write_pong(uint8_t* out, double echoed_clock, double responder_clock) {
    PongMsg m;
    init_control(&m, kCtlPong);
    m.echoed_clock = echoed_clock;
    m.responder_clock = responder_clock;
    std::memcpy(out, &m, sizeof m);
    return static_cast<int32_t>(sizeof m);
}

namespace {
int32_t cut(bool* out_cut, int32_t acted) {
    if (out_cut) *out_cut = true;
    return acted;
}
}  // namespace

int32_t read_datagram(const uint8_t* bytes, int32_t size, DatagramVisitor& visitor, bool* out_cut) {
    if (out_cut) *out_cut = false;
    int32_t acted = 0;
    int32_t sum = 0;
    int32_t remaining = size;
    const uint8_t* p = bytes;
    while (remaining > 0) {
        if (remaining < kMessageHeaderBytes) return cut(out_cut, acted);
        MessageHeader h;
        std::memcpy(&h, p, sizeof h);
        if (h.tag != kDatagramTag) return cut(out_cut, acted);
        if (h.type < 1 || h.type > 11) return cut(out_cut, acted);
        const int32_t length = h.length;
        // A length shorter than the header would read the same bytes again; one past the bytes
        // received would read beyond them.
        if (length < kMessageHeaderBytes || length > remaining) return cut(out_cut, acted);
        sum += length;
        if (sum > kMaxDatagramBytes) return cut(out_cut, acted);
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
