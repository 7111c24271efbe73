/*
 * Writes and reads the datagram protocol's messages as plain byte copies, with no state between
 * calls. The data writers put the common header at the front, their own fields at fixed offsets
 * and then the payload; ping and pong are built as packed records and copied out whole. Reading is
 * left to the template in the header.
 */
#include "online/net/datagram_protocol.h"

#include <cstring>

int32_t control_message_length(uint8_t subtype) {
    // Indexed by subtype and equal to the sizes of the packed records: 13 for subtype 1 is the
    // 8-byte control header, a version byte and four opaque bytes.
    static constexpr int32_t kLengths[9] = {0, 13, 640, 433, 734, 12, 8, 20, 28};
    return subtype <= 8 ? kLengths[subtype] : 0;
}

int32_t write_sequenced(uint8_t* out, uint8_t type, uint16_t sequence, uint8_t sender_slot, uint8_t channel,
                        const void* payload, int32_t payload_length) {
    const int32_t length = kSequencedHeaderBytes + payload_length;
    write_message_header(out, type, static_cast<uint16_t>(length));
    // Offset 7 is odd, so the number is copied bytewise rather than stored through a pointer.
    std::memcpy(out + 7, &sequence, 2);
    out[9] = sender_slot;
    out[10] = channel;
    // With a length of 0 the payload pointer isn't touched and may be null.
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
    // Clearing comes before the header is written, so reserved bytes go out as zeros.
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

int32_t read_datagram(const uint8_t* bytes, int32_t size, DatagramVisitor& visitor, bool* out_cut) {
    return read_datagram_with(bytes, size, visitor, out_cut);
}
