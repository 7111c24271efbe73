// The connectivity watcher's event ring: changes of the signed-on answer, a full ring, the
// announce pair and endpoint queries.
#include "online/platform/connectivity_watcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

struct Accessor : ConnectivityAccessor {
    bool on = false;
    bool signed_on() override { return on; }
    uint64_t user_id() override { return 0x1122334455667788ull; }
};

using Event = std::pair<ConnectivityFlags, ConnectivityFlags>;  // (old, new)

// Empties the ring from the oldest event on. next_event hands out the new flags before the old
// ones, while Event stores the old first, so the pair is turned round here.
std::vector<Event> drain(ConnectivityWatcher& w) {
    std::vector<Event> out;
    ConnectivityFlags n = 0, o = 0;
    while (w.next_event(nullptr, &n, &o, nullptr, nullptr)) out.emplace_back(o, n);
    return out;
}

class WatcherTest : public ::testing::Test {
protected:
    // The global points at a fixture member, so TearDown clears it before that member is
    // destroyed. The watcher is created earlier, with the fixture's members, when the accessor is
    // not yet installed.
    void SetUp() override { g_connectivity_accessor = &accessor; }
    void TearDown() override { g_connectivity_accessor = nullptr; }
    Accessor accessor;
    std::unique_ptr<ConnectivityWatcher> w{ConnectivityWatcher::create()};
};

TEST_F(WatcherTest, FlagValues) {
    // 6175 is 0x181F, bits 0 to 4, 11 and 12. Offline, 2049, is 0x801, bits 0 and 11, so bit 0 is
    // set in both.
    EXPECT_EQ(kConnectivityOnline, 6175u);
    EXPECT_EQ(kConnectivityOffline, 2049u);
}

TEST_F(WatcherTest, ChangesBecomeEventsAndAFullRingKeepsTwo) {
    w->start(PeerEndpoint::none(), true);
    w->begin();  // (none, offline)
    // The answer goes on, off, on. With the event from begin that makes four, which fills the
    // ring.
    for (int i = 0; i < 3; ++i) {
        accessor.on = !accessor.on;
        w->poll(0.0f);
    }
    w->poll(0.0f);  // no change: no event
    EXPECT_EQ(w->event_count(), 4);
    accessor.on = !accessor.on;  // the ring is full: its last two go, the new one is appended
    w->poll(0.0f);
    const ConnectivityFlags on = kConnectivityOnline, off = kConnectivityOffline;
    // Before the last poll the ring held (none, off), (off, on), (on, off), (off, on). Dropping
    // the last two and appending (on, off) keeps the chain unbroken, as each event starts from the
    // flags the one before ended with.
    EXPECT_EQ(drain(*w), (std::vector<Event>{{kConnectivityNone, off}, {off, on}, {on, off}}));
}

TEST_F(WatcherTest, NotReportingOrNotStartedRecordsNothing) {
    w->start(PeerEndpoint::none(), false);
    w->begin();
    // Discards whatever begin may have left, so the count below speaks for the poll alone.
    drain(*w);
    accessor.on = true;
    w->poll(0.0f);
    EXPECT_EQ(w->event_count(), 0);
    EXPECT_EQ(w->query_flags(PeerEndpoint::none()), kConnectivityOnline);  // the answer is still followed
    w->stop();
    // The accessor still answers true, but a stopped watcher reports offline.
    EXPECT_EQ(w->query_flags(PeerEndpoint::none()), kConnectivityOffline);
}

TEST_F(WatcherTest, AnnounceBeforeAnyPollAndEmptyRing) {
    w->start(PeerEndpoint::none(), true);
    w->begin();
    w->announce();
    EXPECT_EQ(drain(*w), (std::vector<Event>{{kConnectivityOffline, kConnectivityNone},
                                             {kConnectivityNone, kConnectivityOffline}}));
    PeerEndpoint e = PeerEndpoint::none();
    e.kind = 9;
    // Odd starting values make a write visible: on an empty ring next_event returns false and must
    // leave its outputs as they were.
    ConnectivityFlags n = 77, o = 78;
    WatchedIdentity id{};
    id.valid = 5;
    EXPECT_FALSE(w->next_event(&e, &n, &o, &id, nullptr));
    EXPECT_EQ(e.kind, 9);
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(o, 78u);
    EXPECT_EQ(id.valid, 5);
}

TEST_F(WatcherTest, EventsCarryTheEndpointAndIdentity) {
    PeerEndpoint mine = PeerEndpoint::none();
    mine.kind = 1;
    mine.value = 42;
    w->start(mine, true);
    w->begin();
    PeerEndpoint got = PeerEndpoint::none();
    WatchedIdentity a{}, b{};
    ASSERT_TRUE(w->next_event(&got, nullptr, nullptr, &a, &b));
    EXPECT_TRUE(got.matches(mine));
    EXPECT_EQ(a.valid, 1);
    // The id 0x1122334455667788 fills bytes 0 to 7 starting with 0x88, so byte 8 is the first one
    // past it and stays zero.
    EXPECT_EQ(b.bytes[0], 0x88);  // the user id's low byte first
    EXPECT_EQ(b.bytes[8], 0);

    PeerEndpoint other = mine;
    // A different value alone is enough to make this another endpoint.
    other.value = 43;
    EXPECT_EQ(w->query_flags(mine) & kConnectivityOtherEndpoint, 0u);
    EXPECT_EQ(w->query_flags(other) & kConnectivityOtherEndpoint, kConnectivityOtherEndpoint);
    w->reset();  // no endpoint: nothing is another's
    EXPECT_EQ(w->query_flags(other) & kConnectivityOtherEndpoint, 0u);
}

}  // namespace
