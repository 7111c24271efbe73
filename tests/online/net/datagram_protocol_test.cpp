// The datagram reader against hand-written bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/net/datagram_protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Header bytes written out by hand: the tag's stored bytes read "eXmQ".
Bytes header(uint8_t type, uint16_t length) {
    // The length goes in low byte first and counts these seven bytes too. It is taken as given,
    // not checked against what follows, so a test can claim a length that is wrong on purpose.
    return {'e', 'X', 'm', 'Q', type, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
}
// Joins the parts in order. A bare braced list such as {5, 0, 'x'} converts to Bytes, which lets
// message bodies be written inline beside header().
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes keep_alive() { return header(11, 7); }
// Nine is the header plus a two-byte sequence, low byte first: 513 becomes 1, 2. The channel has
// no byte of its own; type 2 stands for channel 0 and type 3 for channel 1.
Bytes ack(uint8_t type, uint16_t seq) { return cat({header(type, 9), {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8)}}); }
// The 11 covers the header, the sequence, the fixed byte 3 and the channel, so a two-character
// payload gives a length of 13. The visitor is never handed the byte 3, so only the writer test
// checks it.
Bytes sequenced(uint8_t type, uint16_t seq, uint8_t channel, const std::string& payload) {
    Bytes b = cat({header(type, static_cast<uint16_t>(11 + payload.size())),
                   {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), 3, channel}});
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Records every call as a line of text.
class Log final : public DatagramVisitor {
public:
    std::vector<std::string> lines;
    void on_ack(uint8_t channel, uint16_t sequence) override {
        lines.push_back("ack " + std::to_string(channel) + " " + std::to_string(sequence));
    }
    void on_sequenced(uint8_t type, uint16_t sequence, uint8_t channel, const uint8_t* payload, int32_t n) override {
        // The payload is a slice of the datagram with no terminator, so the string must be built
        // from n.
        lines.push_back("seq " + std::to_string(type) + " " + std::to_string(sequence) + " " + std::to_string(channel) +
                        " " + std::string(reinterpret_cast<const char*>(payload), static_cast<size_t>(n)));
    }
    void on_unreliable(uint8_t channel, const uint8_t* payload, int32_t n) override {
        lines.push_back("unr " + std::to_string(channel) + " " +
                        std::string(reinterpret_cast<const char*>(payload), static_cast<size_t>(n)));
    }
    void on_keep_alive() override { lines.push_back("alive"); }
    void on_control(const uint8_t* m, int32_t n) override {
        // m points at the start of the whole message, so m[7] is the first byte after the header,
        // the subtype, and n includes the header.
        lines.push_back("ctl " + std::to_string(m[7]) + " " + std::to_string(n));
    }
    // std::to_string prints six decimals, hence "1.500000" for 1.5 in the expected lines.
    void on_ping(double t) override { lines.push_back("ping " + std::to_string(t)); }
    void on_pong(double e, double r) override { lines.push_back("pong " + std::to_string(e) + " " + std::to_string(r)); }
};

std::vector<std::string> read(const Bytes& b) {
    Log log;
    read_datagram(b.data(), static_cast<int32_t>(b.size()), log);
    return log.lines;
}

TEST(DatagramProtocol, WritersProduceTheWireBytes) {
    uint8_t out[64];
    ASSERT_EQ(write_keep_alive(out), 7);
    EXPECT_EQ(Bytes(out, out + 7), keep_alive());
    ASSERT_EQ(write_ack(out, 1, 0x1234), 9);
    EXPECT_EQ(Bytes(out, out + 9), ack(3, 0x1234));
    ASSERT_EQ(write_sequenced(out, kMsgOnArrival, 0xBEEF, 3, 1, "hi", 2), 13);
    EXPECT_EQ(Bytes(out, out + 13), sequenced(7, 0xBEEF, 1, "hi"));
    ASSERT_EQ(write_unreliable(out, 5, 0, "x", 1), 10);
    EXPECT_EQ(Bytes(out, out + 10), cat({header(8, 10), {5, 0, 'x'}}));
    // A ping at 1.5 s: the double's bytes 00 .. 00 f8 3f at +12.
    ASSERT_EQ(write_ping(out, 1.5), 20);
    EXPECT_EQ(Bytes(out, out + 20), cat({header(1, 20), {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}}));
}

TEST(DatagramProtocol, ControlLengthsBySubtype) {
    const int32_t expected[] = {13, 640, 433, 734, 12, 8, 20, 28};
    // Entry s - 1 belongs to subtype s, and the lengths include the header: subtype 7, the ping,
    // is 20. The int cast makes a failure print a number, not a character.
    for (uint8_t s = 1; s <= 8; ++s) EXPECT_EQ(control_message_length(s), expected[s - 1]) << int(s);
    // Zero is the answer for a subtype outside 1 to 8.
    EXPECT_EQ(control_message_length(0), 0);
    EXPECT_EQ(control_message_length(9), 0);
}

TEST(DatagramProtocol, ReadsEveryKindInOrder) {
    Bytes ping = cat({header(1, 20), {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}});
    // Subtype 5 with four more bytes makes 12, the length listed for it. It arrives through
    // on_control, while subtype 7 arrives through on_ping.
    Bytes refusal = cat({header(1, 12), {5, 4, 0, 0, 0}});
    // Each message starts where the previous length ends, so one misread length would upset every
    // line after it. The empty payload of type 7 leaves a trailing space in its expected line.
    const Bytes d = cat({keep_alive(), ack(2, 513), sequenced(6, 9, 0, "ab"), sequenced(4, 10, 1, "c"),
                         sequenced(7, 11, 0, ""), cat({header(8, 11), {0, 1, 'u', 'v'}}), ping, refusal});
    EXPECT_EQ(read(d), (std::vector<std::string>{"alive", "ack 0 513", "seq 6 9 0 ab", "seq 6 10 1 c", "seq 7 11 0 ",
                                                 "unr 1 uv", "ping 1.500000", "ctl 5 12"}));
}

TEST(DatagramProtocol, CutsAndSkips) {
    // A keep-alive placed after the message under test tells the two outcomes apart: a skipped
    // message still lets its "alive" through, while a stop loses it. Skipped messages must carry
    // as many bytes as their length claims, or the next header would be read from the wrong place.
    struct Case {
        const char* name;
        Bytes datagram;
        std::vector<std::string> lines;
    };
    Bytes bad_tag = keep_alive();
    bad_tag[0] = 'f';
    const Case cases[] = {
        {"bad third tag delivers two", cat({ack(2, 1), ack(3, 2), bad_tag, keep_alive()}), {"ack 0 1", "ack 1 2"}},
        {"type 0 stops", cat({keep_alive(), header(0, 7), keep_alive()}), {"alive"}},
        {"type 12 stops", cat({keep_alive(), header(12, 7), keep_alive()}), {"alive"}},
        {"types 9 and 10 skipped", cat({header(9, 10), {1, 2, 3}, header(10, 7), keep_alive()}), {"alive"}},
        {"control of length 7 skipped", cat({header(1, 7), keep_alive()}), {"alive"}},
        {"ack of length 10 skipped", cat({header(2, 10), {1, 0, 0}, keep_alive()}), {"alive"}},
        {"sequenced shorter than 11 skipped", cat({header(6, 10), {1, 0, 0}, keep_alive()}), {"alive"}},
        {"unreliable shorter than 9 skipped", cat({header(8, 8), {0}, keep_alive()}), {"alive"}},
        {"channel 2 skipped", cat({sequenced(6, 1, 2, "z"), keep_alive()}), {"alive"}},
        {"ping of length 21 skipped", cat({header(1, 21), Bytes(14, 0), keep_alive()}), {"alive"}},
        {"control subtype 0 and 9 ignored", cat({header(1, 8), {0}, header(1, 8), {9}, keep_alive()}), {"alive"}},
        {"keep-alive of any length", cat({header(11, 9), {0, 0}, keep_alive()}), {"alive", "alive"}},
        {"length below the header stops", cat({keep_alive(), header(11, 3), keep_alive()}), {"alive"}},
        {"length past the bytes stops", cat({keep_alive(), header(11, 30), keep_alive()}), {"alive"}},
        {"a short tail stops", cat({keep_alive(), {'e', 'X', 'm'}}), {"alive"}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.datagram), c.lines) << c.name;
}

TEST(DatagramProtocol, LengthsSummingPast1200Cut) {
    Bytes big = sequenced(6, 1, 0, std::string(1180, 'p'));  // 1,191 bytes
    Bytes d = cat({big, keep_alive()});                         // 1,198: both read
    EXPECT_EQ(read(d).size(), 2u);
    // Only the message that crosses the limit is lost; the two before it are still delivered, so
    // the count stays at 2.
    d = cat({big, keep_alive(), keep_alive()});  // 1,205: the last one crosses 1,200
    EXPECT_EQ(read(d).size(), 2u);
}

}  // namespace
