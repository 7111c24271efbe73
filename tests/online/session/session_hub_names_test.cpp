// The hub's name exchange: names a member adds after the join travel to the members that lack
// them, the host passes one member's names on to the others, acknowledgements publish them, and
// references no member may send are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "online/session/session_hub.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;
using Bytes = std::vector<uint8_t>;

// A name reference as it travels: id and length field little-endian, then the text and its zero.
Bytes name_refs(uint16_t id, const std::string& text) {
    const uint16_t n = static_cast<uint16_t>(text.size() + 1);
    Bytes b{SessionHub::kNameRefs, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(n),
            static_cast<uint8_t>(n >> 8)};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}
Bytes name_acks(uint16_t id) {
    return Bytes{SessionHub::kNameAcks, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
}

struct Hub {
    Hub(int32_t local, std::vector<int32_t> remotes) : hub(nullptr, 8, true) {
        conn.local = local;
        conn.host = 0;
        conn.add_member(local, "me", static_cast<uint8_t>(local + 1));
        const auto identity = local == 0 ? PeerChannel::Identity::kRemote : PeerChannel::Identity::kJoining;
        for (int32_t m : remotes) {
            conn.add_member(m, "other", static_cast<uint8_t>(m + 1));
            channels.push_back(std::make_unique<PeerChannel>(identity, 0, m, m));
            hub.register_channel(channels.back().get());
        }
        hub.set_connection(&conn);
        hub.set_host_member_index(0);
        hub.start(local);
    }
    ~Hub() {
        for (auto& c : channels) hub.unregister_channel(c.get());
    }
    // Hands the bytes to the hub as if member `from` had sent them.
    void arrive(int32_t from, const Bytes& bytes) {
        hub.channel(from)->push(SessionMessage::create(bytes.data(), static_cast<uint32_t>(bytes.size())));
        hub.advance(0.f, 0);
    }
    // What went to exactly that member, in order.
    std::vector<Bytes> sent_to(int32_t member) const {
        std::vector<Bytes> out;
        for (const FakeConnection::Sent& s : conn.sent)
            if (s.recipients == Bytes{static_cast<uint8_t>(member)}) out.push_back(s.bytes);
        return out;
    }
    int32_t id_of(const char* text) {
        NameHandle* n = StringPool::instance().intern(text);
        const int32_t id = hub.names().id_of(n);
        name_release(n);
        return id;
    }
    FakeConnection conn;
    SessionHub hub;
    std::vector<std::unique_ptr<PeerChannel>> channels;
};

TEST(SessionHubNames, TheHostSendsItsNamesPassesAMembersNameOnAndStopsOnceAcknowledged) {
    Hub host(0, {1, 2});
    NameHandle* cover = StringPool::instance().intern("cover");
    ASSERT_EQ(host.hub.names().id_for(cover), 0);
    name_release(cover);
    host.hub.exchange_names();
    ASSERT_EQ(host.sent_to(1), (std::vector<Bytes>{name_refs(0, "cover")}));
    ASSERT_EQ(host.sent_to(2), (std::vector<Bytes>{name_refs(0, "cover")}));

    // Member 1 names a text of its share: the host acknowledges it to member 1 and passes it on
    // to member 2 alone.
    host.conn.sent.clear();
    host.arrive(1, name_refs(1024, "gully"));
    EXPECT_EQ(host.id_of("gully"), 1024);
    EXPECT_EQ(host.sent_to(1), (std::vector<Bytes>{name_acks(1024)}));
    host.hub.exchange_names();
    EXPECT_EQ(host.sent_to(2), (std::vector<Bytes>{name_refs(1024, "gully")}));
    EXPECT_EQ(host.sent_to(1).size(), 1u);

    // Both acknowledge: from then on nothing is sent again, however long the session runs.
    host.arrive(1, name_acks(0));
    host.arrive(2, name_acks(0));
    host.arrive(2, name_acks(1024));
    host.conn.sent.clear();
    for (int i = 0; i < 100; ++i) host.hub.exchange_names();
    EXPECT_TRUE(host.conn.sent.empty());
    EXPECT_TRUE(host.hub.names().is_published(0));
    EXPECT_TRUE(host.hub.names().is_published(1024));
}

// The reliable channel carries a name until it arrives: one not yet acknowledged is not sent
// again (copies of a burst of names would crowd the link), and a member that left is not waited
// for.
TEST(SessionHubNames, AnUnacknowledgedNameIsSentOnceAndAMemberThatLeftIsNotWaitedFor) {
    Hub host(0, {1, 2});
    NameHandle* point = StringPool::instance().intern("point");
    host.hub.names().id_for(point);
    name_release(point);
    host.hub.exchange_names();
    host.arrive(1, name_acks(0));
    host.conn.sent.clear();
    for (int i = 0; i < 100; ++i) host.hub.exchange_names();
    EXPECT_TRUE(host.conn.sent.empty());
    EXPECT_FALSE(host.hub.names().is_published(0));
    host.conn.remove_member(2);
    host.hub.exchange_names();
    EXPECT_TRUE(host.hub.names().is_published(0));
}

// References a member may not send: a member naming from another member's share (to the host),
// anything but the host naming things (to a joiner), a joiner's own share named by the host, and
// a length past the message. They are refused and counted; good references in the same message
// are taken.
TEST(SessionHubNames, ReferencesOutsideTheSendersShareAreRefused) {
    Hub host(0, {1, 2});
    Bytes mixed = name_refs(2048, "stolen");
    const Bytes good = name_refs(1025, "mid on");
    mixed.insert(mixed.end(), good.begin() + 1, good.end());
    host.arrive(1, mixed);
    EXPECT_EQ(host.id_of("stolen"), -1);
    EXPECT_EQ(host.id_of("mid on"), 1025);
    EXPECT_EQ(host.hub.rejected(), 1);
    host.arrive(1, Bytes{SessionHub::kNameRefs, 0x01, 0x04, 0x09, 0x00, 'a'});
    EXPECT_EQ(host.hub.rejected(), 2);

    Hub guest(1, {0});
    guest.arrive(0, name_refs(1030, "my own"));
    EXPECT_EQ(guest.id_of("my own"), -1);
    guest.arrive(0, name_refs(7, "slip"));
    EXPECT_EQ(guest.id_of("slip"), 7);
    EXPECT_TRUE(guest.hub.names().is_published(7));
    EXPECT_EQ(guest.hub.rejected(), 1);
    EXPECT_EQ(guest.sent_to(0), (std::vector<Bytes>{name_acks(7)}));
}

// References are packed up to 1,000 bytes a message, but a reference that would carry a message
// past the 1,185 bytes the connection takes starts the next one: three names of 400 bytes (405
// bytes a reference) go as two references and one, never as one message of 1,216 bytes.
TEST(SessionHubNames, NoMessageOfReferencesPassesTheConnectionsLimit) {
    Hub host(0, {1});
    std::vector<Bytes> expected(2, Bytes{SessionHub::kNameRefs});
    for (uint16_t k = 0; k < 3; ++k) {
        const std::string text = std::to_string(k) + std::string(399, 'w');
        NameHandle* n = StringPool::instance().intern(text.c_str());
        ASSERT_EQ(host.hub.names().id_for(n), k);
        name_release(n);
        const Bytes ref = name_refs(k, text);
        Bytes& into = expected[k < 2 ? 0 : 1];
        into.insert(into.end(), ref.begin() + 1, ref.end());
    }
    host.hub.exchange_names();
    const std::vector<Bytes> sent = host.sent_to(1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 811u);
    EXPECT_EQ(sent[1].size(), 406u);
    EXPECT_EQ(sent, expected);
}

// Names that reach a joiner before its welcome made it a member (they come with the welcome, in
// the same read of its channel) are kept and taken once it is one: nobody sends them again.
TEST(SessionHubNames, AJoinerKeepsTheNamesThatComeBeforeItIsAMember) {
    Hub guest(1, {0});
    guest.hub.start(-1);
    guest.arrive(0, name_refs(7, "slip"));
    EXPECT_EQ(guest.id_of("slip"), -1);
    EXPECT_TRUE(guest.conn.sent.empty());
    guest.hub.start(1);
    guest.hub.advance(0.f, 0);
    EXPECT_EQ(guest.id_of("slip"), 7);
    EXPECT_EQ(guest.sent_to(0), (std::vector<Bytes>{name_acks(7)}));
}

// A joiner's own names go to the host only, from the joiner's share of the ids.
TEST(SessionHubNames, AJoinersNamesGoToTheHost) {
    Hub guest(2, {0, 1});
    NameHandle* fine_leg = StringPool::instance().intern("fine leg");
    EXPECT_EQ(guest.hub.names().id_for(fine_leg), 2048);
    name_release(fine_leg);
    guest.hub.exchange_names();
    EXPECT_EQ(guest.sent_to(0), (std::vector<Bytes>{name_refs(2048, "fine leg")}));
    EXPECT_TRUE(guest.sent_to(1).empty());
}

}  // namespace
