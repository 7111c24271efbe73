// The peer-SDK transport family through two transport sets, each acting as its own SDK identity
// (a UDP port on 127.0.0.1): a hosted lobby is found by a search, joined, carries messages both
// ways and loses its member when the joiner releases its record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/gamesdk/peer_sdk.h"
#include "host/testing/peer_sdk_control.h"
#include "host/thread/thread.h"
#include "online/net/lobby.h"
#include "online/session/peer_transport.h"
#include "tests/online/session/session_fakes.h"

namespace {

using namespace session_test;
using namespace host::testing;

// One SDK identity with the transports that run on it. Members are initialised in declaration
// order, and that order matters: `set` takes the addresses of `context` and `word`, and `services`
// takes the address of `set`.
struct Engine {
    Engine(const std::string& folder, host::peersdk::Identity id, const char* name)
        : sdk(peer_sdk_open(folder, id, name)), set(nullptr, &context, &word, false), services(&set) {}
    // The records are cancelled and stepped once while this identity is selected and still open,
    // so they wind down against their own SDK; closing comes last. The members themselves are
    // destroyed only after this body.
    ~Engine() {
        peer_sdk_select(sdk);
        set.cancel_all();
        set.update(0.016f);
        peer_sdk_close(sdk);
    }
    // The selected SDK is shared by both engines, so each step selects its own first; otherwise
    // the guest's update would run as whichever identity was used last.
    void step(float dt = 0.016f) {
        peer_sdk_select(sdk);
        services.update(dt);
    }
    PeerSdkHandle sdk;
    TransportContext context;
    uint64_t word = 0;
    NetTransportSet set;
    SessionServices services;
};

class PeerTransportTest : public ::testing::Test {
protected:
    // Both engines open in the same folder under different ids. The tests read 0x2001 and 0x2002
    // back out of member ids, so a change here must be made there too.
    void SetUp() override {
        folder = peer_sdk_make_folder();
        ASSERT_FALSE(folder.empty());
        host = std::make_unique<Engine>(folder, 0x2001, "Host");
        guest = std::make_unique<Engine>(folder, 0x2002, "Guest");
        ASSERT_TRUE(host->sdk && guest->sdk);
    }
    // The engines go first because their destructors still select and close their SDKs. The
    // selection is then cleared so that it does not stay on a closed handle, and the folder is
    // removed last.
    void TearDown() override {
        guest.reset();
        host.reset();
        peer_sdk_select(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Returns the record's id, or -1 when nothing could start. An id only means the start was
    // accepted: the lobby comes up, or fails, in later steps. The host's SDK stays selected on
    // return.
    int32_t host_session(int32_t max_members) {
        peer_sdk_select(host->sdk);
        HostRequest r{};
        r.max_members = max_members;
        // This is not the name a searcher sees: the search result is expected to carry "Host", the
        // name the engine was opened with.
        std::strcpy(r.local.name, "Host match");
        r.data_size = 3;
        r.data[0] = 7, r.data[1] = 8, r.data[2] = 9;
        return host->services.start_host(r);
    }
    // Both engines step, the host admitting every waiting request, until `done` holds.
    template <typename Done>
    bool run_until(Done done, int32_t host_id) {
        // At most 2000 rounds with a 1 ms sleep in each, so a condition that never holds costs
        // about two seconds or more and then gives false instead of hanging.
        for (int i = 0; i < 2000; ++i) {
            host->step();
            // The connection is looked up anew each round, since a starting record may not have
            // one yet. The inner loop ends when no request is waiting, so it relies on admission
            // taking the request off the waiting ones.
            if (SessionConnection* c = host->services.connection(host_id))
                while (PendingJoinRequest* p = c->next_pending_request()) c->admit_request(p);
            guest->step();
            if (done()) return true;
            host::sleep_ms(1);
        }
        return false;
    }
    // Steps the guest alone, so the host's lobby has to be up before the call. Gives null if the
    // search does not start; otherwise the caller owns the result, which outlives the search it
    // came from.
    SearchResult* find_host() {
        peer_sdk_select(guest->sdk);
        SessionSearch* s = guest->services.start_search(SearchRequest{nullptr, 0});
        if (!s) return nullptr;
        for (int i = 0; i < 200 && s->status() != SessionSearch::kDone; ++i) guest->step();
        EXPECT_EQ(s->status(), SessionSearch::kDone);
        EXPECT_EQ(s->result_count(), 1);
        SearchResult* r = s->take_result(0);
        EXPECT_EQ(s->take_result(0), nullptr);  // handed over once
        // Stopping alone is not expected to remove the search; the count is checked after one more
        // step.
        guest->services.stop_search(s);
        guest->step();
        EXPECT_EQ(guest->services.count_searches(), 0);
        return r;
    }

    std::string folder;
    // Built before SetUp and destroyed after TearDown, so the mode holds for the whole life of
    // both engines.
    TransportModeScope mode{3};
    std::unique_ptr<Engine> host;
    std::unique_ptr<Engine> guest;
};

// An empty string stands for "nothing waiting", so tests that poll with this must send messages of
// at least one byte.
std::string take_message(SessionConnection* c, int32_t* sender) {
    uint8_t buffer[256];
    uint32_t size = 0;
    if (!c->receive(buffer, sizeof buffer, &size, sender)) return {};
    return std::string(reinterpret_cast<char*>(buffer), size);
}

TEST_F(PeerTransportTest, HostedLobbyIsFoundJoinedAndCarriesMessagesUntilTheGuestLeaves) {
    const int32_t host_id = host_session(4);
    ASSERT_NE(host_id, -1);
    ASSERT_TRUE(run_until([&] { return host->services.find(host_id)->state == TransportRecord::kConnected; }, host_id));
    SessionConnection* hc = host->services.connection(host_id);
    ASSERT_NE(hc, nullptr);
    EXPECT_EQ(hc->member_count(), 1);

    std::unique_ptr<SearchResult> found(find_host());
    ASSERT_NE(found, nullptr);
    uint64_t owner = 0;
    // The identity is in the first 8 bytes of the member id; copying them avoids reading a byte
    // array through a wider pointer.
    std::memcpy(&owner, found->member_id(), 8);
    EXPECT_EQ(owner, 0x2001u);
    EXPECT_STREQ(found->name(), "Host");  // the host's display name

    JoinRequest jr{};
    jr.candidate = found.get();
    peer_sdk_select(guest->sdk);
    const int32_t guest_id = guest->services.start_join(jr);
    ASSERT_NE(guest_id, -1);
    found.reset();  // the candidate is needed only by the start
    // Both ends are awaited because each learns of the join in its own update: the guest's record
    // may connect before the host counts two members, or after.
    ASSERT_TRUE(run_until(
        [&] {
            return guest->services.find(guest_id)->state == TransportRecord::kConnected && hc->member_count() == 2;
        },
        host_id));
    SessionConnection* gc = guest->services.connection(guest_id);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->host_member_index(), 0);
    EXPECT_EQ(gc->local_member_index(), 1);
    const SessionMemberInfo* seen = hc->member_info(1);
    ASSERT_NE(seen, nullptr);
    uint64_t joiner = 0;
    std::memcpy(&joiner, seen->id.bytes, 8);
    EXPECT_EQ(joiner, 0x2002u);

    // Recipients are member indices, one byte each, passed as an array with a count; here each
    // array is a single variable.
    const uint8_t to_host = 0, to_guest = 1;
    peer_sdk_select(guest->sdk);
    gc->send(reinterpret_cast<const uint8_t*>("ping"), 4, &to_host, 1, true);
    std::string at_host;
    int32_t from = -1;
    // The lambda stores the message as it tests it, so `at_host` holds the text from the round
    // that ended the wait.
    ASSERT_TRUE(run_until([&] { return !(at_host = take_message(hc, &from)).empty(); }, host_id));
    EXPECT_EQ(at_host, "ping");
    EXPECT_EQ(from, 1);
    peer_sdk_select(host->sdk);
    hc->send(reinterpret_cast<const uint8_t*>("pong"), 4, &to_guest, 1, true);
    std::string at_guest;
    ASSERT_TRUE(run_until([&] { return !(at_guest = take_message(gc, &from)).empty(); }, host_id));
    EXPECT_EQ(at_guest, "pong");
    EXPECT_EQ(from, 0);

    // Releasing the joined record ends it on the next update and the host loses the member.
    peer_sdk_select(guest->sdk);
    guest->services.release(guest_id);
    guest->step();
    EXPECT_EQ(guest->services.find(guest_id), nullptr);
    EXPECT_EQ(guest->services.count_transports(), 0);
    // The guest's own record is gone after a single step, but the host has to hear of it first,
    // hence a wait here.
    ASSERT_TRUE(run_until([&] { return hc->member_count() == 1; }, host_id));
    EXPECT_EQ(host->services.find(host_id)->state, TransportRecord::kConnected);
}

TEST_F(PeerTransportTest, StartsFailWithoutWhatTheFamilyNeeds) {
    // A candidate of another transport cannot be joined.
    FakeSearchResult stranger(1);
    JoinRequest jr{};
    jr.candidate = &stranger;
    peer_sdk_select(guest->sdk);
    EXPECT_EQ(guest->services.start_join(jr), -1);
    jr.candidate = nullptr;
    EXPECT_EQ(guest->services.start_join(jr), -1);

    HostRequest hr{};
    hr.max_members = 2;

    // Without the SDK nothing starts.
    peer_sdk_select(nullptr);
    // These calls go to the host's services, which exist and worked until the selection was
    // cleared. The zero count below shows that a failed start leaves no record behind.
    EXPECT_EQ(host->services.start_host(hr), -1);
    EXPECT_EQ(host->services.start_search(SearchRequest{nullptr, 0}), nullptr);
    EXPECT_EQ(host->services.count_transports(), 0);
}

TEST_F(PeerTransportTest, RefusedLobbyCreationStopsTheRecordWithTheLobbyError) {
    // Set before the start, as the refusal is met while the lobby is being created. The start
    // still returns an id; the code 15 shows up later as the second value of the record's result.
    peer_sdk_set_create_result(host->sdk, 15);
    const int32_t id = host_session(2);
    ASSERT_NE(id, -1);
    for (int i = 0; i < 20; ++i) host->step();
    TransportRecord* r = host->services.find(id);
    ASSERT_NE(r, nullptr);  // a failed record stays until it is released
    EXPECT_EQ(r->state, TransportRecord::kStopped);
    EXPECT_EQ(r->result, (NetResult{0x20007, 15}));
    EXPECT_EQ(r->connection(), nullptr);
    host->services.release(id);
    host->step();
    EXPECT_EQ(host->services.count_transports(), 0);
}

TEST_F(PeerTransportTest, CancellingAStartingJoinEndsItAtOnce) {
    const int32_t host_id = host_session(2);
    ASSERT_TRUE(run_until([&] { return host->services.find(host_id)->state == TransportRecord::kConnected; }, host_id));
    std::unique_ptr<SearchResult> found(find_host());
    ASSERT_NE(found, nullptr);
    JoinRequest jr{};
    jr.candidate = found.get();
    peer_sdk_select(guest->sdk);
    const int32_t guest_id = guest->services.start_join(jr);
    ASSERT_NE(guest_id, -1);
    // No step runs between start and cancel, so the join is still under way. One update then
    // removes the record without a release, unlike a failed record, which stays until released.
    guest->services.cancel(guest_id);
    guest->step();
    EXPECT_EQ(guest->services.find(guest_id), nullptr);
}

}  // namespace
