// The online session object: the link simulator from launch settings, the session kind key, the
// hand-over of obtained sessions, the lock and the task-queue context.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/testing/upnp_control.h"
#include "online/net/net_host.h"
#include "online/net/net_simulator.h"
#include "online/net/platform_address.h"
#include "online/session/online_session.h"
#include "online/session/online_session_link.h"
#include "platform/text/language.h"
#include "script/modules/platform_operations.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;

// Exercises an online session against fakes: its creation from launch settings, the attaching and
// leaving of transports, the platform object and the address lookups. Settings strings become
// interned handles that a lookup serves to OnlineSession::create, and a fake transport family
// hands prepared connections to the operations in start order. Tests move transports on by writing
// record states by hand and then call update, where the session reacts. The connection queue, the
// platform hooks and the address service are globals, so a test sets up what it uses before
// starting anything and puts changed hooks back at its end.
struct Settings {
    std::map<std::string, NameHandle*> values;
    ~Settings() {
        for (auto& [k, v] : values) name_release(v);
    }
    void set(const char* key, const char* value) { values[key] = StringPool::instance().intern(value); }
    // The lookup holds a plain pointer to this object, so the object must outlive it. The lambda
    // captures nothing and gets the map back through the store argument. A key that was not set
    // gives null, and a found handle still belongs to the map.
    SettingsLookup lookup() const {
        return SettingsLookup{this, [](const void* store, const NameArg& key) -> NameHandle* {
                                  const auto& m = static_cast<const Settings*>(store)->values;
                                  auto it = m.find(key.c_str());
                                  return it == m.end() ? nullptr : it->second;
                              }};
    }
};

// The lookup is a local whose address goes into the arguments, so it can be read during create but
// not after this function returns. A kind of 0 leaves the session to derive its key from the
// description's name.
std::unique_ptr<OnlineSession> make_session(const Settings& s, const SessionDescription& d, uint32_t kind = 0) {
    const SettingsLookup lookup = s.lookup();
    OnlineSessionArgs args;
    args.description = &d;
    args.launch_settings = &lookup;
    args.kind_hash = kind;
    return OnlineSession::create(args);
}

TEST(OnlineSessionLaunch, LinkProfilesAndOverridesMakeTheSimulator) {
    FakeDescription d;
    {
        Settings none;
        auto s = make_session(none, d);
        EXPECT_EQ(s->simulator(), nullptr);
        EXPECT_FALSE(s->use_alternate_port());
    }
    // A null profile or bandwidth means that key is left out of the launch settings, not set to an
    // empty value.
    struct Case {
        const char* profile;
        const char* bandwidth;
        int32_t bytes_per_second;
    };
    // The bandwidth setting counts kilobits per second while the simulator counts bytes: "8" gives
    // 8 * 1000 / 8 = 1000. The last case sets both keys, and the explicit bandwidth wins over the
    // 24000 of the "slow" profile.
    for (const Case c : {Case{"slow", nullptr, 24000}, Case{"fairly", nullptr, 87500}, Case{"fast", nullptr, 1250000},
                         Case{nullptr, "8", 1000}, Case{"slow", "8", 1000}}) {
        Settings s;
        if (c.profile) s.set(kLaunchLinkProfile, c.profile);
        if (c.bandwidth) s.set(kLaunchLinkBandwidth, c.bandwidth);
        auto session = make_session(s, d);
        ASSERT_NE(session->simulator(), nullptr) << (c.profile ? c.profile : "-");
        EXPECT_EQ(session->simulator()->bandwidth, c.bytes_per_second);
        EXPECT_EQ(session->simulator()->overflow_policy, 1);
        // The context must carry the very same simulator object as the session, so the pointers
        // are compared and not the values.
        EXPECT_EQ(session->context().simulator, session->simulator());
    }
    Settings unknown;
    // "dial" is none of the three profile names above. On its own it makes no simulator, rather
    // than falling back to one of them.
    unknown.set(kLaunchLinkProfile, "dial");
    EXPECT_EQ(make_session(unknown, d)->simulator(), nullptr);
    Settings latency;
    // One valid override is enough to make a simulator without a profile. The latency is given in
    // seconds and kept in microseconds, so 0.25 becomes 250000. The loss text is not a number and
    // leaves 0, and the bandwidth nobody set stays at -1.
    latency.set(kLaunchLinkLatency, "0.25");
    latency.set(kLaunchLinkLoss, "junk");
    latency.set(kLaunchAlternatePort, "");
    auto s = make_session(latency, d);
    ASSERT_NE(s->simulator(), nullptr);
    EXPECT_EQ(s->simulator()->latency_us, 250000);
    EXPECT_EQ(s->simulator()->loss, 0.f);
    EXPECT_EQ(s->simulator()->bandwidth, -1);
    EXPECT_TRUE(s->use_alternate_port());
}

TEST(OnlineSessionLaunch, KindKeyIsTheCaseFoldedNameHash) {
    EXPECT_EQ(session_kind_hash(""), 0x811c9dc5u);
    // These are 32-bit FNV-1a values: for "a", (0x811c9dc5 ^ 0x61) * 0x01000193, cut to 32 bits,
    // is 0xe40c292c. A change of hash would show here before it broke the matching of session
    // kinds.
    EXPECT_EQ(session_kind_hash("a"), 0xe40c292cu);
    EXPECT_EQ(session_kind_hash("foobar"), 0xbf9cf968u);
    // Letters are folded before hashing, so both spellings of the name must give one key.
    EXPECT_EQ(session_kind_hash("FooBar"), 0xbf9cf968u);
    FakeDescription d;
    d.name = StringPool::instance().intern("Cricket Online");
    Settings none;
    auto s = make_session(none, d);
    EXPECT_EQ(s->kind_hash(), session_kind_hash("cricket online"));
    // The transport set keeps the key as a signed number. The cast keeps the 32 bits, so keys
    // above 0x7fffffff compare as negative values.
    EXPECT_EQ(s->transport_set().kind_key(), static_cast<int32_t>(session_kind_hash("cricket online")));
    // A kind given in the arguments replaces the hash of the name, which is still set here.
    EXPECT_EQ(make_session(none, d, 77)->kind_hash(), 77u);
    name_release(d.name);
}

TEST(OnlineSessionLaunch, TheTaskQueueTransportOwnsTheProcessContext) {
    FakeDescription d;
    Settings none;
    {
        // The scope is declared before the session, so the session is destroyed first, while mode
        // 4 still holds. The context must be gone after the block, and a session made outside it
        // must not bring it back.
        TransportModeScope mode(4);
        auto s = make_session(none, d);
        EXPECT_NE(g_taskq_context, nullptr);
        EXPECT_TRUE(s->member().platform_mode());
    }
    EXPECT_EQ(g_taskq_context, nullptr);
    auto s = make_session(none, d);
    EXPECT_EQ(g_taskq_context, nullptr);
    EXPECT_FALSE(s->member().platform_mode());
    EXPECT_FALSE(s->is_busy());
}

// Connections for the next transports, handed out in the order the operations start, whether they
// host or join. A test points the entries at its own connections and sets the index to 0 before
// the first start. There is room for four starts between resets.
FakeConnection* g_conn_queue[4];
int g_conn_next = 0;
OpLog g_log;
TransportOperation* op(const TransportStartArgs&, const HostRequest&) {
    return new FakeOperation(&g_log, g_conn_queue[g_conn_next++]);
}
TransportOperation* jop(const TransportStartArgs&, const JoinRequest&) {
    return new FakeOperation(&g_log, g_conn_queue[g_conn_next++]);
}
// This family cannot search, so a test that needs a lookup adds its own FakeSearch to the
// services.
SessionSearch* nosearch(const TransportStartArgs&, const SearchRequest&) { return nullptr; }
const TransportFamily kFamily{op, jop, nosearch};

TEST(OnlineSessionHandover, WithBothIdentifiersTheLookupsSessionIsAttachedAndTheHostsReleased) {
    FakeDescription d;
    Settings none;
    auto s = make_session(none, d);
    s->transport_set().set_families(TransportFamilies{{&kFamily, &kFamily}});
    FakeConnection hosted, joined;
    hosted.add_member(0, "me", 1);
    hosted.add_member(1, "guest", 2);
    joined.add_member(0, "host", 3);
    joined.add_member(1, "me", 1);
    // In the joined session the local machine is member 1, behind the host at 0; in the hosted one
    // it is member 0.
    joined.local = 1;
    g_conn_next = 0;
    g_conn_queue[0] = &hosted;
    g_conn_queue[1] = &joined;
    SessionMatchmaker& mm = s->matchmaker();
    mm.start_host(SessionSettings{});
    // The search is already done and has one result, so the first matchmaker update can go
    // straight on to the join. That join is the second start and takes g_conn_queue[1].
    auto* search = new FakeSearch();
    search->status_value = SessionSearch::kDone;
    search->results.push_back(new FakeSearchResult(3));
    mm.start_lookup(JoinParameters{}, s->services().add_search(search));
    mm.update(0.f);
    // Transport ids rise by one with each start, and two transports have just started: the host
    // has the next id minus 2 and the join the next id minus 1. Marking both connected stands in
    // for the network.
    for (int i = 0; i < 2; ++i) s->services().find(peek_next_transport_id() - 2 + i)->state = TransportRecord::kConnected;
    const int32_t host_id = peek_next_transport_id() - 2, join_id = host_id + 1;
    // These updates let the matchmaker notice the two connected transports. They must come before
    // the session's own update, which takes the found ids away from it.
    mm.update(0.f);
    mm.update(0.f);
    ASSERT_EQ(mm.found_a(), host_id);
    ASSERT_EQ(mm.found_b(), join_id);
    int64_t t = 0;
    // The hand-over happens in here. The session takes the joined transport into its slot, still
    // waiting for a welcome, and the matchmaker goes back to having found nothing.
    s->update(0.016, t);
    EXPECT_EQ(s->session_state().slot_id(), join_id);
    EXPECT_TRUE(s->session_state().joining());
    EXPECT_FALSE(mm.has_found());
    EXPECT_EQ(mm.result(), kNetResultDefault);
    // The losing host transport may already have been removed or may still be listed as cancelled;
    // both count as released.
    EXPECT_TRUE(s->services().find(host_id) == nullptr || s->services().find(host_id)->cancelled);
    EXPECT_FALSE(s->services().find(join_id)->cancelled);
    // The connections were declared after the session and so are destroyed before it. Leaving the
    // slot first keeps the session state from being attached to one of them at that point.
    s->session_state().leave_slot();
}

TEST(OnlineSessionHandover, LockPublishesTheLocalEntriesAndOpensOperationsForRemoteOnes) {
    FakeDescription d;
    Settings none;
    auto s = make_session(none, d);
    s->transport_set().set_families(TransportFamilies{{&kFamily, &kFamily}});
    FakeConnection hosted;
    hosted.add_member(0, "me", 1);
    hosted.add_member(1, "guest", 2);
    g_conn_next = 0;
    g_conn_queue[0] = &hosted;
    const int32_t id = s->services().start_host(any_host_request());
    s->services().find(id)->state = TransportRecord::kConnected;
    // The event for a connected transport is sent by hand, which attaches the hosted session to
    // the slot without going through the matchmaker.
    s->session_state().handle_event(id, nullptr, 0);
    // Writes an entry record in its wire form and delivers it as if member 1 had sent it. The key
    // also serves as the first identity byte, so the entries differ in both.
    auto remote = [&](uint8_t key, uint32_t flags, uint8_t present) {
        StreamRecord r = StreamRecord::defaults();
        r.kind = StreamRecord::kEntry;
        r.key[0] = key;
        r.present = present;
        r.address.identity[0] = key;
        r.flags = flags;
        uint8_t m[kStreamMessageBytes];
        write_stream_message(r, m);
        hosted.deliver(std::vector<uint8_t>(m, m + sizeof m), 1);
    };
    remote(5, 1, 1);
    remote(6, 0x21, 1);  // takes no part in the entry operations
    remote(7, 1, 0);     // no identity
    int64_t t = 0;
    // Delivered messages wait on the connection until an update reads them, so this must run
    // before the lock freezes the stream.
    s->update(0.016, t);
    ASSERT_EQ(s->session_state().stream().remote_entries().size(), 2u);  // two of member 1's share
    s->lock_session();
    EXPECT_TRUE(s->session_state().stream().frozen());
    EXPECT_EQ(s->session_state().published().count, 1);
    // Three records were sent but one operation opens. Key 5 qualifies; key 6 has flags 0x21,
    // which is the same 1 with bit 0x20 added, and key 7 came with present 0.
    EXPECT_EQ(s->session_state().operation_count(), 1);
    s->update(0.016, t);
    EXPECT_EQ(s->session_state().operation_count(), 0);  // the operation finished
    // Unlocking undoes both effects of the lock: the stream accepts changes again and the
    // published entries are withdrawn.
    s->unlock_session();
    EXPECT_FALSE(s->session_state().stream().frozen());
    EXPECT_EQ(s->session_state().published().count, 0);
    s->session_state().leave_slot();
}

}  // namespace

namespace {

TEST(OnlineSessionSceneLink, DisconnectingLeavesTheSlotAndCancelsTransportsAndLoadingWaitsForWindDown) {
    FakeDescription d;
    Settings none;
    auto s = make_session(none, d);
    s->transport_set().set_families(TransportFamilies{{&kFamily, &kFamily}});
    FakeConnection hosted, other;
    hosted.add_member(0, "me", 1);
    hosted.add_member(1, "guest", 2);
    g_conn_next = 0;
    g_conn_queue[0] = &hosted;
    // The second transport is never attached to the slot, which lets the test tell leaving the
    // slot from cancelling the transports.
    g_conn_queue[1] = &other;
    const int32_t id = s->services().start_host(any_host_request());
    const int32_t second = s->services().start_host(any_host_request());
    s->services().find(id)->state = TransportRecord::kConnected;
    s->session_state().handle_event(id, nullptr, 0);
    ASSERT_TRUE(s->session_state().attached());
    OnlineSessionLink* link = s->scene_link();
    ASSERT_EQ(link, s->scene_link());
    EXPECT_FALSE(link->has_online_services());
    EXPECT_FALSE(link->connections_active());

    // A started or connected transport did not count as active above; one that is winding down
    // does, and that is what loading has to wait for.
    s->services().find(second)->state = TransportRecord::kWindingDown;
    EXPECT_TRUE(link->connections_active());
    // Leaving cancels the transport that held the slot and no other. The second one needs the
    // separate cancel_transports call below.
    link->leave_slot();
    EXPECT_FALSE(s->session_state().attached());
    EXPECT_TRUE(s->services().find(id)->cancelled);
    EXPECT_FALSE(s->services().find(second)->cancelled);
    link->cancel_transports();
    EXPECT_TRUE(s->services().find(second)->cancelled);
    int64_t t = 0;
    // Cancelling just marks the records. An update has to run before they are removed and the link
    // stops reporting active connections.
    s->update(0.016, t);
    EXPECT_EQ(s->services().count_transports(), 0);
    EXPECT_FALSE(link->connections_active());
}

}  // namespace

namespace {

// The task-queue platform's object, made by the maker the online layer installs; it records what
// the session does with it.
struct PlatformObjectLog {
    std::string source;
    std::vector<float> steps;
    bool destroyed = false;
};
// Global because the maker below captures nothing and because the log must still be readable after
// the session has destroyed the object.
PlatformObjectLog g_object_log;

class LoggedPlatformObject final : public PlatformObject {
public:
    ~LoggedPlatformObject() override { g_object_log.destroyed = true; }
    void advance(float dt) override { g_object_log.steps.push_back(dt); }
};

TEST(OnlineSessionPlatformObject, MadeFromTheSessionNameAdvancedEveryFrameAndDestroyedWithIt) {
    // Clears what an earlier run may have left, so that the steps and the destroyed flag belong to
    // this session.
    g_object_log = {};
    const uint8_t kind = g_platform_kind;
    const PlatformFamily4Maker maker = g_platform_family4_maker;
    g_platform_kind = kPlatformFamily4;
    // The source name is copied into the log as text, so the later check does not depend on the
    // handle. The new object passes to the session, which destroys it when it ends.
    g_platform_family4_maker = [](NameHandle* source) -> PlatformObject* {
        g_object_log.source = source->c_str();
        return new LoggedPlatformObject();
    };
    FakeDescription d;
    d.name = StringPool::instance().intern("Nets");
    {
        Settings none;
        auto s = make_session(none, d);
        EXPECT_EQ(g_object_log.source, "Nets");
        ASSERT_NE(dynamic_cast<LoggedPlatformObject*>(s->platform_object()), nullptr);
        int64_t t = 0;
        s->update(0.25, t);
        s->update(0.5, t);
        // The session steps in double and the object in float. 0.25 and 0.5 are exact in both, so
        // the lists can be compared for equality.
        EXPECT_EQ(g_object_log.steps, (std::vector<float>{0.25f, 0.5f}));
        EXPECT_FALSE(g_object_log.destroyed);
    }
    EXPECT_TRUE(g_object_log.destroyed);
    // Another family gets its own object (the do-nothing one here), never none.
    g_platform_kind = 3;
    {
        Settings none;
        auto s = make_session(none, d);
        EXPECT_NE(s->platform_object(), nullptr);
        EXPECT_EQ(dynamic_cast<LoggedPlatformObject*>(s->platform_object()), nullptr);
    }
    name_release(d.name);
    // Both globals outlive the test and would otherwise reach whichever test runs next.
    g_platform_kind = kind;
    g_platform_family4_maker = maker;
}

// Without the platform objects' maker the session still starts and steps, with no object, and
// says once which operation it lacks.
TEST(OnlineSessionPlatformObject, WithoutAMakerTheSessionRunsWithoutAnObjectAndReportsIt) {
    const PlatformObjectMaker installed = g_platform_object_maker_hook;
    // Checked before the hook is cleared, because a failed ASSERT leaves the test at once and
    // would skip the line that restores it.
    ASSERT_NE(installed, nullptr);  // the platform operations install it at start-up
    g_platform_object_maker_hook = nullptr;
    FakeDescription d;
    d.name = StringPool::instance().intern("Nets");
    // Capturing starts before the session is created, since the report may come from creation as
    // well as from the first step.
    testing::internal::CaptureStderr();
    {
        Settings none;
        auto s = make_session(none, d);
        EXPECT_EQ(s->platform_object(), nullptr);
        int64_t t = 0;
        s->update(0.25, t);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("platform object maker"), std::string::npos) << err;
    name_release(d.name);
    g_platform_object_maker_hook = installed;
}

}  // namespace

namespace {

struct FixedAddresses final : PlatformAddressService {
    std::vector<int32_t> kinds;
    bool known = true;
    bool address(int32_t kind, NetAddress* out) override {
        kinds.push_back(kind);
        if (!known) {
            out->set_port(9);  // a failing service may leave half-written output behind
            return false;
        }
        *out = NetAddress::ipv4(10, 0, 0, 5, kind == kPlatformAddressAlternatePort ? 47263 : 47262);
        return true;
    }
};

// The socket host's public-address query, answered by the test.
struct AnsweredQuery final : NetAddressQuery {
    bool done = false;
    bool finished() const override { return done; }
    bool succeeded() const override { return true; }
};
// Keeps the session's reply buffer and the open query, so the test can write an answer and then
// mark it done. The query lives from open until close_query deletes it; after that the pointer is
// null again.
struct QueryBackend final : NetBackend {
    AnsweredQuery* query = nullptr;
    char* reply = nullptr;
    NetAddressQuery* open_public_address_query(char* r, uint32_t) override {
        reply = r;
        return query = new AnsweredQuery;
    }
    void close_query(NetAddressQuery* q) override {
        delete q;
        query = nullptr;
    }
};
std::vector<Ipv4Address> g_hosted_addresses;
FakeConnection g_hosting;
// Notes the address that each host start was given, so the length of the list is the number of
// host machines started. The starts share one connection.
TransportOperation* recording_host(const TransportStartArgs&, const HostRequest& r) {
    g_hosted_addresses.push_back(r.address);
    return new FakeOperation(&g_log, &g_hosting);
}
SessionSearch* pending_search(const TransportStartArgs&, const SearchRequest&) { return new FakeSearch(); }
const TransportFamily kRecordingFamily{recording_host, jop, pending_search};

// Copies the first eight bytes as they lie in memory, so that family, port and address can be
// compared byte by byte.
std::array<uint8_t, 8> bytes_of(const Ipv4Address& a) {
    std::array<uint8_t, 8> out{};
    std::memcpy(out.data(), &a, 8);
    return out;
}

// In the socket transport, addresses the socket host learns reach the active member, whose
// machines start again with them.
TEST(OnlineSessionAddresses, ANewSocketHostAddressRestartsTheMembersMachines) {
    host::testing::upnp_reset();  // no gateway: the mapping never finishes
    TransportModeScope mode(2);
    FakeDescription d;
    Settings none;
    // The backend is declared before the session and so outlives it, which matters because the
    // session gets a plain pointer to it.
    QueryBackend backend;
    const SettingsLookup lookup = none.lookup();
    OnlineSessionArgs args;
    args.description = &d;
    args.launch_settings = &lookup;
    args.backend = &backend;
    auto s = OnlineSession::create(args);
    ASSERT_NE(s->socket_host(), nullptr);
    s->transport_set().set_families(TransportFamilies{{&kRecordingFamily, &kRecordingFamily}});
    g_hosted_addresses.clear();
    s->member().start();
    ASSERT_TRUE(s->member().active());
    ASSERT_EQ(g_hosted_addresses.size(), 1u);
    int64_t t = 0;
    s->update(0.016, t);  // nothing learnt yet: nothing restarts
    EXPECT_EQ(g_hosted_addresses.size(), 1u);

    ASSERT_NE(backend.query, nullptr);
    // The text goes into the session's own buffer and must be there before the query reports that
    // it has finished.
    std::strcpy(backend.reply, "198.51.100.4");
    backend.query->done = true;
    s->update(0.016, t);
    // Family 2, port 47262 and the addresses in network byte order, as a socket address has them.
    const std::array<uint8_t, 8> local{2, 0, 0xB8, 0x9E, 0, 0, 0, 0}, pub{2, 0, 0xB8, 0x9E, 198, 51, 100, 4};
    EXPECT_EQ(bytes_of(s->member().settings().address), local);
    EXPECT_EQ(bytes_of(s->member().profile().local_address), local);
    EXPECT_EQ(bytes_of(s->member().profile().public_address), pub);
    EXPECT_TRUE(s->member().active());
    ASSERT_EQ(g_hosted_addresses.size(), 2u);  // a new host machine
    EXPECT_EQ(bytes_of(g_hosted_addresses[1]), local);
    s->update(0.016, t);  // the change is taken once
    EXPECT_EQ(g_hosted_addresses.size(), 2u);
}

TEST(OnlineSessionAddresses, OutsideTheSocketTransportThePlatformGivesThemByPortKind) {
    FakeDescription d;
    {
        Settings none;
        auto s = make_session(none, d);
        const NetAddress any = s->local_address();  // no service installed
        EXPECT_EQ(any.family(), 2);
        EXPECT_EQ(any.port(), 0);
    }
    FixedAddresses service;
    g_platform_address_service = &service;
    {
        Settings none;
        auto s = make_session(none, d);
        EXPECT_EQ(s->local_address().port(), 47262);
        EXPECT_EQ(s->public_address().port(), 47262);
        // Both getters ask the service for kind 1000, and each call asks again, so two calls leave
        // two entries.
        EXPECT_EQ(service.kinds, (std::vector<int32_t>{1000, 1000}));
    }
    {
        Settings alternate;
        alternate.set(kLaunchAlternatePort, "1");
        auto s = make_session(alternate, d);
        EXPECT_EQ(s->public_address().port(), 47263);
        EXPECT_EQ(service.kinds.back(), 1002);
        // Even though the failing service writes port 9 into its output, the result must be the
        // blank address with port 0, as when no service is installed.
        service.known = false;
        const NetAddress fallback = s->local_address();
        EXPECT_EQ(fallback.port(), 0);
        EXPECT_EQ(fallback.family(), 2);
    }
    // The service is a local of this test, so the global pointer must be cleared before it goes
    // out of scope.
    g_platform_address_service = nullptr;
}

}  // namespace
