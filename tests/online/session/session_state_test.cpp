// The multiplayer session state: hosting and joining over scripted connections, the welcome with
// its blob and name table, member names, the join time-out, leaving, the roster's removal rule,
// entry operations and the checks on what peers send.
#include <gtest/gtest.h>

#include <string>

#include "online/session/session_state.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;
using Bytes = std::vector<uint8_t>;

// Hands out operations over the connection the test names next.
FakeConnection* g_next_connection = nullptr;
OpLog g_ops;
// Both factories ignore their arguments and build on whatever `g_next_connection` names at that
// moment, so it has to be set right before each start.
TransportOperation* host_op(const TransportStartArgs&, const HostRequest&) {
    return new FakeOperation(&g_ops, g_next_connection);
}
TransportOperation* join_op(const TransportStartArgs&, const JoinRequest&) {
    return new FakeOperation(&g_ops, g_next_connection);
}
SessionSearch* no_search(const TransportStartArgs&, const SearchRequest&) { return nullptr; }
const TransportFamily kFamily{host_op, join_op, no_search};

// `write_ref` needs a stream to write to, but the test wants just its side effect of entering a
// name in the hub's table; the bytes are dropped.
struct NoStream final : NetReplicationStream {
    void write_ranged(uint32_t, uint32_t, uint32_t) override {}
    void write_bytes(const void*, uint32_t) override {}
};

// One machine: a transport set, its services and a session state.
struct Machine {
    Machine() : set(nullptr, &context, &word, false), services(&set) {
        set.set_families(TransportFamilies{{&kFamily, &kFamily}});
        state = std::make_unique<NetSessionState>(nullptr, nullptr, nullptr, nullptr, &services, nullptr, &description);
    }
    ~Machine() { state.reset(); }
    // A connected record over `conn`.
    int32_t connect(FakeConnection& conn) {
        g_next_connection = &conn;
        // Joiners are started as hosts too: whether the state hosts or joins follows from the
        // connection's own `local` and `host` indices. The record is then marked connected
        // directly, without stepping the fake operation.
        const int32_t id = set.start_host(any_host_request(), 0);
        set.find(id)->state = TransportRecord::kConnected;
        return id;
    }
    void update(double dt = 0.016) { state->update(dt, frame_time); }
    FakeDescription description;
    TransportContext context;
    uint64_t word = 0;
    NetTransportSet set;
    SessionServices services;
    std::unique_ptr<NetSessionState> state;
    int64_t frame_time = 0;
};

// Moves what `from` sent to the members its recipients name into `to`'s inbox, as the transport
// would deliver it to member `to_index`.
void carry(FakeConnection& from, int32_t from_index, FakeConnection& to, int32_t to_index) {
    // A message is delivered once for each matching recipient, with the sender's index attached.
    // Clearing `sent` keeps a later call from delivering it again, and also discards copies meant
    // for other members.
    for (const auto& s : from.sent)
        for (uint8_t r : s.recipients)
            if (r == to_index) to.inbox.push_back({s.bytes, from_index});
    from.sent.clear();
}

std::string name_text(const NetSessionState& s, int32_t i) {
    const PeerNameRecord* r = s.name(i);
    return r ? std::string(r->name->c_str()) : std::string("<none>");
}

class SessionStateTest : public ::testing::Test {
protected:
    // Both connections list the same two members, amy at 0 as host and bob at 1; they differ just
    // in which one is local, which makes one machine the host and the other the joiner.
    SessionStateTest() {
        for (FakeConnection* c : {&host_conn, &join_conn}) {
            c->add_member(0, "amy", 10);
            c->add_member(1, "bob", 11);
            c->host = 0;
        }
        host_conn.local = 0;
        join_conn.local = 1;
    }
    // Declared ahead of the machines, whose states may still refer to them, so the connections are
    // destroyed after the machines.
    FakeConnection host_conn, join_conn;
    Machine host, joiner;
};

TEST_F(SessionStateTest, JoinerAppliesTheWelcomeWithBlobAndNames) {
    NoStream ns;
    NameHandle* pitch = StringPool::instance().intern("pitch");
    // Puts the name into the host's table before anyone connects; the joiner can then learn its id
    // from the welcome alone.
    host.state->hub().names().write_ref(ns, pitch);
    Bytes blob(3000);  // beyond one fragment
    // Keeps the low byte of i * 7, so index 37 gives 259 and stores 3. Neighbouring bytes differ,
    // which makes a lost or displaced byte visible.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);

    const int32_t hid = host.connect(host_conn);
    host.state->handle_event(hid, blob.data(), static_cast<uint32_t>(blob.size()));
    EXPECT_FALSE(host.state->joining());
    EXPECT_EQ(host.state->local_index(), 0);
    ASSERT_NE(host.state->channel(1), nullptr);
    EXPECT_EQ(host.state->channel(1)->registration_index(), 1);
    // Just the remote member is reported; the host's own index 0 gets no call.
    EXPECT_EQ(host_conn.active_calls, (std::vector<int32_t>{1}));
    EXPECT_EQ(name_text(*host.state, 0), "amy");
    EXPECT_EQ(name_text(*host.state, 1), "bob");
    EXPECT_TRUE(host.state->name(0)->is_local);
    EXPECT_FALSE(host.state->name(1)->is_local);
    EXPECT_EQ(host.state->join_timer(), 25.0f);

    const int32_t jid = joiner.connect(join_conn);
    joiner.state->handle_event(jid, nullptr, 0);
    EXPECT_TRUE(joiner.state->joining());
    ASSERT_NE(joiner.state->pending_channel(), nullptr);
    EXPECT_EQ(joiner.state->pending_channel()->member_index(), 0);
    EXPECT_EQ(joiner.state->pending_channel()->registration_index(), 0);
    EXPECT_EQ(join_conn.active_calls, (std::vector<int32_t>{0}));

    joiner.update();  // nothing arrived yet
    EXPECT_TRUE(joiner.state->joining());
    carry(host_conn, 0, join_conn, 1);
    joiner.update();
    EXPECT_FALSE(joiner.state->joining());
    EXPECT_EQ(joiner.state->session_blob(), blob);
    EXPECT_EQ(joiner.state->host_index(), 0);
    EXPECT_EQ(joiner.state->local_index(), 1);
    EXPECT_EQ(joiner.state->pending_channel(), nullptr);
    ASSERT_NE(joiner.state->channel(0), nullptr);
    EXPECT_EQ(joiner.state->hub().names().id_of(pitch), host.state->hub().names().id_of(pitch));
    // Equal ids would also result if neither table knew the name, so the id must be a real one as
    // well.
    EXPECT_GE(joiner.state->hub().names().id_of(pitch), 0);
    joiner.update();  // the name events queued behind the welcome
    EXPECT_EQ(name_text(*joiner.state, 0), "amy");
    EXPECT_EQ(name_text(*joiner.state, 1), "bob");
    EXPECT_TRUE(joiner.state->name(1)->is_local);
    EXPECT_EQ(joiner.state->hub().rejected(), 0);
    name_release(pitch);
}

TEST_F(SessionStateTest, AJoinWithoutWelcomeLeavesOnceTheTimerDropsBelowZero) {
    const int32_t jid = joiner.connect(join_conn);
    joiner.state->handle_event(jid, nullptr, 0);
    // The timer starts at 25 and loses 1 per update, exactly in floating point. After 25 updates
    // it is 0, which is not below zero, so the 26th, at -1, is the one that leaves.
    for (int i = 0; i < 25; ++i) joiner.update(1.0);
    EXPECT_TRUE(joiner.state->joining());  // exactly 0 left
    EXPECT_EQ(joiner.state->slot_id(), jid);
    joiner.update(1.0);
    EXPECT_FALSE(joiner.state->joining());
    EXPECT_EQ(joiner.state->slot_id(), -1);
    EXPECT_TRUE(joiner.set.find(jid)->cancelled);
    EXPECT_EQ(joiner.state->channel_pool().used(), 0);
    EXPECT_EQ(join_conn.detaches, 1);
}

TEST_F(SessionStateTest, AttachingTwiceLeavesTheFirstSlot) {
    FakeConnection second;
    second.add_member(0, "amy", 10);
    // Members sit at 0 and 2, with a gap at 1, so the checks below show that channels and names
    // are kept by member index and not by position.
    second.add_member(2, "cat", 12);
    const int32_t first = host.connect(host_conn);
    const int32_t other = host.connect(second);
    host.state->handle_event(first, nullptr, 0);
    ASSERT_NE(host.state->channel(1), nullptr);
    host.state->handle_event(other, nullptr, 0);
    EXPECT_TRUE(host.set.find(first)->cancelled);
    EXPECT_FALSE(host.set.find(other)->cancelled);
    EXPECT_EQ(host_conn.detaches, 1);
    EXPECT_TRUE(host_conn.listeners.empty());
    EXPECT_EQ(host.state->channel(1), nullptr);
    ASSERT_NE(host.state->channel(2), nullptr);
    EXPECT_EQ(name_text(*host.state, 1), "<none>");
    EXPECT_EQ(name_text(*host.state, 2), "cat");
    // One channel, for cat, as the local member has none, and two names, amy and cat. Larger
    // numbers would mean that the first slot had not given its entries back to the pools.
    EXPECT_EQ(host.state->channel_pool().used(), 1);
    EXPECT_EQ(host.state->name_pool().used(), 2);
    host.state->leave_slot();  // before `second` goes
}

TEST_F(SessionStateTest, PeersAreChecked) {
    const int32_t hid = host.connect(host_conn);
    host.state->handle_event(hid, nullptr, 0);
    host.update();
    // A joiner cannot rename anyone through the host; senders outside 0..7 and members without a
    // channel are dropped.
    const Bytes rename{SessionHub::kNameEvent, 0, 0, 0, 0, 3, 'e', 'v', 'e'};
    // Sender 1 is a real member with a channel, so this one is refused for what it asks; the other
    // three fail on the sender alone.
    host_conn.inbox.push_back({rename, 1});
    host_conn.inbox.push_back({rename, 9});
    host_conn.inbox.push_back({rename, -3});
    host_conn.inbox.push_back({rename, 5});
    host.update();
    EXPECT_EQ(name_text(*host.state, 0), "amy");

    const int32_t jid = joiner.connect(join_conn);
    joiner.state->handle_event(jid, nullptr, 0);
    auto welcome = [](uint32_t member, uint32_t host_index, uint32_t blob) {
        Bytes m{SessionHub::kWelcomeFragment, 12, 0, 0, 0, 0, 0, 0, 0};
        // Each number goes in as four bytes, lowest first: 100 becomes 0x64, 0, 0, 0. The three
        // together are the 12 bytes that the second byte of the message announces.
        for (uint32_t v : {member, host_index, blob})
            for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return m;
    };
    join_conn.inbox.push_back({welcome(9, 0, 0), 0});     // member index out of range
    join_conn.inbox.push_back({welcome(1, 0, 100), 0});   // blob past the end
    join_conn.inbox.push_back({welcome(1, 1, 0), 0});     // the member is not the host
    join_conn.inbox.push_back({Bytes{SessionHub::kNameEvent, 12, 0, 0, 0, 1, 'x'}, 0});
    join_conn.inbox.push_back({Bytes{SessionHub::kWelcomeFragment, 1, 2}, 0});
    joiner.update();
    EXPECT_TRUE(joiner.state->joining());
    // Each of the five bad messages counts once and none ends the join, so the correct welcome
    // that follows can still complete it.
    EXPECT_EQ(joiner.state->hub().rejected(), 5);
    join_conn.inbox.push_back({welcome(1, 0, 0), 0});
    joiner.update();
    EXPECT_FALSE(joiner.state->joining());
    EXPECT_EQ(joiner.state->host_index(), 0);
}

TEST(PeerChannel, HoldsAtMost1024Messages) {
    PeerChannel c(PeerChannel::Identity::kRemote, 0, 1, 1);
    const uint8_t b[3] = {1, 2, 3};
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(c.push(SessionMessage::create(b, 3)));
    EXPECT_FALSE(c.push(SessionMessage::create(b, 3)));
    EXPECT_EQ(c.count(), 1024);
    SessionMessage* m = c.pop();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->reader.size, 3u);
    EXPECT_EQ(m->reader.capacity_word, 256u);
    EXPECT_EQ(m->bytes[2], 3);
    SessionMessage::destroy(m);
}

struct Op final : EntryOperation {
    Op(int32_t* log, int32_t tag) : log(log), tag(tag) {}
    // Appends the tag as a decimal digit, so the log spells the order of destruction: 2, then 3,
    // then 1 reads 231.
    ~Op() override { *log = *log * 10 + tag; }
    void advance(float) override { ++advances; }
    int32_t state() const override { return st; }
    void cancel() override {}
    int32_t* log;
    int32_t tag;
    int32_t st = 1;
    int advances = 0;
};

TEST_F(SessionStateTest, FinishedEntryOperationsGoOnTheUpdateThatSeesThem) {
    int32_t log = 0;
    auto* a = new Op(&log, 1);
    auto* b = new Op(&log, 2);
    auto* c = new Op(&log, 3);
    for (EntryOperation* op : {static_cast<EntryOperation*>(a), static_cast<EntryOperation*>(b),
                               static_cast<EntryOperation*>(c)})
        ASSERT_TRUE(host.state->add_operation(op));
    host.update();
    EXPECT_EQ(host.state->operation_count(), 3);
    b->st = 3;
    host.update();
    EXPECT_EQ(log, 2);
    EXPECT_EQ(host.state->operation_count(), 2);
    EXPECT_EQ(a->advances, 2);
    EXPECT_EQ(c->advances, 2);
    // With b's 3 above, the states 2, 3 and 4 all count as finished, while 1 keeps an operation in
    // the list.
    a->st = 4;
    c->st = 2;
    host.update();
    EXPECT_EQ(log, 231);  // last to first
    EXPECT_EQ(host.state->operation_count(), 0);
    log = 0;  // the eight below go with the state
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(host.state->add_operation(new Op(&log, 0)));
    // Lives on the stack: a refused operation must stay with the caller, because a state that took
    // it would delete memory that did not come from `new`.
    Op extra(&log, 0);
    EXPECT_FALSE(host.state->add_operation(&extra));
    host.state.reset();  // its operations write to `log`
}

TEST_F(SessionStateTest, RosterChangesRebuildTheMirrorListsAndARemovedMemberClosesTheSession) {
    const int32_t hid = host.connect(host_conn);
    host.state->handle_event(hid, nullptr, 0);
    host.update();
    const int32_t before = host.state->mirror().handovers();
    host.update();
    EXPECT_EQ(host.state->mirror().handovers(), before);  // nothing changed
    // Setting the list counts as a change even when it holds nothing, and causes one handover.
    host.state->set_watched(nullptr, 0);
    host.update();
    EXPECT_EQ(host.state->mirror().handovers(), before + 1);

    // A remote entry shows in the second list only while watched.
    StreamRecord r = StreamRecord::defaults();
    r.kind = StreamRecord::kEntry;
    // 11 is bob's tag, and bob is member 1, the sender below. The watched identifier carries the
    // same first byte, which ties the two together.
    r.key[0] = 11;
    r.flags = 1;
    uint8_t m[kStreamMessageBytes];
    write_stream_message(r, m);
    host_conn.deliver(Bytes(m, m + sizeof m), 1);
    host.update();
    EXPECT_TRUE(host.state->mirror().secondary().empty());
    WatchedId w{};
    w.bytes[0] = 11;
    host.state->set_watched(&w, 1);
    host.update();
    ASSERT_EQ(host.state->mirror().secondary().size(), 1u);
    EXPECT_EQ(host.state->mirror().primary().size(), 1u);

    // A local entry of a roster member that is published and flagged removed (flags & 6 = 4).
    PeerEndpoint other = PeerEndpoint::none();
    other.identity[0] = 5;
    host.state->stream().watcher().set_endpoint(other);
    // 0x5 has bits 4 and 1 set and bit 2 clear, so 5 & 6 = 4, the combination the removal rule
    // looks for.
    host.state->stream().watcher().post_event(0, 0x5);
    RosterEntry roster{};
    host.state->set_roster(&roster, 1);  // the zero identity: the local user's without a platform
    host.update();
    EXPECT_EQ(host_conn.closes, 0);  // not published yet
    for (const StreamEntry& e : host.state->stream().entries()) host.state->published().append(e);
    // The same roster is set again to make the next update examine it anew, this time with the
    // entries published.
    host.state->set_roster(&roster, 1);
    host.update();
    EXPECT_EQ(host_conn.closes, 1);
    EXPECT_EQ(host.state->channel(1), nullptr);
}

TEST_F(SessionStateTest, FullSessionsRefuseRequestsAndRemovedMembersLoseTheirChannel) {
    const int32_t hid = host.connect(host_conn);
    host.state->handle_event(hid, nullptr, 0);
    host_conn.requests.push_back(PendingJoinRequest{{{7}, 1}});
    // Below the limit a request simply stays pending. Once the session is full, the update refuses
    // the waiting one as well as the new one, in order of arrival and with reason 2.
    host.update();
    EXPECT_TRUE(host_conn.disposed.empty());
    host_conn.state = 2;
    EXPECT_TRUE(host.state->is_full());
    host_conn.requests.push_back(PendingJoinRequest{{{8}, 1}});
    host.update();
    EXPECT_EQ(host_conn.disposed, (std::vector<std::pair<uint8_t, int32_t>>{{7, 2}, {8, 2}}));

    host.state->on_member_removed(1);
    EXPECT_EQ(host.state->channel(1), nullptr);
    EXPECT_EQ(host.state->name(1), nullptr);
    EXPECT_EQ(host.state->channel_pool().used(), 0);
    host.state->on_member_removed(12);  // no such member

    const int32_t jid = joiner.connect(join_conn);
    joiner.state->handle_event(jid, nullptr, 0);
    joiner.state->on_member_removed(0);  // while joining the host's channel stays
    EXPECT_NE(joiner.state->pending_channel(), nullptr);
}

TEST(PeerSlotLists, FindUsesTheTransportsIdentifierRule) {
    BoundedList<WatchedId, 8> list;
    // The two identifiers agree in their first eight bytes and differ in the ninth, 1 against 2.
    // Mode 2 therefore tells them apart, while mode 3 finds a match.
    uint8_t a[32] = {1, 2, 3, 4, 5, 6, 7, 8, 1};
    uint8_t b[32] = {1, 2, 3, 4, 5, 6, 7, 8, 2};
    for (int i = 0; i < 8; ++i) ASSERT_NE(PeerSlotList::append(list, a, 1), nullptr);
    EXPECT_EQ(PeerSlotList::append(list, a, 1), nullptr);
    list.count = 1;
    {
        TransportModeScope mode(2);
        EXPECT_EQ(PeerSlotList::find(list, b), -1);
    }
    TransportModeScope mode(3);
    EXPECT_EQ(PeerSlotList::find(list, b), 0);
}

}  // namespace
