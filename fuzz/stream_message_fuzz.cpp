// The replicated entry stream's messages from peers. Input: a run of messages, each a sender
// byte (any value, so out-of-range senders are tried too), a length byte and that many bytes;
// every message reaches the stream's relay as the connection would deliver it and the consumer
// applies the queue after each one.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/session/entry_stream.h"
#include "online/session/session_description.h"

namespace {

// Feeds framed peer messages through a consumer's relay, then checks the entries it keeps. The
// description and connection are stubs with fixed answers, and the connection keeps one piece of
// state, the balance of watch and unwatch calls. Each frame goes to the relay first and is then
// applied by the consumer, so the checks on entry count and member index see the state after every
// message. The watch balance is compared with the entries left once the input is used up.
struct Description final : SessionDescription {
    int32_t recording_value() const override { return 0; }
    int32_t member_capacity() const override { return 4; }
    int32_t entries_per_member() const override { return 2; }
    NameHandle* session_name() const override { return StringPool::instance().empty(); }
};

// Three members; every call is accepted and forgotten.
struct Connection final : SessionConnection {
    bool receive(uint8_t*, uint32_t, uint32_t*, int32_t*) override { return false; }
    // Only sizes and recipient counts are checked; the bytes themselves are dropped, so nothing
    // sent comes back as input.
    void send(const uint8_t*, uint32_t size, const uint8_t*, int32_t count, bool) override {
        if (size != kStreamMessageBytes || count < 1) fuzz::fail("stream send of a wrong size");
    }
    void add_listener(SessionListener*) override {}
    void remove_listener(SessionListener*) override {}
    void set_open(bool, bool, bool) override {}
    void close() override {}
    PendingJoinRequest* next_pending_request() override { return nullptr; }
    void admit_request(PendingJoinRequest*) override {}
    void dispose_request(PendingJoinRequest*, int32_t) override {}
    // Writes two bytes whatever room the caller passes, so the buffer must hold at least two. The
    // recipients 1 and 2 are the members other than the local member 0.
    int32_t fill_recipients(uint8_t* out, int32_t, int32_t) override {
        out[0] = 1;
        out[1] = 2;
        return 2;
    }
    int32_t member_count() override { return 3; }
    const SessionMemberInfo* member_info(int32_t) override { return nullptr; }
    int32_t host_member_index() override { return 0; }
    void publish_entry(const void*, bool) override {}
    void retract_entry(const PeerEndpoint&) override {}
    // Each watch must be undone by one unwatch when its entry goes, or the final comparison with
    // the remaining entries fails.
    void watch_entry(const uint8_t*) override { ++watched; }
    void unwatch_entry(const uint8_t*) override { --watched; }
    int32_t local_member_index() override { return 0; }
    int32_t connection_state() override { return 1; }
    void set_member_active(int32_t, bool) override {}
    bool is_closed() override { return false; }
    int32_t watched = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    Description description;
    Connection connection;
    StreamConsumer stream(nullptr, &description);
    stream.attach(&connection);
    size_t at = 0;
    // A frame needs both header bytes; a single byte left at the end is ignored.
    while (at + 2 <= size) {
        // The signed cast makes negative senders reachable: 0xFF becomes -1 and 0x80 becomes -128.
        const int32_t sender = static_cast<int8_t>(data[at]);
        // The length is cut to what is left, so the relay is never handed bytes past the input.
        // With size 10, at 4 and a length byte of 200, n is 4.
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        stream.relay().on_message(data + at + 2, static_cast<uint32_t>(n), sender);
        // Moves on by at least the two header bytes, so empty messages cannot stall the loop.
        at += 2 + n;
        stream.process_incoming();
        // Each of the eight member slots keeps at most its share.
        if (stream.remote_entries().size() > 16) fuzz::fail("remote entries past every member's share");
        for (const StreamEntry& e : stream.remote_entries())
            if (e.member_index < 0 || e.member_index > 7) fuzz::fail("remote entry of no member");
    }
    // Holds for an empty input too, where both sides must be zero.
    if (connection.watched != static_cast<int32_t>(stream.remote_entries().size())) fuzz::fail("watch count drifted");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    // Starts from the default record, so a seed differs from it only in kind, first key byte and
    // flags.
    auto message = [](int32_t kind, uint8_t key, uint32_t flags) {
        StreamRecord r = StreamRecord::defaults();
        r.kind = kind;
        r.key[0] = key;
        r.flags = flags;
        uint8_t m[kStreamMessageBytes];
        write_stream_message(r, m);
        return std::vector<uint8_t>(m, m + sizeof m);
    };
    // The length is stored in one byte, so a part must not exceed 255 bytes or its frame would be
    // split wrongly on reading.
    auto framed = [](std::vector<std::vector<uint8_t>> parts, uint8_t sender) {
        std::vector<uint8_t> out;
        for (auto& p : parts) {
            out.push_back(sender);
            out.push_back(static_cast<uint8_t>(p.size()));
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    // The first seed sends key 1, then key 2, then key 1 again with flags 0, so one key is met
    // twice from the same sender.
    return {FuzzSeed{"entries.bin", framed({message(2, 1, 1), message(2, 2, 0x181f), message(2, 1, 0)}, 1)},
            FuzzSeed{"attach_and_forged.bin", framed({message(3, 0, 0), message(1, 0, 0), message(0, 0, 0)}, 2)},
            FuzzSeed{"short.bin", framed({{0, 2, 0, 0, 0, 7}}, 3)}};
}
