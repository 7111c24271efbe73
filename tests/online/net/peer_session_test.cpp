// The peer-SDK session connection and its lobbies over the SDK stand-in: every identity is a real
// UDP port on 127.0.0.1, and each side selects its identity before it acts.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/testing/peer_sdk_control.h"
#include "host/thread/thread.h"
#include "online/net/lobby.h"
#include "online/net/socket_messenger.h"
#include "script/binding/fatal_error.h"
#include "script/binding/transport_mode.h"

namespace sdk = host::peersdk;
using namespace host::testing;

namespace {

constexpr int32_t kVersion = 7;
constexpr int32_t kBuild = 1234;

// One engine: its SDK identity and the transport set's pools.
struct Side {
    Side(const std::string& folder, sdk::Identity id, const std::string& name)
        : handle(peer_sdk_open(folder, id, name)) {}
    ~Side() { peer_sdk_close(handle); }
    LobbyPools pools() { return LobbyPools{PeerSessionPools{link.view(), &requests}, &sessions}; }

    PeerSdkHandle handle;
    OwnedLinkPools link{256, 4096};
    NamedBlockPool requests{"joins", sizeof(PeerJoinRequest), 8};
    NamedBlockPool sessions{"sessions", sizeof(PeerSessionConnection), 2};
};

struct Recorder : SessionListener {
    void on_member_joined(int32_t slot) override { joined.push_back(slot); }
    void on_member_removed(int32_t slot) override { removed.push_back(slot); }
    void on_message(const uint8_t* data, uint32_t size, int32_t sender) override {
        messages.emplace_back(std::string(reinterpret_cast<const char*>(data), size) + "@" + std::to_string(sender));
    }
    std::vector<int32_t> joined;
    std::vector<int32_t> removed;
    std::vector<std::string> messages;
};


// A raw SDK identity that speaks the protocol by hand.
void send_join_request(PeerSdkHandle from, sdk::Identity to, int32_t version, int32_t key) {
    peer_sdk_select(from);
    JoinRequestMsg request;
    init_control(&request, kCtlJoinRequest);
    request.version = static_cast<uint8_t>(version);
    request.session_key = key;
    ASSERT_TRUE(sdk::send_packet(to, &request, sizeof(request), 0, 0));
}

// Packets waiting on channel 0 of the selected identity, after a moment for loopback.
std::vector<std::vector<uint8_t>> packets_on_channel0(PeerSdkHandle of) {
    peer_sdk_select(of);
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 20; ++i) {
        uint8_t buffer[2048];
        uint32_t size = 0;
        sdk::Identity sender = 0;
        while (sdk::read_packet(buffer, sizeof(buffer), &size, &sender, 0)) out.emplace_back(buffer, buffer + size);
        host::sleep_ms(1);
    }
    return out;
}

class PeerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_mode = g_transport_mode;
        g_transport_mode = 3;
        folder = peer_sdk_make_folder();
        ASSERT_FALSE(folder.empty());
        host_side = std::make_unique<Side>(folder, 0x1001, "Host");
        ASSERT_TRUE(host_side->handle);
    }
    void TearDown() override {
        joins.clear();
        // Connections end while their identity is selected (they leave the lobby).
        for (size_t i = 0; i < clients.size(); ++i) {
            peer_sdk_select(client_sides[i]->handle);
            destroy_pooled_connection(clients[i], &client_sides[i]->sessions);
        }
        clients.clear();
        peer_sdk_select(host_side->handle);
        lobby_session.reset();
        client_sides.clear();
        host_side.reset();
        std::filesystem::remove_all(folder);
        g_transport_mode = saved_mode;
    }

    // Hosts a lobby and runs it until the connection is up.
    PeerSessionConnection* host_lobby() {
        peer_sdk_select(host_side->handle);
        LobbyHostDescription d;
        d.public_members = 8;
        d.start_data = {1, 2, 3, 4, 5};
        d.names[0] = "Test match";
        d.payload = {'h', 'p'};
        lobby_session = std::make_unique<LobbySession>(d, host_side->pools(), kVersion, kBuild, nullptr);
        for (int i = 0; i < 10 && !lobby_session->step(0.016f); ++i) sdk::run_callbacks();
        EXPECT_EQ(lobby_session->state(), LobbySession::State::kRunning);
        PeerSessionConnection* c = lobby_session->connection();
        if (c) c->add_listener(&host_events);
        return c;
    }

    void step_host(float dt = 0.016f, bool admit = true) {
        peer_sdk_select(host_side->handle);
        sdk::run_callbacks();
        PeerSessionConnection* c = lobby_session->connection();
        c->update(dt);
        while (admit && c->next_pending_request()) granted.push_back(c->admit(c->next_pending_request()));
        drain(c, host_received);
    }
    // The session layer reads every frame; announcements and departures are met on the way.
    static void drain(PeerSessionConnection* conn, std::vector<std::string>& out) {
        uint8_t buffer[64];
        uint32_t size = 0;
        int32_t sender = -1;
        while (conn->receive(buffer, sizeof(buffer), &size, &sender))
            out.push_back(std::string(reinterpret_cast<char*>(buffer), size) + "@" + std::to_string(sender));
    }
    void step_client(size_t i, float dt = 0.016f) {
        peer_sdk_select(client_sides[i]->handle);
        sdk::run_callbacks();
        if (i < joins.size() && joins[i]) {
            joins[i]->update(dt);
            if (joins[i]->state() == LobbyJoinRequest::State::kJoined) {
                clients[i] = joins[i]->take_connection();
                joins[i].reset();
            }
        }
        if (clients[i]) {
            clients[i]->update(dt);
            client_received.resize(clients.size());
            drain(clients[i], client_received[i]);
        }
    }
    // Every side steps until `done` holds (about 2 s of real time at most).
    template <typename Done>
    bool run_until(Done done, float dt = 0.016f) {
        for (int i = 0; i < 2000; ++i) {
            step_host(dt);
            for (size_t c = 0; c < client_sides.size(); ++c) step_client(c, dt);
            if (done()) return true;
            host::sleep_ms(1);
        }
        return false;
    }

    // A new client that searches, finds the host's lobby and asks to join it.
    size_t add_client(sdk::Identity id, const std::string& name) {
        client_sides.push_back(std::make_unique<Side>(folder, id, name));
        const size_t i = client_sides.size() - 1;
        peer_sdk_select(client_sides[i]->handle);
        LobbySearch search(kVersion, kBuild);
        search_lobbies(search, {});
        sdk::run_callbacks();
        EXPECT_EQ(search.state(), LobbySearch::State::kListed);
        EXPECT_EQ(search.listings().size(), 1u);
        std::unique_ptr<SessionDescriptionHolder> listing(search.listing_to_join(0));
        const uint8_t payload[3] = {'c', 'p', static_cast<uint8_t>('0' + i)};
        joins.resize(i + 1);
        clients.resize(i + 1, nullptr);
        joins[i] = std::make_unique<LobbyJoinRequest>(*listing, kVersion, lobby_session->session_key(), payload, 3,
                                                      client_sides[i]->pools(), nullptr);
        return i;
    }

    SessionDescriptionHolder listing_of_host(size_t i) {
        peer_sdk_select(client_sides[i]->handle);
        LobbySearch search(kVersion, kBuild);
        search_lobbies(search, {});
        sdk::run_callbacks();
        std::unique_ptr<SessionDescriptionHolder> listing(search.listing_to_join(0));
        return listing ? *listing : SessionDescriptionHolder{};
    }

    uint8_t saved_mode = 0;
    std::string folder;
    std::unique_ptr<Side> host_side;
    std::vector<std::unique_ptr<Side>> client_sides;
    std::unique_ptr<LobbySession> lobby_session;
    std::vector<std::unique_ptr<LobbyJoinRequest>> joins;
    std::vector<PeerSessionConnection*> clients;
    std::vector<uint8_t> granted;
    Recorder host_events;
    std::vector<std::string> host_received;
    std::vector<std::vector<std::string>> client_received;
};

TEST_F(PeerSessionTest, CreateSearchJoinAtSlotOneAndTalk) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->role(), 2);
    EXPECT_EQ(host->connected_bits(), 1u);

    // The host never lists its own lobby.
    {
        LobbySearch own(kVersion, kBuild);
        search_lobbies(own, {});
        sdk::run_callbacks();
        EXPECT_EQ(own.state(), LobbySearch::State::kListed);
        EXPECT_TRUE(own.listings().empty());
    }
    // Another version finds nothing.
    client_sides.push_back(std::make_unique<Side>(folder, 0x2002, "Guest"));
    peer_sdk_select(client_sides[0]->handle);
    {
        LobbySearch other(kVersion + 1, kBuild);
        search_lobbies(other, {});
        sdk::run_callbacks();
        EXPECT_TRUE(other.listings().empty());
        LobbySearch filtered(kVersion, kBuild);
        search_lobbies(filtered, {LobbyCriterion{kLobbyKeyName, "Host", 1}});  // name not "Host"
        sdk::run_callbacks();
        EXPECT_TRUE(filtered.listings().empty());
    }
    client_sides.clear();

    const size_t c = add_client(0x2002, "Guest");
    ASSERT_TRUE(run_until([&] { return clients[c] != nullptr; }));
    EXPECT_EQ(granted, std::vector<uint8_t>{1});
    PeerSessionConnection* client = clients[c];
    EXPECT_EQ(client->local_member_index(), 1);
    EXPECT_EQ(client->connected_bits(), 0b11u);
    EXPECT_EQ(host->connected_bits(), 0b11u);
    // The admitted guest is a member once the host heard it answer.
    ASSERT_TRUE(run_until([&] { return host->member_count() == 2; }));
    EXPECT_EQ(host->unanswered_bits(), 0u);
    const SessionMemberInfo* guest = host->member_info(1);
    ASSERT_TRUE(guest);
    EXPECT_STREQ(guest->name, "Guest");
    uint64_t guest_id = 0;
    std::memcpy(&guest_id, guest->id.bytes, 8);
    EXPECT_EQ(guest_id, 0x2002u);
    EXPECT_EQ(host->member_info(2), nullptr);
    ASSERT_TRUE(client->member_info(0));
    EXPECT_STREQ(client->member_info(0)->name, "Host");

    // Both directions, in order.
    const int32_t to_client[1] = {1};
    const int32_t to_host[1] = {0};
    for (int i = 0; i < 20; ++i) {
        const std::string h = "h" + std::to_string(i);
        const std::string g = "g" + std::to_string(i);
        peer_sdk_select(host_side->handle);
        ASSERT_TRUE(host->send_kind(reinterpret_cast<const uint8_t*>(h.data()), static_cast<uint32_t>(h.size()),
                                    to_client, 1, kDeliverInOrder));
        peer_sdk_select(client_sides[c]->handle);
        ASSERT_TRUE(client->send_kind(reinterpret_cast<const uint8_t*>(g.data()), static_cast<uint32_t>(g.size()),
                                      to_host, 1, kDeliverInOrder));
    }
    const std::vector<std::string>& at_host = host_received;
    ASSERT_TRUE(run_until([&] { return at_host.size() >= 20 && client_received[c].size() >= 20; }));
    const std::vector<std::string>& at_client = client_received[c];
    ASSERT_EQ(at_host.size(), 20u);
    ASSERT_EQ(at_client.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(at_host[static_cast<size_t>(i)], "g" + std::to_string(i) + "@1");
        EXPECT_EQ(at_client[static_cast<size_t>(i)], "h" + std::to_string(i) + "@0");
    }
    // The listeners heard the host itself and the guest join.
    EXPECT_EQ(host_events.joined, (std::vector<int32_t>{0, 1}));

    // Data past the link's limit less the kind is refused.
    std::vector<uint8_t> big(kMaxSessionData + 1, 'x');
    peer_sdk_select(host_side->handle);
    EXPECT_FALSE(host->send_kind(big.data(), static_cast<uint32_t>(big.size()), to_client, 1, kDeliverUnreliable));
    EXPECT_TRUE(host->send_kind(big.data(), kMaxSessionData, to_client, 1, kDeliverUnreliable));

    // A reliable message past the limit cannot be carried: the loss is reported once, with what
    // was lost and why, and the connection lets its members go.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host->send_kind(big.data(), static_cast<uint32_t>(big.size()), to_client, 1, kDeliverInOrder));
    EXPECT_FALSE(host->send_kind(big.data(), static_cast<uint32_t>(big.size()), to_client, 1, kDeliverInOrder));
    const std::string report = testing::internal::GetCapturedStderr();
    const std::string line =
        "online session: a reliable message of 1186 bytes to member 1 could not be sent: larger than the 1185 bytes a "
        "message carries; the connection is closed";
    EXPECT_NE(report.find(line), std::string::npos) << report;
    EXPECT_EQ(report.find(line), report.rfind(line)) << report;
    EXPECT_NE(host->leaving_bits() & 2u, 0u);
}

TEST_F(PeerSessionTest, AnnouncementsIntroduceMembersAndTheHostDropsTheSilentOne) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    host->set_peer_timeout(1.0f);
    const size_t a = add_client(0x2002, "Ann");
    ASSERT_TRUE(run_until([&] { return clients[a] != nullptr; }));
    const size_t b = add_client(0x3003, "Bea");
    ASSERT_TRUE(run_until([&] {
        return clients[b] != nullptr && clients[a]->connected_bits() == 0b111u && clients[b]->connected_bits() == 0b111u;
    }));
    EXPECT_EQ(granted, (std::vector<uint8_t>{1, 2}));
    EXPECT_STREQ(clients[a]->member_info(2)->name, "Bea");
    EXPECT_STREQ(clients[b]->member_info(1)->name, "Ann");

    // Bea stops updating: past the time-out the host drops slot 2 and tells Ann (kind 3). From the
    // moment Ann reads it, before her listeners are told, Bea is no member of hers (the session
    // layer took a departed member's name in for that frame).
    int steps = 0;
    bool dropped = false, heard = false;
    for (; steps < 400 && !dropped; ++steps) {
        step_host(0.05f);
        step_client(a, 0.05f);
        if ((clients[a]->leaving_bits() & 0b100u) && (clients[a]->connected_bits() & 0b100u)) {
            heard = true;
            EXPECT_EQ(clients[a]->member_info(2), nullptr);
        }
        dropped = (host->connected_bits() & 0b100u) == 0 && (clients[a]->connected_bits() & 0b100u) == 0;
        host::sleep_ms(1);
    }
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(heard);
    EXPECT_GE(steps, 20);  // not before a second of silence
    EXPECT_EQ(host_events.removed, std::vector<int32_t>{2});
    EXPECT_EQ(host->connected_bits(), 0b11u);
    EXPECT_EQ(clients[a]->connected_bits(), 0b11u);
    // Bea, who cannot leave the lobby herself, gives her place in it back through the host.
    peer_sdk_select(host_side->handle);
    EXPECT_EQ(sdk::lobby_member_count(lobby_session->lobby()), 2);
}

// A newcomer is told of the members the host keeps: one whose going the host heard (its removal not
// yet told to the listeners) is not announced to it. Announced, it stayed a member of the
// newcomer's for good: its departure had gone to the others before the newcomer was one.
TEST_F(PeerSessionTest, ANewcomerIsNotToldOfAMemberThatIsLeaving) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    const size_t a = add_client(0x2002, "Ann");
    ASSERT_TRUE(run_until([&] { return clients[a] != nullptr && host->member_count() == 2; }));
    const size_t b = add_client(0x3003, "Bea");
    ASSERT_TRUE(run_until([&] { return clients[b] != nullptr; }));
    // Bea answers its accept; before the host reads the answer, it takes Ann out.
    for (int i = 0; i < 3; ++i) step_client(b);
    peer_sdk_select(host_side->handle);
    ASSERT_NE(host->unanswered_bits() & 0b100u, 0u);
    host->remove_member(1);
    ASSERT_TRUE(run_until([&] { return host->member_count() == 2 && (host->connected_bits() & 0b10u) == 0; }));
    for (int i = 0; i < 50; ++i) {
        step_host();
        step_client(b);
        host::sleep_ms(1);
    }
    EXPECT_EQ(clients[b]->connected_bits(), 0b101u);  // the host and itself
}

TEST_F(PeerSessionTest, RefusalReachesTheJoinerAndARecentRefusalIsRepeated) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    const size_t c = add_client(0x2002, "Guest");
    for (int i = 0; i < 2000 && !host->next_pending_request(); ++i) {
        step_host(0.016f, false);
        step_client(c);
        host::sleep_ms(1);
    }
    ASSERT_TRUE(host->next_pending_request());
    peer_sdk_select(host_side->handle);
    host->dispose_request(host->next_pending_request(), 4);
    EXPECT_EQ(host->pending_count(), 0);
    ASSERT_TRUE(run_until([&] { return joins[c]->state() == LobbyJoinRequest::State::kFailed; }));
    EXPECT_EQ(joins[c]->error().code, 0x40002);
    EXPECT_EQ(joins[c]->public_state(), 2);
    EXPECT_EQ(host->connected_bits(), 1u);
    // A refused joiner leaves the lobby it entered for the join, each time.
    EXPECT_EQ(sdk::lobby_member_count(lobby_session->lobby()), 1);

    // Asking again within the refused-recently interval: refused at once, nothing pending.
    joins[c] = std::make_unique<LobbyJoinRequest>(listing_of_host(c), kVersion, lobby_session->session_key(),
                                                  nullptr, 0, client_sides[c]->pools(), nullptr);
    ASSERT_TRUE(run_until([&] { return joins[c]->state() == LobbyJoinRequest::State::kFailed; }, 0.1f));
    EXPECT_EQ(joins[c]->error().code, 0x40003);  // the session's refusal code 0
    EXPECT_EQ(host->pending_count(), 0);
    EXPECT_EQ(sdk::lobby_member_count(lobby_session->lobby()), 1);

    // A session closed to joins refuses a newcomer with its code.
    peer_sdk_select(host_side->handle);
    host->set_open(false, false, true);
    const size_t late = add_client(0x4004, "Other");
    ASSERT_TRUE(run_until([&] { return joins[late]->state() == LobbyJoinRequest::State::kFailed; }));
    EXPECT_EQ(joins[late]->error().code, 0x40004);  // reason 1
    EXPECT_EQ(host->pending_count(), 0);
    EXPECT_EQ(host->connected_bits(), 1u);
    EXPECT_EQ(sdk::lobby_member_count(lobby_session->lobby()), 1);
}

TEST_F(PeerSessionTest, SlotsOneToSevenTakenGives255AndNoAccept) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    const int32_t key = lobby_session->session_key();
    std::vector<std::unique_ptr<Side>> raw;
    for (int i = 0; i < 8; ++i) raw.push_back(std::make_unique<Side>(folder, 0x6000 + i, "R" + std::to_string(i)));
    // Three ask twice: a request from an address that already waits is ignored.
    for (int i = 0; i < 3; ++i) {
        send_join_request(raw[i]->handle, 0x1001, kVersion, key);
        send_join_request(raw[i]->handle, 0x1001, kVersion, key);
    }
    send_join_request(raw[3]->handle, 0x1001, kVersion + 1, key);  // another version
    send_join_request(raw[3]->handle, 0x1001, kVersion, key + 1);  // another session's key
    for (int i = 0; i < 50; ++i) {
        step_host(0.016f, false);
        host::sleep_ms(1);
    }
    EXPECT_EQ(host->pending_count(), 3);
    for (int i = 3; i < 8; ++i) send_join_request(raw[i]->handle, 0x1001, kVersion, key);
    for (int i = 0; i < 2000 && host->pending_count() < 8; ++i) {
        step_host(0.016f, false);
        host::sleep_ms(1);
    }
    ASSERT_EQ(host->pending_count(), 8);
    peer_sdk_select(host_side->handle);
    for (int i = 0; i < 8; ++i) {
        const uint8_t slot = host->admit(host->next_pending_request());
        EXPECT_EQ(slot, i < 7 ? i + 1 : 255) << i;
    }
    EXPECT_EQ(host->pending_count(), 0);
    EXPECT_EQ(host->connected_bits(), 0xFFu);
    EXPECT_EQ(host->requests_in_use_for_test(), 0);
    for (int i = 0; i < 8; ++i) {
        const auto packets = packets_on_channel0(raw[i]->handle);
        if (i == 7) {
            EXPECT_TRUE(packets.empty());
            continue;
        }
        ASSERT_EQ(packets.size(), 1u) << i;
        ASSERT_EQ(packets[0].size(), 734u);
        EXPECT_EQ(packets[0][7], 4);      // join accept
        EXPECT_EQ(packets[0][8], i + 1);  // the granted slot
        uint64_t lobby = 0;
        std::memcpy(&lobby, packets[0].data() + 9 + 256 + 1 + 2 + 344, 8);
        EXPECT_EQ(lobby, lobby_session->lobby());
    }
    peer_sdk_select(host_side->handle);
}

TEST_F(PeerSessionTest, StrangerChangesNothingAndALeaveDropsTheMemberOnce) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    const size_t c = add_client(0x2002, "Guest");
    ASSERT_TRUE(run_until([&] { return clients[c] != nullptr && host->connected_bits() == 0b11u; }));
    for (int i = 0; i < 20; ++i) step_host(0.05f);  // the guest stays quiet: its silence grows
    const float silence = host->peer(1).silence;
    EXPECT_GT(silence, 0.5f);

    Side stranger(folder, 0x7007, "Stranger");
    peer_sdk_select(stranger.handle);
    uint8_t datagram[64];
    const int32_t n = write_sequenced(datagram, kMsgInOrder, 0, 1, 0, "\x01\0\0\0hi", 6);
    ASSERT_TRUE(sdk::send_packet(0x1001, datagram, static_cast<uint32_t>(n), 0, 1));
    LeaveMsg leave;
    init_control(&leave, kCtlLeave);
    ASSERT_TRUE(sdk::send_packet(0x1001, &leave, sizeof(leave), 0, 0));
    const int32_t k = write_keep_alive(datagram);
    ASSERT_TRUE(sdk::send_packet(0x1001, datagram, static_cast<uint32_t>(k), 0, 1));
    for (int i = 0; i < 30; ++i) {
        step_host(0.01f);
        host::sleep_ms(1);
    }
    EXPECT_EQ(host->connected_bits(), 0b11u);
    EXPECT_TRUE(host_received.empty());
    EXPECT_GT(host->peer(1).silence, silence);  // the stranger moved no silence timer
    EXPECT_TRUE(packets_on_channel0(stranger.handle).empty());

    // The guest leaves: dropped once, however often its leave arrives.
    peer_sdk_select(client_sides[c]->handle);
    clients[c]->close();
    ASSERT_TRUE(sdk::send_packet(0x1001, &leave, sizeof(leave), 1, 0));
    for (int i = 0; i < 2000 && host->connected_bits() != 1u; ++i) {
        step_host();
        host::sleep_ms(1);
    }
    for (int i = 0; i < 20; ++i) step_host();
    EXPECT_EQ(host->connected_bits(), 1u);
    EXPECT_EQ(host_events.removed, std::vector<int32_t>{1});
}

TEST_F(PeerSessionTest, WrongLengthAcceptIsIgnoredAndSilenceTimesTheJoinOut) {
    ASSERT_TRUE(host_lobby());
    const size_t c = add_client(0x2002, "Guest");
    for (int i = 0; i < 10 && joins[c]->state() != LobbyJoinRequest::State::kWaitingForAnswer; ++i) step_client(c);
    ASSERT_EQ(joins[c]->state(), LobbyJoinRequest::State::kWaitingForAnswer);
    EXPECT_EQ(joins[c]->target(), 0x1001u);
    // The host never answers; a 733-byte "accept" from it changes nothing.
    std::vector<uint8_t> bad(733, 0);
    init_control(bad.data(), kCtlRefusal);  // a valid header...
    bad[7] = kCtlJoinAccept;               // ...of an accept one byte short
    bad[8] = 1;
    peer_sdk_select(host_side->handle);
    ASSERT_TRUE(sdk::send_packet(0x2002, bad.data(), 733, 0, 0));
    for (int i = 0; i < 30; ++i) {
        step_client(c, 0.1f);
        host::sleep_ms(1);
    }
    EXPECT_EQ(joins[c]->state(), LobbyJoinRequest::State::kWaitingForAnswer);
    EXPECT_EQ(joins[c]->public_state(), 1);
    EXPECT_EQ(sdk::lobby_member_count(lobby_session->lobby()), 2);  // the guest waits in the lobby
    step_client(c, 37.0f);
    EXPECT_EQ(joins[c]->state(), LobbyJoinRequest::State::kFailed);
    EXPECT_EQ(joins[c]->error().code, 0x80002);
    // The join that timed out leaves the lobby it entered.
    EXPECT_EQ(sdk::lobby_member_count(lobby_session->lobby()), 1);
}

TEST_F(PeerSessionTest, SessionQueryAnsweredOnlyForTheSessionsVersion) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    Side asker(folder, 0x8008, "Asker");
    for (int version : {kVersion + 1, kVersion}) {
        peer_sdk_select(asker.handle);
        SessionQueryMsg query;
        init_control(&query, kCtlQuery);
        query.version = static_cast<uint8_t>(version);
        ASSERT_TRUE(sdk::send_packet(0x1001, &query, sizeof(query), 0, 0));
        for (int i = 0; i < 20; ++i) {
            step_host();
            host::sleep_ms(1);
        }
        const auto replies = packets_on_channel0(asker.handle);
        if (version != kVersion) {
            EXPECT_TRUE(replies.empty());
            continue;
        }
        ASSERT_EQ(replies.size(), 1u);
        ASSERT_EQ(replies[0].size(), 640u);
        SessionDescriptionMsg d;
        std::memcpy(&d, replies[0].data(), sizeof(d));
        EXPECT_EQ(d.control.subtype, kCtlDescription);
        // Packed fields are read by value (a reference to them would be misaligned).
        const auto key = d.session_key;
        const auto lobby = d.lobby_identity;
        EXPECT_EQ(key, lobby_session->session_key());
        EXPECT_EQ(lobby, lobby_session->lobby());
        EXPECT_EQ(std::memcmp(d.description, "\x01\x02\x03\x04\x05", 5), 0);
        EXPECT_STREQ(d.name, "Test match");
    }
}

struct FakeRegistration : LobbyRegistration {
    explicit FakeRegistration(bool succeed) : succeed(succeed) {}
    void advance(float) override { ++advances; }
    bool done() const override { return advances >= 2; }
    int32_t state() const override { return succeed ? kRegistered : 4; }
    LobbyError error() const override { return succeed ? LobbyError{} : LobbyError{0x30005, 9}; }
    const char* name() const override { return "Registered"; }
    bool succeed;
    int advances = 0;
};

LobbyRegistration* make_registration(const std::string& payload, void* user) {
    auto* seen = static_cast<std::string*>(user);
    const bool succeed = seen->empty();
    *seen = payload;
    return new FakeRegistration(succeed);
}

TEST_F(PeerSessionTest, CreationRegistersThePayloadAndMapsRefusals) {
    peer_sdk_select(host_side->handle);
    LobbyHostDescription d;
    d.start_data = {0xFB, 0xFF};
    d.names[1] = "Second";
    std::string payload;
    {
        LobbySession s(d, host_side->pools(), kVersion, kBuild, nullptr, make_registration, &payload);
        int steps = 0;
        for (; steps < 10 && !s.step(0.1f); ++steps) sdk::run_callbacks();
        ASSERT_EQ(s.state(), LobbySession::State::kRunning);
        EXPECT_GE(steps, 3);  // created, registered, then done after two advances
        // The first name is empty: the registration names the session.
        EXPECT_STREQ(s.connection()->name(), "Registered");
        cJSON* json = cJSON_Parse(payload.c_str());
        ASSERT_TRUE(json);
        EXPECT_STREQ(cJSON_GetObjectItem(json, "start")->valuestring, "+/8=");
        EXPECT_STREQ(cJSON_GetObjectItem(json, "host")->valuestring, identity_digits(0x1001).c_str());
        EXPECT_STREQ(cJSON_GetObjectItem(json, "lobby")->valuestring, identity_digits(s.lobby()).c_str());
        EXPECT_EQ(cJSON_GetArraySize(json), 4);
        cJSON_Delete(json);
    }
    {
        // The second registration fails with its own error.
        LobbySession s(d, host_side->pools(), kVersion, kBuild, nullptr, make_registration, &payload);
        for (int i = 0; i < 10 && !s.step(0.1f); ++i) sdk::run_callbacks();
        EXPECT_EQ(s.state(), LobbySession::State::kFailed);
        EXPECT_EQ(s.error().code, 0x30005);
    }
    {
        // A private session is neither registered nor listed.
        d.private_session = true;
        payload.clear();
        LobbySession s(d, host_side->pools(), kVersion, kBuild, nullptr, make_registration, &payload);
        for (int i = 0; i < 10 && !s.step(0.1f); ++i) sdk::run_callbacks();
        EXPECT_EQ(s.state(), LobbySession::State::kRunning);
        EXPECT_TRUE(payload.empty());
        LobbySearch search(kVersion, kBuild);
        client_sides.push_back(std::make_unique<Side>(folder, 0x2002, "Guest"));
        search_lobbies(search, {});
        sdk::run_callbacks();
        EXPECT_TRUE(search.listings().empty());
        peer_sdk_select(host_side->handle);
    }
    const int32_t table[][2] = {{15, 0x20007}, {3, 0x2000F}, {16, 0x2000F}, {21, 0x2000F}, {43, 0x2000F}, {2, 0x10003}};
    for (const auto& row : table) {
        peer_sdk_set_create_result(host_side->handle, row[0]);
        LobbySession s(d, host_side->pools(), kVersion, kBuild, nullptr);
        sdk::run_callbacks();
        EXPECT_TRUE(s.step(0.1f));
        EXPECT_EQ(s.state(), LobbySession::State::kFailed);
        EXPECT_EQ(s.error().code, row[1]) << row[0];
        EXPECT_EQ(s.error().detail, row[0]);
    }
}

TEST_F(PeerSessionTest, MissingSdkIsFatalForAConnectionAndFailsTheLobbyOperations) {
    peer_sdk_select(nullptr);
    struct Fatal {};
    const FatalErrorHook saved = g_fatal_error_hook;
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw Fatal{}; };
    EXPECT_THROW(PeerSessionConnection connection(host_side->pools().connection), Fatal);
    g_fatal_error_hook = saved;
    LobbySearch search(kVersion, kBuild);
    search.start({});
    EXPECT_EQ(search.state(), LobbySearch::State::kFailed);
    EXPECT_EQ(search.error().code, 0x10002);
    EXPECT_EQ(search.public_state(), 5);
    LobbySession s(LobbyHostDescription{}, host_side->pools(), kVersion, kBuild, nullptr);
    EXPECT_EQ(s.state(), LobbySession::State::kFailed);
    EXPECT_EQ(s.error().code, 0x10002);
    peer_sdk_select(host_side->handle);
}

TEST_F(PeerSessionTest, ClientDropsAHostThatFallsSilent) {
    ASSERT_TRUE(host_lobby());
    const size_t c = add_client(0x2002, "Guest");
    ASSERT_TRUE(run_until([&] { return clients[c] != nullptr; }));
    PeerSessionConnection* client = clients[c];
    client->set_peer_timeout(1.0f);
    Recorder events;
    client->add_listener(&events);
    int steps = 0;
    for (; steps < 100 && (client->connected_bits() & 1u); ++steps) step_client(c, 0.05f);
    EXPECT_EQ(client->connected_bits(), 0b10u);
    EXPECT_GE(steps, 20);
    EXPECT_EQ(events.removed, std::vector<int32_t>{0});
}

// A host's session layer attaches its listeners some time after the host admitted a member (a
// frame or more on the matchmaker's route). The listener messages members send meanwhile are
// kept and handed to the listeners at the attach, in arrival order; those of a member that left
// meanwhile are not; after the attach they arrive as they come.
TEST_F(PeerSessionTest, ListenerMessagesBeforeTheAttachAreKeptForIt) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    host->remove_listener(&host_events);
    const size_t ann = add_client(0x2001, "Ann");
    const size_t ben = add_client(0x2002, "Ben");
    ASSERT_TRUE(run_until([&] { return clients[ann] && clients[ben] && host->member_count() == 3; }));
    auto send = [&](size_t i, const std::string& text) {
        peer_sdk_select(client_sides[i]->handle);
        const uint8_t to_host = 0;
        clients[i]->send_to_listeners(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                                      &to_host, 1, true);
    };
    send(ann, "entry a");
    send(ben, "entry of the leaver");
    send(ann, "entry b");
    // The host reads and acknowledges them with nobody listening.
    ASSERT_TRUE(run_until([&] { return host->link().owed_count() == 0 && clients[ann]->link().owed_count() == 0 &&
                                       clients[ben]->link().owed_count() == 0; }));
    for (int i = 0; i < 20; ++i) run_until([] { return true; });
    peer_sdk_select(client_sides[ben]->handle);
    clients[ben]->shut_down();
    ASSERT_TRUE(run_until([&] { return host->member_count() == 2; }));
    EXPECT_TRUE(host_events.messages.empty());

    peer_sdk_select(host_side->handle);
    host->add_listener(&host_events);
    host->on_attached();
    EXPECT_EQ(host_events.messages, (std::vector<std::string>{"entry a@1", "entry b@1"}));
    send(ann, "entry c");
    ASSERT_TRUE(run_until([&] { return host_events.messages.size() == 3; }));
    EXPECT_EQ(host_events.messages.back(), "entry c@1");
    host->remove_listener(&host_events);
}

TEST(LobbyErrors, RefusalReasonsMapToHostErrors) {
    const int32_t table[][2] = {{1, 0x40004}, {4, 0x40002}, {5, 0x40006}, {6, 0x40007}, {9, 0x40003}, {0, 0x40003}};
    for (const auto& row : table) EXPECT_EQ(refusal_error(row[0]), row[1]) << row[0];
    // 00 01 .. 07 is "AAECAwQFBgc=" in base64; the pad becomes a dot.
    EXPECT_EQ(identity_digits(0x0706050403020100ull), "AAECAwQFBgc.");
}

// A host that knows its network location publishes it; a searcher that knows its own turns the
// distance into the listing's round trip. Without either the round trip stays unknown.
TEST_F(PeerSessionTest, PublishedNetworkLocationGivesTheListingItsRoundTrip) {
    peer_sdk_set_location(host_side->handle, 10, 20);
    ASSERT_TRUE(host_lobby());
    client_sides.push_back(std::make_unique<Side>(folder, 0x2002, "Guest"));
    peer_sdk_set_location(client_sides[0]->handle, 40, 60);  // 30 and 40 apart: 50 ms
    EXPECT_FLOAT_EQ(listing_of_host(0).round_trip, 0.05f);
    peer_sdk_clear_location(client_sides[0]->handle);
    EXPECT_EQ(listing_of_host(0).round_trip, 0.0f);

    // Parsing is strict: anything but two integers after the prefix is no location.
    sdk::NetworkLocation at{};
    const char* bad[] = {"", "loc:", "loc:1", "loc:1,", "loc:1,2x", "at:1,2", "loc:,2", "loc:1,99999999999"};
    for (const char* text : bad) EXPECT_FALSE(sdk::parse_location(text, &at)) << text;
    ASSERT_TRUE(sdk::parse_location("loc:-3,7", &at));
    EXPECT_EQ(at.x, -3);
    EXPECT_EQ(at.y, 7);
}

TEST_F(PeerSessionTest, HostWithoutALocationPublishesNone) {
    ASSERT_TRUE(host_lobby());
    char text[64] = "unchanged";
    EXPECT_FALSE(sdk::local_location_text(text, sizeof(text)));
    EXPECT_EQ(sdk::local_location_age(), sdk::kLocationAgeUnknown);
    client_sides.push_back(std::make_unique<Side>(folder, 0x2002, "Guest"));
    peer_sdk_set_location(client_sides[0]->handle, 40, 60);
    EXPECT_EQ(listing_of_host(0).round_trip, 0.0f);
}

// Control packets go straight through the SDK; channel-0 contacts are closed once a later frame
// comes, which drops what they still had waiting on that channel.
TEST_F(PeerSessionTest, DirectSendsCloseChannelZeroWithTheirContactsOnALaterFrame) {
    Side other(folder, 0x3003, "Other");
    ASSERT_TRUE(other.handle);
    peer_sdk_select(host_side->handle);
    DatagramLink link;
    uint32_t connected = 1, ignored = 0;
    LinkPeer peers[kLinkSlots];
    link.start(kCarrierPeerSdk, 0, &connected, &ignored, peers, host_side->link.view(), nullptr, 0, 0);
    const uint8_t bytes[3] = {1, 2, 3};

    g_transport_mode = 2;
    EXPECT_FALSE(link.send_direct(0x3003, bytes, 3, 0, 0));
    g_transport_mode = 3;
    EXPECT_EQ(packets_on_channel0(other.handle).size(), 0u);

    peer_sdk_select(host_side->handle);
    g_frame_stamp = 5;
    EXPECT_TRUE(link.send_direct(0x3003, bytes, 3, 0, 1));
    EXPECT_EQ(link.contact_count(), 0);  // channel 1 is the link's own
    EXPECT_TRUE(link.send_direct(0x3003, bytes, 3, 0, 0));
    EXPECT_TRUE(link.send_direct(0x3003, bytes, 3, 1, 0));
    EXPECT_EQ(link.contact_count(), 1);
    EXPECT_EQ(packets_on_channel0(other.handle).size(), 2u);

    // The contact answers on channel 0; within the same frame the channel stays open.
    send_join_request(other.handle, 0x1001, kVersion, 0);
    send_join_request(other.handle, 0x1001, kVersion, 0);
    peer_sdk_select(host_side->handle);
    uint32_t size = 0;
    for (int i = 0; i < 200 && !sdk::packet_available(&size, 0); ++i) host::sleep_ms(1);
    host::sleep_ms(5);
    sdk::run_callbacks();
    link.update(0.016f);
    EXPECT_EQ(link.contact_count(), 1);
    EXPECT_TRUE(sdk::packet_available(&size, 0));

    // A repeated contact on the next frame keeps the old stamp, so this update closes the channel.
    g_frame_stamp = 6;
    EXPECT_TRUE(link.send_direct(0x3003, bytes, 3, 0, 0));
    link.update(0.016f);
    EXPECT_EQ(link.contact_count(), 0);
    EXPECT_FALSE(sdk::packet_available(&size, 0));
    link.reset();
    g_frame_stamp = 0;
}

}  // namespace

namespace {

// One identity is in a lobby once: a second join while its connection runs is refused at once,
// and a duplicate connection of the same identity to the same lobby (here built by hand) leaves
// the SDK's lobby only with the last one.
TEST_F(PeerSessionTest, AnIdentityIsInALobbyOnce) {
    PeerSessionConnection* host = host_lobby();
    ASSERT_TRUE(host);
    const size_t c = add_client(0x2002, "Guest");
    ASSERT_TRUE(run_until([&] { return clients[c] != nullptr; }));
    const SessionDescriptionHolder listing = listing_of_host(c);

    peer_sdk_select(client_sides[c]->handle);
    LobbyJoinRequest again(listing, kVersion, lobby_session->session_key(), nullptr, 0, client_sides[c]->pools(),
                           nullptr);
    EXPECT_EQ(again.state(), LobbyJoinRequest::State::kFailed);
    EXPECT_EQ(again.error().code, kLobbySdkRefused);
    EXPECT_EQ(again.error().detail, kDetailAlreadyJoined);

    JoinAcceptMsg accept{};
    init_control(&accept, kCtlJoinAccept);
    accept.slot = 2;
    void* block = client_sides[c]->sessions.take();
    ASSERT_NE(block, nullptr);
    auto* duplicate = new (block) PeerSessionConnection(client_sides[c]->pools().connection);
    duplicate->start_client(listing.attribute, kVersion, lobby_session->session_key(), 0x1001, "Host", accept,
                            nullptr);
    EXPECT_EQ(sdk::lobby_member_count(listing.attribute), 2);
    destroy_pooled_connection(duplicate, &client_sides[c]->sessions);
    EXPECT_EQ(sdk::lobby_member_count(listing.attribute), 2);

    // The last connection leaves the lobby.
    destroy_pooled_connection(clients[c], &client_sides[c]->sessions);
    clients[c] = nullptr;
    EXPECT_EQ(sdk::lobby_member_count(listing.attribute), 1);
}

}  // namespace
