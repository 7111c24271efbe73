// The transport set: identifiers, cancellation of starting operations, removal of ended records,
// full pools and refusing factories, searches and the adapter's family choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/gamesdk/task_queue.h"
#include "online/session/transport_set.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;

// The factories of the tests hand out operations the test keeps a hold of.
struct Factory {
    // Operations write to this log through a pointer, even while a set is being destroyed, so the
    // factory has to outlive each set that uses it.
    OpLog log;
    // In start order, so ops[1] belongs to the second start. The set destroys the operations, so
    // an entry may be used only while its record lives.
    std::vector<FakeOperation*> ops;
    // One entry for each factory call: 0 for family A, 1 for family B, 10 for a search.
    std::vector<int> families;
    bool refuse = false;
    FakeConnection* conn = nullptr;
};
// The families are built from plain functions, which carry no state of their own, so they reach
// the running test's factory through this pointer.
Factory* g_factory = nullptr;

// The family is noted before the refusal is decided, so a test can tell a factory that was asked
// and refused from one that was not asked.
TransportOperation* make(int family) {
    g_factory->families.push_back(family);
    if (g_factory->refuse) return nullptr;
    auto* op = new FakeOperation(&g_factory->log, g_factory->conn);
    g_factory->ops.push_back(op);
    return op;
}
TransportOperation* host_a(const TransportStartArgs&, const HostRequest&) { return make(0); }
TransportOperation* join_a(const TransportStartArgs&, const JoinRequest&) { return make(0); }
TransportOperation* host_b(const TransportStartArgs&, const HostRequest&) { return make(1); }
TransportOperation* join_b(const TransportStartArgs&, const JoinRequest&) { return make(1); }
SessionSearch* search_a(const TransportStartArgs&, const SearchRequest&) {
    g_factory->families.push_back(10);
    return g_factory->refuse ? nullptr : new FakeSearch();
}
const TransportFamily kFamilyA{host_a, join_a, search_a};
// Both families share one search function, so the recorded 10 says that a search was asked for,
// not which family was chosen.
const TransportFamily kFamilyB{host_b, join_b, search_a};

// The kind is a plain field so that a test can change it between two starts on the same set.
struct Adapter final : NetworkAdapter {
    int32_t k = 0;
    int32_t kind() const override { return k; }
};

// The requests are opaque to the set.
const HostRequest& host_request() { return any_host_request(); }
const JoinRequest& join_request() { return any_join_request(); }
const SearchRequest& search_request() { return any_search_request(); }

class TransportSetTest : public ::testing::Test {
protected:
    // The set is given the addresses of the context and the word, and the adapter is put into the
    // context only afterwards. That works because the set looks the adapter up when a transport
    // starts.
    TransportSetTest() : set(nullptr, &context, &word, false), services(&set) {
        g_factory = &factory;
        context.adapter = &adapter;
        set.set_families(TransportFamilies{{&kFamilyA, &kFamilyB}});
    }
    // Members are destroyed after this body, so the set drains with g_factory already null:
    // winding down must not call a factory.
    ~TransportSetTest() override { g_factory = nullptr; }
    // Declaration order matters. Members go in reverse, so the services and the set are destroyed
    // while the factory's log, the adapter, the context and the word still exist.
    Factory factory;
    Adapter adapter;
    TransportContext context;
    uint64_t word = 0;
    NetTransportSet set;
    SessionServices services;
};

// One counter serves all sets: if a is 10, then b is 11, the other set's c is 12, the next start
// here gives 13 and the counter stands at 14. The end of the other set does not give 12 back.
TEST_F(TransportSetTest, IdentifiersGrowAcrossSetsAndAreNeverReused) {
    const int32_t a = services.start_host(host_request());
    const int32_t b = services.start_join(join_request());
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(services.find(a)->state, TransportRecord::kStarting);
    int32_t c;
    {
        TransportContext other_context;
        uint64_t other_word = 0;
        NetTransportSet other(nullptr, &other_context, &other_word, false);
        other.set_families(TransportFamilies{{&kFamilyA, &kFamilyB}});
        c = other.start_host(host_request(), 0);
        // Numbers are shared between sets but records are not: a set finds only the transports it
        // started.
        EXPECT_EQ(other.find(a), nullptr);
        // The second set cancels and drains its transport when it goes.
    }
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(services.start_host(host_request()), c + 1);
    EXPECT_EQ(peek_next_transport_id(), c + 2);
}

TEST_F(TransportSetTest, CancellingAStartingRecordCancelsItsOperationAtOnce) {
    const int32_t id = services.start_host(host_request());
    const int32_t connected = services.start_host(host_request());
    // Sets the state that the fake reports on its next step, so one update connects the second
    // record and leaves the first one starting.
    factory.ops[1]->next_state = TransportRecord::kConnected;
    set.update(0.016f);
    ASSERT_EQ(services.find(connected)->state, TransportRecord::kConnected);

    services.cancel(id);
    EXPECT_EQ(factory.log.cancelled, 1);  // before any update
    EXPECT_TRUE(services.find(id)->cancelled);
    services.cancel(connected);  // connected: only marked, its transport winds it down
    EXPECT_EQ(factory.log.cancelled, 1);
    EXPECT_TRUE(services.find(connected)->cancelled);

    set.update(0.016f);  // both reach state 3 and are removed on that update
    EXPECT_EQ(services.find(id), nullptr);
    EXPECT_EQ(services.find(connected), nullptr);
    EXPECT_EQ(factory.log.destroyed, 2);
    // Removal also hands the record's slot back to the pool, not just the operation to its
    // destructor.
    EXPECT_EQ(set.record_pool().used(), 0);
}

TEST_F(TransportSetTest, OnlyEndedOrCancelledStoppedRecordsAreRemoved) {
    const int32_t stopped = services.start_host(host_request());
    const int32_t winding = services.start_host(host_request());
    factory.ops[0]->next_state = TransportRecord::kStopped;
    factory.ops[1]->next_state = TransportRecord::kWindingDown;
    set.update(0.f);
    // A stopped record that was not cancelled stays; winding down counts as work.
    ASSERT_NE(services.find(stopped), nullptr);
    ASSERT_NE(services.find(winding), nullptr);
    EXPECT_TRUE(services.has_work());
    EXPECT_EQ(services.count_transports(), 2);
    // Cancelling is what releases the stopped record: the same kind of update that kept it above
    // now removes both.
    services.cancel_all();
    set.update(0.f);
    EXPECT_EQ(services.count_transports(), 0);
    EXPECT_FALSE(services.has_work());
}

TEST_F(TransportSetTest, FullRecordPoolAndRefusingFactoriesFailWithoutAllocating) {
    for (int i = 0; i < NetTransportSet::kRecords; ++i) ASSERT_NE(services.start_host(host_request()), -1);
    // Taken after the pool is full. The refused join must leave this count unchanged, which shows
    // that the pool is checked before the factory is called.
    const size_t asked = factory.families.size();
    EXPECT_EQ(services.start_join(join_request()), -1);
    EXPECT_EQ(factory.families.size(), asked);  // the factory was not asked
    EXPECT_EQ(factory.log.created, NetTransportSet::kRecords);
    // Empties the pool first, so that the refusals below come from the factory and not from a lack
    // of records.
    services.cancel_all();
    set.update(0.f);

    factory.refuse = true;
    // Remembers the counter, since a start that the factory refuses must not use up an identifier.
    const int32_t next = peek_next_transport_id();
    EXPECT_EQ(services.start_host(host_request()), -1);
    EXPECT_EQ(services.start_search(search_request()), nullptr);
    EXPECT_EQ(services.count_transports(), 0);
    EXPECT_EQ(services.count_searches(), 0);
    EXPECT_EQ(peek_next_transport_id(), next);
}

TEST_F(TransportSetTest, AdapterKindChoosesTheFamily) {
    struct Case {
        int32_t kind;
        int family;
    };
    // Kinds 0 and 2 lead to family A, 3 and 7 to family B. The last factory call is the one
    // checked, as earlier starts stay in the list.
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{7, 1}}) {
        adapter.k = c.kind;
        services.start_host(host_request());
        EXPECT_EQ(factory.families.back(), c.family) << c.kind;
    }
    services.start_host_b(host_request());
    EXPECT_EQ(factory.families.back(), 1);
    adapter.k = 5;
    // Names the family outright, with a kind that is not in the table above; the recorded 0 shows
    // that family A was asked.
    services.start_join_a(join_request());
    EXPECT_EQ(factory.families.back(), 0);
}

// A stopped search is not deleted at once. Each update stops it again and looks at its status, and
// it is destroyed only when it no longer reports that it runs. Until then it counts as work, which
// an added search that nobody stopped does not.
TEST_F(TransportSetTest, RemovedSearchIsWorkUntilItStopsThenGoes) {
    int destroyed = 0;
    auto* search = new FakeSearch(&destroyed);
    SessionSearch* handle = services.add_search(search);
    EXPECT_EQ(services.find_search(handle), search);
    EXPECT_FALSE(services.has_work());
    services.stop_search(handle);
    EXPECT_EQ(search->stops, 1);
    EXPECT_TRUE(services.has_work());
    set.update(0.f);  // still running: kept, stopped again
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(services.has_work());
    // A failed search counts as finished too, so the next update may destroy it.
    search->status_value = SessionSearch::kFailed;
    set.update(0.f);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(services.find_search(handle), nullptr);
    EXPECT_FALSE(services.has_work());
}

TEST_F(TransportSetTest, DestructionDrainsConnectedTransports) {
    // Points into the fixture's factory, which outlives the inner set, so the counts can be read
    // after that set is gone. The fixture's own set starts nothing here, so all the operations
    // counted are the inner set's.
    OpLog* log;
    {
        TransportContext c;
        uint64_t w = 0;
        NetTransportSet other(nullptr, &c, &w, false);
        other.set_families(TransportFamilies{{&kFamilyA, &kFamilyB}});
        other.start_host(host_request(), 0);
        factory.ops.back()->next_state = TransportRecord::kConnected;
        other.update(0.f);
        log = &factory.log;
    }
    EXPECT_EQ(log->destroyed, log->created);
}

// No SDK is loaded and no platform session store is open here, so the platform families start
// nothing either.
TEST(TransportSetDefaults, OnlyTheSocketAndPlatformModesStartSessionsAndEveryModeHasLinkPools) {
    // No families are set here, so each pass tests the ones that the mode itself provides.
    for (uint8_t mode = 0; mode <= 5; ++mode) {
        // Comes before the set, so the mode is in force when the set is built and still in force
        // when it is destroyed.
        TransportModeScope scope(mode);
        TransportContext c;
        uint64_t w = 0;
        NetTransportSet set(nullptr, &c, &w, false);
        SessionServices s(&set);
        // The platform mode needs its SDK, which no test here loads; the socket mode starts at once.
        if (mode == 2) {
            EXPECT_NE(s.start_host(any_host_request()), -1);
            EXPECT_NE(s.start_search(any_search_request()), nullptr);
        } else {
            EXPECT_EQ(s.start_host(any_host_request()), -1) << int(mode);
            EXPECT_EQ(s.start_search(any_search_request()), nullptr);
        }
        EXPECT_EQ(set.kind_key(), -1);
        EXPECT_EQ(set.record_pool().record_count(), 32u);
        EXPECT_EQ(set.session_blocks().record_count(), 8u);
        ASSERT_NE(set.link_pool(0), nullptr) << int(mode);
        EXPECT_EQ(set.link_pool(0)->record_count(), 32u);
        EXPECT_EQ(set.link_pool(1)->record_count(), 1500u);
        EXPECT_EQ(set.link_pool(2)->record_count(), 8u);
    }
}

// With the platform's session store open, the task-queue mode hosts (its session listens on a
// loopback socket) and searches.
TEST(TransportSetDefaults, TheTaskQueueModeStartsOnceThePlatformsSessionStoreIsOpen) {
    // The process number in the name keeps test runs at the same time out of each other's store.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("transport_set_store_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The store is opened before the set starts anything and closed after the inner block, so the
    // session winds down while its store is still open.
    ASSERT_EQ(host::gamesdk::open_session_store(folder.c_str(), 0x51, "Amy"), host::kOk);
    {
        TransportModeScope scope(4);
        TransportContext c;
        uint64_t w = 0;
        NetTransportSet set(nullptr, &c, &w, false);
        SessionServices s(&set);
        const int32_t id = s.start_host(any_host_request());
        ASSERT_NE(id, -1);
        EXPECT_NE(s.start_search(any_search_request()), nullptr);
        set.update(0.016f);
        set.update(0.016f);
        ASSERT_NE(s.find(id), nullptr);
        EXPECT_EQ(s.find(id)->state, TransportRecord::kConnected);
    }
    host::gamesdk::close_session_store();
    std::filesystem::remove_all(folder);
}

// Sets that chose external pools draw on the datagram layer's one set of pools, which lives from
// its first user to its last; a set of its own pools shares nothing.
TEST(TransportSetDefaults, ExternalLinkPoolsAreSharedByTheirUsersAndGoWithTheLast) {
    for (uint8_t mode : {2, 3}) {
        TransportModeScope scope(mode);
        TransportContext c;
        uint64_t w = 0;
        // Checked on each pass, so a user left over from the pass before shows up here and not as
        // a wrong count later.
        ASSERT_EQ(LinkPoolSet::external_users(), 0);
        // Held by pointer so that the test can end this set at a chosen moment, while the set with
        // its own pools lives on.
        auto first = std::make_unique<NetTransportSet>(nullptr, &c, &w, true);
        NetTransportSet own(nullptr, &c, &w, false);
        ASSERT_NE(first->link_pool(1), nullptr);
        {
            NetTransportSet second(nullptr, &c, &w, true);
            // Three sets are alive but only two count, because the one built with false is no user
            // of the shared pools.
            EXPECT_EQ(LinkPoolSet::external_users(), 2);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(second.link_pool(i), first->link_pool(i));
            EXPECT_NE(own.link_pool(1), first->link_pool(1));
        }
        EXPECT_EQ(LinkPoolSet::external_users(), 1);
        EXPECT_EQ(first->link_pool(1)->record_count(), 1500u);
        first.reset();
        // The count falls to zero although the set with its own pools still exists.
        EXPECT_EQ(LinkPoolSet::external_users(), 0);
    }
}

// In socket mode a session hosted over external pools starts and is found (it failed: no pools).
TEST(TransportSetDefaults, ASocketSessionStartsOverExternalPools) {
    TransportModeScope scope(2);
    TransportContext c;
    uint64_t w = 0;
    NetTransportSet set(nullptr, &c, &w, true);
    SessionServices s(&set);
    const int32_t id = s.start_host(any_host_request());
    ASSERT_NE(id, -1);
    // Waits for at most 50 updates, 0.8 seconds of session time, and stops early if the record
    // leaves the starting state or disappears, so a failed start ends in the checks below and not
    // in an endless loop.
    for (int i = 0; i < 50 && s.find(id) && s.find(id)->state == TransportRecord::kStarting; ++i) s.update(0.016f);
    ASSERT_NE(s.find(id), nullptr);
    EXPECT_EQ(s.find(id)->state, TransportRecord::kConnected);
    EXPECT_NE(s.find(id)->connection(), nullptr);
}

TEST(MemberIds, PlatformTransportComparesTheFirstEightBytes) {
    // Arrays a and b first differ in the ninth byte (9 against 10), just outside the compared
    // eight; a and c differ in the eighth (8 against 9), just inside.
    uint8_t a[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t b[32] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    uint8_t c[32] = {1, 2, 3, 4, 5, 6, 7, 9, 9};
    for (uint8_t mode : {0, 2, 4}) {
        TransportModeScope scope(mode);
        EXPECT_FALSE(member_ids_equal(a, b));
        EXPECT_TRUE(member_ids_equal(a, a));
    }
    // The scopes of the loop have ended by now, so mode 3 is set on its own.
    TransportModeScope scope(3);
    EXPECT_TRUE(member_ids_equal(a, b));
    EXPECT_FALSE(member_ids_equal(a, c));
}

}  // namespace
