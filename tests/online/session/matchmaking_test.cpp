// The matchmaking machines and the session member over scripted transports: filling a hosted
// session, refusing requests, the host request's room, search results, candidates that fail,
// lookups and the member's hand-over and platform restarts.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "online/session/matchmaker.h"
#include "online/session/matchmaking.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;

// The transports of these tests: every operation gets the next scripted connection (or none);
// searches are handed out as the test queued them.
struct Rig {
    // Declared first, so the lists below and the log they feed are built before the fixture's
    // transport objects and destroyed after them.
    OpLog log;
    // Consumed from the front, one entry for each operation started, host or join alike. A null
    // entry is a deliberate script step too: that operation runs without a connection.
    std::deque<FakeConnection*> connections;
    // Kept in order of starting, so an index names an operation: in a test that hosts first and
    // then joins, entry 0 is the host's and entry 1 the join's.
    std::vector<FakeOperation*> ops;
    // Holds just the first byte of the host identifier of each join, which is enough because the
    // fakes are told apart by that byte.
    std::vector<uint8_t> joined_hosts;
    std::deque<FakeSearch*> searches;
    // Lets a test tell a request that reached the transport from one turned down before it.
    int host_starts = 0;
};
// The family's entries are plain functions with no argument for test state, so they reach the
// running fixture through this pointer. The fixture sets it before anything can start an
// operation.
Rig* g_rig = nullptr;

// Hosting and joining draw from the same queue, so a test must list its connections in the order
// the operations will start, not by kind. An empty queue is no error: the operation is created
// with a null connection and is still recorded.
TransportOperation* next_op() {
    FakeConnection* c = g_rig->connections.empty() ? nullptr : g_rig->connections.front();
    if (!g_rig->connections.empty()) g_rig->connections.pop_front();
    auto* op = new FakeOperation(&g_rig->log, c);
    g_rig->ops.push_back(op);
    return op;
}
TransportOperation* rig_host(const TransportStartArgs&, const HostRequest&) {
    ++g_rig->host_starts;
    return next_op();
}
TransportOperation* rig_join(const TransportStartArgs&, const JoinRequest& r) {
    g_rig->joined_hosts.push_back(r.host_id.bytes[0]);
    return next_op();
}
// A search the test did not script still gets an object with no results, so machines that search
// again on their own never receive null.
SessionSearch* rig_search(const TransportStartArgs&, const SearchRequest&) {
    if (g_rig->searches.empty()) return new FakeSearch();
    FakeSearch* s = g_rig->searches.front();
    g_rig->searches.pop_front();
    return s;
}
const TransportFamily kRigFamily{rig_host, rig_join, rig_search};

// A tag of 0 refuses nobody, which is what the fixture starts with. Any other value refuses
// exactly the peers whose identifier begins with that byte.
struct RejectTag final : SessionPolicy {
    uint8_t tag = 0;
    bool rejects_peer(const PeerEndpoint&, const uint8_t* id) override { return tag && id[0] == tag; }
};

class MatchTest : public ::testing::Test {
protected:
    // The set keeps the addresses of the context and the word, which is why both are declared
    // ahead of it.
    MatchTest() : set(nullptr, &context, &word, false), services(&set) {
        g_rig = &rig;
        // Both family entries point to the rig, so an operation ends up in the scripted functions
        // whichever of the two is chosen.
        set.set_families(TransportFamilies{{&kRigFamily, &kRigFamily}});
        // The default connection begins with its host alone; tests add the guest when they want
        // the session to fill.
        conn.add_member(0, "host", 1);
    }
    // This body runs before the members are destroyed, so the pointer is already null while the
    // set and the rig go away.
    ~MatchTest() override { g_rig = nullptr; }
    // The last operation reaches this record state on the next set update.
    void op_goes(int32_t state, size_t i = SIZE_MAX) {
        (i == SIZE_MAX ? rig.ops.back() : rig.ops[i])->next_state = state;
        // Setting the next state changes nothing by itself; the set's update carries it to the
        // record. A machine notices at its own next update, so callers update the machine after
        // this.
        set.update(0.f);
    }
    // Results get the identifiers 10, 11, 12 and so on, so three results are 10 to 12 and forty
    // are 10 to 49. The search is returned with its status untouched: it lists nothing until the
    // test marks it done.
    FakeSearch* queue_search(int results) {
        auto* s = new FakeSearch();
        for (int i = 0; i < results; ++i) s->results.push_back(new FakeSearchResult(static_cast<uint8_t>(10 + i)));
        rig.searches.push_back(s);
        return s;
    }
    Rig rig;
    FakeConnection conn;
    TransportContext context;
    uint64_t word = 0;
    NetTransportSet set;
    SessionServices services;
    RejectTag policy;
};

TEST_F(MatchTest, TheSecondMemberFillsTheHostAndItsLeavingFailsIt) {
    rig.connections.push_back(&conn);
    SessionSettings settings;
    HostMachine host(&services, &policy, settings, 1);
    // The record is not connected yet, so the machine has nothing to report and stays unfinished.
    EXPECT_FALSE(host.update(0.f));
    op_goes(TransportRecord::kConnected);
    host.update(0.f);
    ASSERT_EQ(host.state(), HostMachine::State::kOpen);
    ASSERT_EQ(conn.published.size(), 1u);
    EXPECT_EQ(conn.listeners.size(), 1u);
    host.update(0.f);
    // The joinable flags are sent on the update after the one that opened the session, hence the
    // extra update before this check.
    EXPECT_EQ(conn.open_calls.back(), 4 | 2);  // open, joinable by all
    conn.add_member(1, "guest", 2);
    // The default settings are satisfied by two members, so the guest's arrival alone finishes the
    // machine.
    EXPECT_TRUE(host.update(0.f));
    EXPECT_EQ(host.state(), HostMachine::State::kFull);
    EXPECT_EQ(host.status(), MatchOperation::kSucceeded);
    EXPECT_EQ(conn.open_calls.back(), 1);  // closed and locked
    // A full session is not final. Losing the guest takes two updates to become a failure: the
    // first goes back to open and gives up the slot, the second finds no record behind the slot
    // and reports it as vanished.
    conn.remove_member(1);
    host.update(0.f);
    EXPECT_EQ(host.state(), HostMachine::State::kOpen);
    EXPECT_EQ(host.slot_id(), -1);
    EXPECT_TRUE(host.update(0.f));
    EXPECT_EQ(host.status(), MatchOperation::kFailed);
    EXPECT_EQ(host.result(), (NetResult{kNetRecordVanished, 0}));
}

TEST_F(MatchTest, RefusedAndSurplusRequestsAreDisposedWithReasonOne) {
    rig.connections.push_back(&conn);
    SessionSettings settings;
    // Three places with one taken leave the session open while the requests are looked at, so the
    // first disposal can only come from the policy and not from a lack of room.
    settings.max_members = 3;
    settings.flags[2] = 1;  // private
    policy.tag = 7;
    HostMachine host(&services, &policy, settings, 1);
    op_goes(TransportRecord::kConnected);
    host.update(0.f);
    // The first byte of each request is its identifier: 7 matches the policy's tag, while 8 and 9
    // do not.
    conn.requests = {PendingJoinRequest{{{7}, 1}}, PendingJoinRequest{{{8}, 1}}, PendingJoinRequest{{{9}, 1}}};
    host.update(0.f);
    // 7 is refused by the policy; 8 stays pending for the member to admit.
    EXPECT_EQ(conn.disposed, (std::vector<std::pair<uint8_t, int32_t>>{{7, 1}}));
    EXPECT_EQ(conn.open_calls.back(), 4);  // open, but not for everyone
    conn.add_member(1, "b", 3);
    conn.add_member(2, "c", 4);
    host.update(0.f);  // full: the rest are answered
    // The list of disposals accumulates, so 7 appears once although it was handled in an earlier
    // update; 8 and 9 follow in the order they were queued.
    EXPECT_EQ(conn.disposed, (std::vector<std::pair<uint8_t, int32_t>>{{7, 1}, {8, 1}, {9, 1}}));
}

TEST_F(MatchTest, AHostRequestHoldsAtMost344BytesOfSettings) {
    SessionSettings settings;
    // Exactly the limit: 344 bytes still fit and reach the transport.
    settings.data.assign(344, 0xAB);
    HostMachine fits(&services, &policy, settings, 1);
    EXPECT_EQ(rig.host_starts, 1);
    EXPECT_NE(fits.slot_id(), -1);
    // One byte more, 345, passes the limit.
    settings.data.push_back(0xCD);
    HostMachine over(&services, &policy, settings, 1);
    // The count stays at 1 because the oversized request never gets to the transport. That machine
    // has no slot, so its first update already ends with the result of a vanished record.
    EXPECT_EQ(rig.host_starts, 1);
    EXPECT_TRUE(over.update(0.f));
    EXPECT_EQ(over.result(), (NetResult{kNetRecordVanished, 0}));
}

TEST_F(MatchTest, SearchesKeepThirtyTwoResultsAndDropRejectedOnes) {
    FakeSearch* s = queue_search(40);
    // Result 12 lies among the first 32, so refusing it shows whether the limit is applied before
    // or after the policy.
    policy.tag = 12;
    MemberProfile profile;
    // The last argument is false here, so the machine stops at a list of candidates. The tests
    // that pass true go on to join one.
    SearchMachine search(&services, &policy, profile, nullptr, PeerInfo{}, false);
    EXPECT_EQ(search.state(), SearchMachine::State::kSearching);
    search.update(0.f);
    EXPECT_EQ(search.state(), SearchMachine::State::kSearching);  // still searching
    s->status_value = SessionSearch::kDone;
    EXPECT_TRUE(search.update(0.f));
    EXPECT_EQ(search.state(), SearchMachine::State::kListed);
    // The limit comes first and the policy second: identifiers 10 to 41 are taken, 12 is dropped,
    // and 31 remain. Result 42 is not fetched to fill the gap, which is why the last candidate is
    // 41.
    ASSERT_EQ(search.candidates().size(), 31u);  // 32 taken, one refused
    EXPECT_EQ(search.candidates().front()->member_id()[0], 10);
    EXPECT_EQ(search.candidates().back()->member_id()[0], 41);
    EXPECT_EQ(s->results[32] != nullptr, true);  // the 33rd was never taken
}

TEST_F(MatchTest, AFailedCandidateGivesWayToTheNextInTheSameUpdate) {
    FakeSearch* s = queue_search(3);
    s->status_value = SessionSearch::kDone;
    FakeConnection joined;
    joined.add_member(0, "h", 11);
    joined.add_member(1, "me", 99);
    // The first join gets no connection and the second gets the usable one. The order matters,
    // since the entries are handed out as the candidates are tried.
    rig.connections = {nullptr, &joined, nullptr};
    MemberProfile profile;
    SearchMachine search(&services, &policy, profile, nullptr, PeerInfo{}, true);
    search.update(0.f);
    ASSERT_EQ(search.state(), SearchMachine::State::kJoining);
    EXPECT_EQ(rig.joined_hosts, (std::vector<uint8_t>{10}));
    rig.ops[0]->next_state = TransportRecord::kEnded;
    rig.ops[0]->next_result = NetResult{0x30003, 0};
    // The ended record stays in the set until the set's next update, so the machine sees it.
    rig.ops[0]->step(0.f, *services.find(search.join_slot()));
    search.update(0.f);
    // The second candidate is started inside the update that noticed the first one's end, without
    // a frame spent idle in between.
    EXPECT_EQ(rig.joined_hosts, (std::vector<uint8_t>{10, 11}));
    EXPECT_EQ(search.state(), SearchMachine::State::kJoining);
    // This acts on the newest operation, which is now the second join.
    op_goes(TransportRecord::kConnected);
    EXPECT_TRUE(search.update(0.f));
    EXPECT_EQ(search.state(), SearchMachine::State::kJoined);
    joined.remove_member(0);  // the host left: search again after the interval
    EXPECT_FALSE(search.update(0.f));
    EXPECT_EQ(search.state(), SearchMachine::State::kWaiting);
    // Taken as a baseline so that the check counts only the search caused by the waiting time.
    const int before = search.searches_started();
    // The small excess carries the timer clearly past the interval instead of resting on an exact
    // floating-point comparison.
    search.update(SearchMachine::kSearchInterval + 0.1f);
    EXPECT_EQ(search.searches_started(), before + 1);
}

TEST_F(MatchTest, LookupsReportSearchCodesHostLeavesAndFilters) {
    JoinParameters params;
    {
        // The lookup does not start its own search; it receives the identifier of one already
        // added to the services.
        auto* s = new FakeSearch();
        s->status_value = SessionSearch::kDone;
        LookupMachine lookup(&services, params, services.add_search(s));
        EXPECT_TRUE(lookup.update(0.f));
        // A search that completes without results counts as a failure, with a code of its own.
        EXPECT_EQ(lookup.result(), (NetResult{kNetSearchFailed, 0}));
        EXPECT_EQ(lookup.status(), MatchOperation::kFailed);
    }
    {
        auto* s = new FakeSearch();
        s->status_value = SessionSearch::kFailed;
        s->result_value = NetResult{0x4000b, 3};
        LookupMachine lookup(&services, params, services.add_search(s));
        lookup.update(0.f);
        // Both halves of a failed search's result pass through unchanged, so the caller sees the
        // original cause.
        EXPECT_EQ(lookup.result(), (NetResult{0x4000b, 3}));
    }
    {
        auto* s = new FakeSearch();
        s->status_value = SessionSearch::kDone;
        s->results.push_back(new FakeSearchResult(20));
        LookupMachine lookup(&services, params, services.add_search(s));
        // A nonzero return from the filter turns the result down and becomes the lookup's error
        // code, here 0x123 with a second half of 0. The lookup below sets no filter and joins the
        // same result.
        lookup.set_filter([](const SearchResult&, void*) { return 0x123; }, nullptr);
        lookup.update(0.f);
        EXPECT_EQ(lookup.result(), (NetResult{0x123, 0}));
    }
    auto* s = new FakeSearch();
    s->status_value = SessionSearch::kDone;
    s->results.push_back(new FakeSearchResult(20));
    FakeConnection joined;
    joined.add_member(0, "h", 20);
    joined.add_member(1, "me", 21);
    rig.connections = {&joined};
    LookupMachine lookup(&services, params, services.add_search(s));
    lookup.update(0.f);
    ASSERT_EQ(lookup.state(), LookupMachine::State::kJoining);
    EXPECT_EQ(rig.joined_hosts, (std::vector<uint8_t>{20}));
    op_goes(TransportRecord::kConnected);
    EXPECT_TRUE(lookup.update(0.f));
    EXPECT_EQ(lookup.status(), MatchOperation::kSucceeded);
    // Member 0 is the host. Its leaving turns a lookup that had already succeeded into a failure
    // and gives up the slot, so a success must not be remembered across updates.
    joined.remove_member(0);
    lookup.update(0.f);
    EXPECT_EQ(lookup.result(), (NetResult{kNetHostLeft, 0}));
    EXPECT_EQ(lookup.slot_id(), -1);
}

TEST_F(MatchTest, MemberHandsOverTheJoinedSession) {
    FakeSearch* s = queue_search(1);
    s->status_value = SessionSearch::kDone;
    FakeConnection joined;
    joined.add_member(0, "h", 10);
    joined.add_member(1, "me", 11);
    FakeConnection hosted;
    hosted.add_member(0, "me", 11);
    // Hosting starts before searching, so the host machine takes the first connection and the join
    // the second. Swapping them would join the hosted session.
    rig.connections = {&hosted, &joined};
    OnlineSessionMember member(&services, &policy);
    member.start();  // a host machine, then a search machine
    ASSERT_NE(member.host(), nullptr);
    ASSERT_NE(member.search(), nullptr);
    // Remembered now because the record is looked up again after the member has let its host go.
    const int32_t host_id = member.host()->slot_id();
    EXPECT_EQ(member.state(), OnlineSessionMember::State::kRunning);
    member.update(0.f);  // the search's candidate is being joined
    // Index 1 is the join. The host's operation, index 0, is never connected, so only the join can
    // produce the session.
    op_goes(TransportRecord::kConnected, 1);
    member.update(0.f);
    EXPECT_EQ(member.state(), OnlineSessionMember::State::kObtained);
    EXPECT_FALSE(member.running());
    // Taking the slot passes the session to the caller: its record stays uncancelled while the
    // host's, which lost the race, is cancelled.
    const int32_t id = member.take_slot();
    ASSERT_NE(services.find(id), nullptr);
    EXPECT_EQ(services.find(id)->connection(), &joined);
    EXPECT_FALSE(services.find(id)->cancelled);
    ASSERT_NE(services.find(host_id), nullptr);
    EXPECT_TRUE(services.find(host_id)->cancelled);  // the host machine's session was released
}

// A search asked for again while the member joins, or while the session it handed over is still
// held, starts nothing: no second join of the same session. Once the session is released a search
// starts again, and a search machine destroyed while it joins gives its join up.
TEST_F(MatchTest, ASearchAskedForDuringAJoinStartsNoSecondJoin) {
    queue_search(1)->status_value = SessionSearch::kDone;
    FakeConnection joined;
    joined.add_member(0, "h", 10);
    joined.add_member(1, "me", 11);
    rig.connections = {&joined};
    OnlineSessionMember member(&services, &policy);
    member.start_search();
    member.update(0.f);
    SearchMachine* machine = member.search();
    ASSERT_NE(machine, nullptr);
    ASSERT_EQ(machine->state(), SearchMachine::State::kJoining);
    // The join's slot serves as its identity: the same number must come out of the hand-over
    // later, proving that no second join replaced it.
    const int32_t join = machine->join_slot();
    member.start_search();
    // The same machine object must still be there; a replaced one would have given up the join in
    // progress.
    EXPECT_EQ(member.search(), machine);
    EXPECT_FALSE(services.find(join)->cancelled);
    op_goes(TransportRecord::kConnected);
    member.update(0.f);
    ASSERT_EQ(member.state(), OnlineSessionMember::State::kObtained);
    const int32_t id = member.take_slot();
    EXPECT_EQ(id, join);
    // The slot was already handed over, so shutting the member down leaves that session held by
    // the test. The next search request runs into exactly this case.
    member.shutdown();

    member.start_search();  // the handed-over session is still held
    EXPECT_EQ(member.search(), nullptr);
    EXPECT_EQ(rig.joined_hosts.size(), 1u);
    // Releasing the session is what lifts the block on new searches; shutting the member down did
    // not.
    services.release(id);
    member.start_search();
    EXPECT_NE(member.search(), nullptr);

    queue_search(1)->status_value = SessionSearch::kDone;
    int32_t abandoned = -1;
    {
        SearchMachine search(&services, &policy, MemberProfile(), nullptr, PeerInfo{}, true);
        search.update(0.f);
        ASSERT_EQ(search.state(), SearchMachine::State::kJoining);
        abandoned = search.join_slot();
    }
    // The set is not updated after the machine is destroyed, so the cancelled record can still be
    // found and its flag read.
    ASSERT_NE(services.find(abandoned), nullptr);
    EXPECT_TRUE(services.find(abandoned)->cancelled);
}

TEST_F(MatchTest, PlatformMembersRestartAsSearchersWhenTheirHostedSessionCloses) {
    // Mode 3 makes the member report platform mode, so the scope has to exist before the member is
    // built.
    TransportModeScope mode(3);
    rig.connections = {&conn};
    OnlineSessionMember member(&services, &policy);
    EXPECT_TRUE(member.platform_mode());
    member.start();
    // In this mode starting does not create a machine; the first update does.
    EXPECT_FALSE(member.running());
    member.update(0.f);  // automatic restart: hosting
    ASSERT_NE(member.host(), nullptr);
    op_goes(TransportRecord::kConnected);
    member.update(0.f);
    conn.closed_flag = true;
    member.update(0.f);
    // The closed session's connection is adopted once and the member gives up its host role, so
    // its next restart is as a searcher.
    EXPECT_EQ(conn.adopted, 1);
    EXPECT_FALSE(member.platform_host());
    EXPECT_FALSE(member.running());
    member.update(0.f);  // the cancelled host record is still there: no search yet
    EXPECT_EQ(member.search(), nullptr);
    // The set drops the cancelled host record here. Without this update the member would keep
    // waiting and start no search.
    set.update(0.f);
    member.update(0.f);
    EXPECT_NE(member.search(), nullptr);
}

TEST_F(MatchTest, APreferredSessionIsJoinedAtOnceFromACopy) {
    // Counts the results that are alive, so the check at the end covers both mistakes: 2 would
    // mean a leaked copy, 0 a deleted original.
    int live = 0;
    FakeSearchResult preferred(42, &live);
    MemberProfile profile;
    profile.preferred_session = &preferred;
    {
        SearchMachine search(&services, &policy, profile, nullptr, PeerInfo{}, true);
        // The join begins in the constructor, with no update and no search.
        EXPECT_EQ(search.state(), SearchMachine::State::kJoining);
        EXPECT_EQ(search.searches_started(), 0);
        EXPECT_EQ(rig.joined_hosts, (std::vector<uint8_t>{42}));
    }
    EXPECT_EQ(live, 1);  // the profile's own result is untouched
}

TEST(PeerInfoForm, LongNamesAreCutAndEndInZero) {
    SessionMemberInfo info;
    const std::string long_name(200, 'n');
    info.name = long_name.c_str();
    info.id = {};
    info.id.bytes[0] = 5;
    const Rating r[3] = {};
    const PeerInfo p = PeerInfo::from_member(info, r, 3, 1);
    // Of 200 characters 128 are kept, and the terminating zero goes to index 128.
    EXPECT_EQ(std::string(p.name), std::string(128, 'n'));
    EXPECT_EQ(p.name[128], 0);
    // Three ratings are offered and two are kept: the count is limited, not copied as given.
    EXPECT_EQ(p.rating_count, 2);
    EXPECT_EQ(p.id.bytes[0], 5);
    EXPECT_EQ(p.flag, 1);
}



TEST_F(MatchTest, MatchmakerTakesTheLookupsSessionFirstAndKeepsTheHosts) {
    SessionMatchmaker mm(&services, &policy);
    EXPECT_FALSE(mm.is_busy());
    EXPECT_EQ(mm.found_a(), -1);
    EXPECT_EQ(mm.found_b(), -1);

    FakeConnection guest_side;
    guest_side.add_member(0, "h", 30);
    guest_side.add_member(1, "me", 31);
    conn.add_member(1, "guest", 2);  // the hosted session is full at once
    // Hosting starts first and takes the full connection; the lookup's join takes the guest's. The
    // lookup only joins during the first update, so its operation is the second one.
    rig.connections = {&conn, &guest_side};
    SessionSettings settings;
    settings.rating_count = 1;
    mm.start_host(settings);
    EXPECT_TRUE(mm.is_busy());
    auto* s = new FakeSearch();
    s->status_value = SessionSearch::kDone;
    s->results.push_back(new FakeSearchResult(30));
    mm.start_lookup(JoinParameters{}, services.add_search(s));
    EXPECT_EQ(mm.local_team().count, 1);
    mm.update(0.f);  // the lookup joins; the host waits for its record
    rig.ops[0]->next_state = TransportRecord::kConnected;
    // This entry exists only because the update above has already started the lookup's join.
    rig.ops[1]->next_state = TransportRecord::kConnected;
    set.update(0.f);
    mm.update(0.f);  // host open, lookup joined
    mm.update(0.f);  // host full
    ASSERT_NE(mm.found_a(), -1);
    ASSERT_NE(mm.found_b(), -1);
    EXPECT_FALSE(mm.host_active());
    const int32_t a = mm.found_a(), b = mm.found_b();
    bool host_side = true;
    // When both sides have found a session, the lookup's is handed out first and the host's stays
    // for the next call. The flag tells the caller which side the identifier came from.
    EXPECT_EQ(mm.take_found(&host_side), b);
    EXPECT_FALSE(host_side);
    EXPECT_EQ(mm.found_a(), a);
    EXPECT_EQ(mm.result(), kNetResultDefault);
    EXPECT_EQ(mm.take_found(&host_side), a);
    EXPECT_TRUE(host_side);
    // Handing a session over must not cancel it; from here on releasing it is up to the caller.
    EXPECT_FALSE(services.find(a)->cancelled);
    EXPECT_FALSE(services.find(b)->cancelled);
}

TEST_F(MatchTest, MatchmakerEndsReleasesAndClosesOnce) {
    SessionMatchmaker mm(&services, &policy);
    mm.end_lookup();
    // Ending a lookup that was never started still records the cancelled result.
    EXPECT_EQ(mm.result(), kNetResultCancelled);
    mm.set_result(NetResult{0x77, 0});
    // A cancelled lookup leaves the found identifier and the result as they are.
    auto* s = new FakeSearch();
    mm.start_lookup(JoinParameters{}, services.add_search(s));
    // Set again after the start, so that a change of result made by starting is not mistaken for
    // one made by the cancelled lookup.
    mm.set_result(NetResult{0x77, 0});
    mm.lookup()->cancel();
    mm.update(0.f);
    EXPECT_EQ(mm.result(), (NetResult{0x77, 0}));
    EXPECT_EQ(mm.found_b(), -1);
    EXPECT_FALSE(mm.lookup_active());

    rig.connections = {&conn};
    conn.add_member(1, "guest", 2);
    mm.start_host(SessionSettings{});
    op_goes(TransportRecord::kConnected);
    mm.update(0.f);
    // Two updates are needed although the guest is already present: one opens the session, the
    // next finds it full.
    mm.update(0.f);
    const int32_t a = mm.found_a();
    ASSERT_NE(a, -1);
    mm.close();
    EXPECT_TRUE(services.find(a)->cancelled);
    EXPECT_EQ(mm.found_a(), -1);
    // The flag is cleared by hand so that a second release of the same slot would show.
    services.find(a)->cancelled = false;
    mm.close();  // nothing set: nothing released again
    EXPECT_FALSE(services.find(a)->cancelled);
    EXPECT_FALSE(mm.is_busy());
}

TEST_F(MatchTest, MatchmakerHandsOverSearchResults) {
    FakeSearch* s = queue_search(3);
    s->status_value = SessionSearch::kDone;
    SessionMatchmaker mm(&services, &policy);
    mm.start_search(MemberProfile{}, nullptr, PeerInfo{});
    EXPECT_TRUE(mm.is_busy());
    mm.update(0.f);
    // A finished search is no longer active, yet its machine stays available so that the results
    // can be collected.
    EXPECT_FALSE(mm.search_active());
    EXPECT_FALSE(mm.is_busy());
    // The list starts with an unrelated entry to show that the hand-over replaces the contents
    // instead of appending: three entries remain and the first is 10.
    std::vector<SearchResult*> list{new FakeSearchResult(99)};
    mm.take_search_results(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->member_id()[0], 10);
    EXPECT_TRUE(mm.search()->candidates().empty());
    // The machine's own list is empty after the hand-over, so the results now belong to the
    // caller, who must delete them.
    for (SearchResult* r : list) delete r;
}

}  // namespace
