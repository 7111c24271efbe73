// The replicated entry stream: the 113-byte message, local entries from the watcher, remote
// entries from peers (owned by their sender), members joining and leaving.
#include <gtest/gtest.h>

#include "online/session/entry_stream.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;
using Bytes = std::vector<uint8_t>;

StreamRecord entry_record(uint8_t key_tag, uint8_t address_tag, uint32_t flags, int32_t value) {
    StreamRecord r = StreamRecord::defaults();
    r.kind = StreamRecord::kEntry;
    r.key[0] = key_tag;
    r.present = 1;
    r.address.identity[0] = address_tag;
    r.flags = flags;
    r.value = value;
    return r;
}

Bytes message_of(const StreamRecord& r) {
    uint8_t m[kStreamMessageBytes];
    write_stream_message(r, m);
    return Bytes(m, m + sizeof m);
}

int32_t kind_of(const FakeConnection::Sent& s) {
    return static_cast<int32_t>(s.bytes[1] | s.bytes[2] << 8 | s.bytes[3] << 16 | s.bytes[4] << 24);
}

TEST(StreamMessage, BytesSitAtTheirOffsets) {
    StreamRecord r = StreamRecord::defaults();
    r.kind = 2;
    for (int i = 0; i < 32; ++i) r.key[i] = static_cast<uint8_t>(0xA0 + i);
    r.present = 1;
    r.address.identity[0] = 0x11;
    r.address.value = 0x0807060504030201ull;
    r.address.further[0] = 0x22;
    r.address.number_low = 0x33;
    r.address.number_high = -1;
    r.address.kind = 1;
    r.flags = 0x181f;
    r.value = 0x01020304;
    const Bytes m = message_of(r);
    ASSERT_EQ(m.size(), 113u);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(Bytes(m.begin() + 1, m.begin() + 5), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(m[5], 0xA0);
    EXPECT_EQ(m[36], 0xBF);
    EXPECT_EQ(Bytes(m.begin() + 37, m.begin() + 41), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(m[41], 0x11);
    EXPECT_EQ(Bytes(m.begin() + 73, m.begin() + 81), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m[81], 0x22);
    EXPECT_EQ(Bytes(m.begin() + 89, m.begin() + 97), (Bytes{0x33, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(m[97], 1);
    EXPECT_EQ(Bytes(m.begin() + 105, m.end()), (Bytes{0x1f, 0x18, 0, 0, 4, 3, 2, 1}));
}

TEST(StreamMessage, ShortMessagesKeepTheDefaultsAndOtherTypesAreIgnored) {
    StreamRecord r;
    const Bytes shorter{0, 2, 0, 0, 0, 0x55};
    ASSERT_TRUE(read_stream_message(shorter.data(), shorter.size(), &r));
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.key[0], 0x55);
    EXPECT_EQ(r.key[1], 0);
    EXPECT_EQ(r.address.number_low, -1);
    EXPECT_EQ(r.address.number_high, -1);
    EXPECT_EQ(r.address.kind, 4);
    EXPECT_EQ(r.flags, 0u);
    const Bytes other{1, 2, 0, 0, 0};
    EXPECT_FALSE(read_stream_message(other.data(), other.size(), &r));
    EXPECT_FALSE(read_stream_message(other.data(), 0, &r));
    Bytes longer = message_of(entry_record(9, 9, 1, 3));
    longer.resize(400, 0xEE);
    ASSERT_TRUE(read_stream_message(longer.data(), longer.size(), &r));
    EXPECT_EQ(r.value, 3);
}

class StreamTest : public ::testing::Test {
protected:
    StreamTest() : stream(nullptr, &description) {
        conn.add_member(0, "local", 1);
        conn.add_member(1, "b", 2);
        conn.add_member(2, "c", 3);
        conn.local = 0;
    }
    void remote(uint8_t key, uint8_t address, uint32_t flags, int32_t sender, int32_t value = 6) {
        conn.deliver(message_of(entry_record(key, address, flags, value)), sender);
    }
    FakeDescription description;
    FakeConnection conn;
    StreamConsumer stream;
};

TEST_F(StreamTest, AttachPublishesTheLocalEntryToTheOtherMembers) {
    stream.attach(&conn);
    EXPECT_TRUE(stream.active());
    EXPECT_FALSE(stream.changed());
    EXPECT_EQ(stream.member_index(), 0);
    ASSERT_EQ(stream.entries().size(), 1u);
    const StreamEntry& e = stream.entries()[0];
    // The first poll's change (signed on) is broadcast and kept in the stored entry.
    EXPECT_EQ(e.flags, kConnectivityOnline);
    EXPECT_EQ(e.member_index, 0);
    ASSERT_EQ(conn.published.size(), 1u);
    EXPECT_TRUE(conn.published[0].matches(PeerEndpoint::none()));
    // The attach record, the new entry (offline), then its change to online: each to members 1, 2.
    ASSERT_EQ(conn.sent.size(), 3u);
    EXPECT_EQ(kind_of(conn.sent[0]), StreamRecord::kAttach);
    EXPECT_EQ(kind_of(conn.sent[1]), StreamRecord::kEntry);
    EXPECT_EQ(kind_of(conn.sent[2]), StreamRecord::kEntry);
    EXPECT_EQ(Bytes(conn.sent[1].bytes.begin() + 105, conn.sent[1].bytes.begin() + 109), (Bytes{0x01, 0x08, 0, 0}));
    EXPECT_EQ(Bytes(conn.sent[2].bytes.begin() + 105, conn.sent[2].bytes.begin() + 109), (Bytes{0x1f, 0x18, 0, 0}));
    for (const auto& s : conn.sent) {
        EXPECT_EQ(s.bytes.size(), 113u);
        EXPECT_EQ(s.recipients, (Bytes{1, 2}));
        EXPECT_TRUE(s.reliable);
    }
    // A lone member sends nothing.
    FakeConnection alone;
    alone.add_member(0, "only", 1);
    StreamConsumer solo(nullptr, &description);
    solo.attach(&alone);
    EXPECT_TRUE(alone.sent.empty());
    EXPECT_EQ(solo.entries().size(), 1u);
}

TEST_F(StreamTest, RemoteEntriesBelongToTheirSenderAndForgedMemberEventsChangeNothing) {
    stream.attach(&conn);
    remote(7, 1, 1, 1);        // value 6 claimed; the sender is 1
    remote(8, 1, 1, 2);        // same address from another member: kept apart
    StreamRecord forged = StreamRecord::defaults();
    forged.kind = StreamRecord::kMemberLeft;
    forged.value = 1;
    conn.deliver(message_of(forged), 2);  // a peer claiming member 1 left
    forged.kind = StreamRecord::kMemberJoined;
    conn.deliver(message_of(forged), 2);
    remote(9, 2, 1, 8);        // no such member slot
    remote(9, 2, 1, -1);
    stream.process_incoming();
    ASSERT_EQ(stream.remote_entries().size(), 2u);
    EXPECT_EQ(stream.remote_entries()[0].member_index, 1);
    EXPECT_EQ(stream.remote_entries()[1].member_index, 2);
    EXPECT_EQ(conn.watched, (Bytes{7, 8}));
    EXPECT_TRUE(conn.unwatched.empty());
    EXPECT_EQ(conn.sent.size(), 3u);  // the forged join re-sent nothing

    remote(7, 1, 0x181f, 1);  // a change keeps the entry and stores the flags
    remote(8, 1, 0, 2);       // bit 0 clear: member 2's entry goes
    stream.process_incoming();
    ASSERT_EQ(stream.remote_entries().size(), 1u);
    EXPECT_EQ(stream.remote_entries()[0].flags, 0x181fu);
    EXPECT_EQ(conn.unwatched, (Bytes{8}));
}

TEST_F(StreamTest, ALeavingMemberLosesEveryEntryAndAJoinerGetsTheLocalOnesAgain) {
    stream.attach(&conn);
    remote(7, 1, 1, 1);
    remote(8, 2, 1, 1);
    remote(9, 3, 1, 1);  // a third entry of member 1 is over its share of 2
    remote(5, 1, 1, 2);
    stream.process_incoming();
    ASSERT_EQ(stream.remote_entries().size(), 3u);
    EXPECT_EQ(conn.watched, (Bytes{7, 8, 5}));

    conn.sent.clear();
    for (SessionListener* l : conn.listeners) l->on_member_left(1);
    for (SessionListener* l : conn.listeners) l->on_member_joined(3);
    stream.process_incoming();
    EXPECT_EQ(conn.unwatched, (Bytes{8, 7}));
    ASSERT_EQ(stream.remote_entries().size(), 1u);
    EXPECT_EQ(stream.remote_entries()[0].member_index, 2);
    ASSERT_EQ(conn.sent.size(), 1u);
    EXPECT_EQ(kind_of(conn.sent[0]), StreamRecord::kEntry);
    // The joiner hears the entry as it is now (signed on), not as it was first published.
    EXPECT_EQ(Bytes(conn.sent[0].bytes.begin() + 105, conn.sent[0].bytes.begin() + 109), (Bytes{0x1f, 0x18, 0, 0}));
    EXPECT_TRUE(stream.changed());
}

TEST_F(StreamTest, LocalEntriesFollowTheWatcher) {
    stream.attach(&conn);
    conn.sent.clear();
    // A change of an unknown address that kills nothing is dropped without a broadcast.
    stream.watcher().set_endpoint([] {
        PeerEndpoint e = PeerEndpoint::none();
        e.identity[0] = 9;
        return e;
    }());
    stream.watcher().post_event(kConnectivityOnline, 0x800);
    stream.update(0.f);
    EXPECT_TRUE(conn.sent.empty());
    // Frozen: a new address is not added; a second one beyond the room of 2 neither.
    stream.set_frozen(true);
    stream.watcher().post_event(0, kConnectivityOnline);
    stream.update(0.f);
    EXPECT_EQ(stream.entries().size(), 1u);
    stream.set_frozen(false);
    stream.watcher().post_event(0, kConnectivityOnline);
    stream.update(0.f);
    ASSERT_EQ(stream.entries().size(), 2u);
    EXPECT_EQ(conn.published.size(), 2u);
    // Killing the first entry retracts it and tells the others.
    stream.watcher().set_endpoint(PeerEndpoint::none());
    conn.sent.clear();
    stream.watcher().post_event(kConnectivityOnline, 0x800);
    stream.update(0.f);
    ASSERT_EQ(stream.entries().size(), 1u);
    ASSERT_EQ(conn.retracted.size(), 1u);
    ASSERT_EQ(conn.sent.size(), 1u);
    EXPECT_EQ(conn.sent[0].bytes[105], 0x00);

    stream.reset();
    EXPECT_FALSE(stream.active());
    EXPECT_TRUE(stream.entries().empty());
    EXPECT_TRUE(conn.listeners.empty());
}

}  // namespace
