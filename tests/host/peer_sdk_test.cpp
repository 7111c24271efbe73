#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/gamesdk/peer_sdk.h"
#include "host/net/sockets.h"
#include "host/thread/thread.h"
#include "host/testing/peer_sdk_control.h"

namespace sdk = host::peersdk;
using namespace host::testing;

namespace {

// The three vectors run in parallel: index i in each belongs to the same delivery. Registrations
// hold the address of a Seen, so a test empties one by assigning Seen{} to it, which keeps that
// address valid.
struct Seen {
    std::vector<int32_t> ids;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<bool> failures;
};

// The callback is given no payload size, so the size follows from the id. An id that is not listed
// is recorded with an empty payload, and as() must not be used on that.
void record(void* context, int32_t id, const void* payload, bool io_failure) {
    auto* seen = static_cast<Seen*>(context);
    seen->ids.push_back(id);
    size_t size = 0;
    switch (id) {
        case sdk::kResultLobbyCreated: size = sizeof(sdk::LobbyCreated); break;
        case sdk::kResultLobbyEntered: size = sizeof(sdk::LobbyEntered); break;
        case sdk::kResultLobbyList: size = sizeof(sdk::LobbyList); break;
        case sdk::kCallbackMemberChange: size = sizeof(sdk::MemberChange); break;
        case sdk::kCallbackSessionRequest: size = sizeof(sdk::SessionRequest); break;
        case sdk::kCallbackSessionFailure: size = sizeof(sdk::SessionFailure); break;
    }
    const auto* bytes = static_cast<const uint8_t*>(payload);
    seen->payloads.emplace_back(bytes, bytes + size);
    seen->failures.push_back(io_failure);
}

template <typename T>
T as(const std::vector<uint8_t>& bytes) {
    // Copied out rather than cast, because a byte vector holds no T object to point at. The vector
    // must hold at least sizeof(T) bytes, and T must be trivially copyable.
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

class PeerSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = peer_sdk_make_folder();
        ASSERT_FALSE(folder.empty());
        a = peer_sdk_open(folder, 0xA1, "Alice");
        b = peer_sdk_open(folder, 0xB2, "Bob");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // handles unchecked.
        ASSERT_TRUE(a && b);
    }
    void TearDown() override {
        peer_sdk_close(a);
        peer_sdk_close(b);
        std::filesystem::remove_all(folder);
    }
    // Packets take a moment on loopback: poll the selected identity for one.
    bool wait_packet(int32_t channel) {
        // Gives up after 200 tries with a sleep of 1 ms after each, so a packet that never comes
        // costs about a fifth of a second or somewhat more. The packet stays queued for
        // read_packet.
        for (int i = 0; i < 200; ++i) {
            if (sdk::packet_available(nullptr, channel)) return true;
            host::sleep_ms(1);
        }
        return false;
    }
    std::string folder;
    PeerSdkHandle a = nullptr;
    PeerSdkHandle b = nullptr;
};

}  // namespace

TEST_F(PeerSdkTest, PacketsTravelOnTheirChannelWithTheSender) {
    peer_sdk_select(a);
    ASSERT_TRUE(sdk::send_packet(0xB2, "zero", 4, 0, 0));
    ASSERT_TRUE(sdk::send_packet(0xB2, "one!!", 5, 1, 1));
    EXPECT_FALSE(sdk::send_packet(0xB2, "x", 1, 0, 2));  // two channels only

    peer_sdk_select(b);
    // Waits for the packet sent last, so the channel 0 packet sent before it is expected to be
    // there too and is read below without a wait of its own.
    ASSERT_TRUE(wait_packet(1));
    uint8_t buffer[16];
    uint32_t size = 0;
    sdk::Identity sender = 0;
    ASSERT_TRUE(sdk::read_packet(buffer, sizeof(buffer), &size, &sender, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "one!!");
    EXPECT_EQ(sender, 0xA1u);
    // "zero" has 4 bytes and the capacity is 2, so size comes back as 2. The other two bytes are
    // gone: the next read on this channel finds nothing.
    ASSERT_TRUE(sdk::read_packet(buffer, 2, &size, &sender, 0));  // cut to the capacity
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "ze");
    EXPECT_FALSE(sdk::read_packet(buffer, sizeof(buffer), &size, &sender, 0));

    // The first packet from a new remote asks for a session.
    Seen seen;
    // Registered after the packets came in, and still told: the request is kept until
    // run_callbacks. Alice's two packets make one request, not two.
    const uint64_t token = sdk::register_callback(sdk::kCallbackSessionRequest, &seen, record);
    sdk::run_callbacks();
    ASSERT_EQ(seen.ids.size(), 1u);
    EXPECT_EQ(as<sdk::SessionRequest>(seen.payloads[0]).remote, 0xA1u);
    sdk::unregister(token);
}

TEST_F(PeerSdkTest, PacketFromAnotherPortThanTheSendersIsDropped) {
    // A stranger socket claims to be Alice.
    uint8_t local[host::kSocketAddressBytes];
    // Port 0 lets the system pick a free port, which cannot be the one Alice's socket already
    // holds.
    host::make_ipv4_address(local, 127, 0, 0, 1, 0);
    uint64_t socket = 0;
    ASSERT_EQ(host::udp_open(local, &socket), host::kSocketOk);
    // The 13 bytes before the payload name 0xA1 as the sender, and 13 + 3 makes the 16 bytes sent.
    // Only the port it comes from tells this packet from one of Alice's.
    uint8_t wire[13 + 3] = {'P', 'S', 'D', 'K', 0xA1, 0, 0, 0, 0, 0, 0, 0, 0, 'b', 'a', 'd'};
    uint8_t to[host::kSocketAddressBytes];
    host::make_ipv4_address(to, 127, 0, 0, 1, peer_sdk_port(b));
    int32_t sent = 0;
    ASSERT_EQ(host::udp_send_to(socket, to, wire, sizeof(wire), &sent), host::kSocketOk);
    peer_sdk_select(a);
    // Sent after the forged packet and on the same channel, so a forged packet that got through
    // would normally be read first, as "bad".
    ASSERT_TRUE(sdk::send_packet(0xB2, "good", 4, 0, 0));

    peer_sdk_select(b);
    ASSERT_TRUE(wait_packet(0));
    // The drop is counted when Bob's side takes the packet in, which may be later than the good
    // one's arrival. The loop stops at the first count or after 50 rounds.
    for (int i = 0; i < 50 && peer_sdk_counts(b).dropped_wrong_port == 0; ++i) {
        sdk::run_callbacks();
        host::sleep_ms(1);
    }
    uint8_t buffer[16];
    uint32_t size = 0;
    sdk::Identity sender = 0;
    ASSERT_TRUE(sdk::read_packet(buffer, sizeof(buffer), &size, &sender, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "good");
    EXPECT_FALSE(sdk::read_packet(buffer, sizeof(buffer), &size, &sender, 0));
    EXPECT_EQ(peer_sdk_counts(b).dropped_wrong_port, 1);
    host::udp_close(socket);
}

TEST_F(PeerSdkTest, LobbyCreateListJoinAndLeave) {
    peer_sdk_select(a);
    Seen host_seen;
    sdk::register_callback(sdk::kCallbackMemberChange, &host_seen, record);
    const sdk::CallHandle create = sdk::create_lobby(1, 4);
    // The result is delivered by run_callbacks, so registering after the call is still in time.
    // Alice gets no member change for her own lobby, which is why one delivery is expected.
    sdk::register_call_result(create, sdk::kResultLobbyCreated, &host_seen, record);
    sdk::run_callbacks();
    ASSERT_EQ(host_seen.ids.size(), 1u);
    const auto created = as<sdk::LobbyCreated>(host_seen.payloads[0]);
    ASSERT_EQ(created.result, sdk::kLobbyCreateOk);
    const sdk::Identity lobby = created.lobby;
    EXPECT_TRUE(sdk::set_lobby_data(lobby, "version", "7"));
    EXPECT_TRUE(sdk::set_lobby_data(lobby, "mode", "test"));
    EXPECT_FALSE(sdk::set_lobby_data(lobby, "bad", "tab\there"));

    peer_sdk_select(b);
    EXPECT_FALSE(sdk::set_lobby_data(lobby, "mode", "mine"));  // only the owner writes
    Seen seen;
    // Not listed until it is made public.
    sdk::register_call_result(sdk::request_lobby_list(), sdk::kResultLobbyList, &seen, record);
    sdk::run_callbacks();
    ASSERT_EQ(seen.ids.size(), 1u);
    EXPECT_EQ(as<sdk::LobbyList>(seen.payloads[0]).count, 0u);

    peer_sdk_select(a);
    ASSERT_TRUE(sdk::set_lobby_kind(lobby, sdk::kLobbyPublic));
    peer_sdk_select(b);
    // The lobby's version is 7 throughout. Against "10" it matches under comparison -1 and not
    // under 1, as a smaller number should; compared as text the two outcomes would swap.
    struct Case {
        const char* value;
        int32_t comparison;
        uint32_t count;
    };
    // Numbers compare as numbers: "7" is greater than "10" as text but not as a number.
    for (const Case& c : {Case{"7", 0, 1}, Case{"7", 3, 0}, Case{"10", -1, 1}, Case{"10", 1, 0}, Case{"7", -2, 1},
                          Case{"8", 2, 0}, Case{"7", 2, 1}}) {
        // A filter serves one request. If {"7", 3}, which matches nothing here, stayed in force,
        // the next case could not find its one lobby.
        sdk::add_string_filter("version", c.value, c.comparison);
        seen = Seen{};
        sdk::register_call_result(sdk::request_lobby_list(), sdk::kResultLobbyList, &seen, record);
        sdk::run_callbacks();
        ASSERT_EQ(seen.ids.size(), 1u);
        EXPECT_EQ(as<sdk::LobbyList>(seen.payloads[0]).count, c.count) << c.value << " " << c.comparison;
    }
    // The index refers to the latest list, so the last case in the loop has to be one that finds
    // the lobby.
    EXPECT_EQ(sdk::lobby_by_index(0), lobby);
    char text[8];
    ASSERT_TRUE(sdk::lobby_data(lobby, "mode", text, sizeof(text)));
    EXPECT_STREQ(text, "test");
    EXPECT_EQ(sdk::lobby_owner(lobby), 0xA1u);

    seen = Seen{};
    sdk::register_call_result(sdk::join_lobby(lobby), sdk::kResultLobbyEntered, &seen, record);
    // Both results come in one run_callbacks, in the order of the calls. A lobby that does not
    // exist is reported through the failure flag, so the response is not looked at for it.
    sdk::register_call_result(sdk::join_lobby(0x77), sdk::kResultLobbyEntered, &seen, record);
    sdk::run_callbacks();
    ASSERT_EQ(seen.ids.size(), 2u);
    EXPECT_EQ(as<sdk::LobbyEntered>(seen.payloads[0]).response, sdk::kEnterSuccess);
    EXPECT_FALSE(seen.failures[0]);
    EXPECT_TRUE(seen.failures[1]);  // no such lobby
    EXPECT_EQ(sdk::lobby_member_count(lobby), 2);
    // Leaving shows in the member count at once, without run_callbacks: 2 becomes 1.
    sdk::leave_lobby(lobby);
    EXPECT_EQ(sdk::lobby_member_count(lobby), 1);

    // The owner hears the entry and the departure.
    peer_sdk_select(a);
    // Drops the creation result, so that indexes 0 and 1 below are the entry and the departure.
    // The member change registration from the start of the test still writes here.
    host_seen = Seen{};
    for (int i = 0; i < 200 && host_seen.ids.size() < 2; ++i) {
        sdk::run_callbacks();
        host::sleep_ms(1);
    }
    ASSERT_EQ(host_seen.ids.size(), 2u);
    EXPECT_EQ(as<sdk::MemberChange>(host_seen.payloads[0]).flags, sdk::kMemberEntered);
    EXPECT_EQ(as<sdk::MemberChange>(host_seen.payloads[1]).flags, sdk::kMemberLeft);
    EXPECT_EQ(as<sdk::MemberChange>(host_seen.payloads[1]).member, 0xB2u);
}

TEST_F(PeerSdkTest, SendToUnknownIdentityFailsWithSessionFailure) {
    peer_sdk_select(a);
    Seen seen;
    sdk::register_callback(sdk::kCallbackSessionFailure, &seen, record);
    // The failure is told twice: by the return value at once, and by a callback that waits for
    // run_callbacks.
    EXPECT_FALSE(sdk::send_packet(0xCC, "x", 1, 0, 0));
    sdk::run_callbacks();
    ASSERT_EQ(seen.ids.size(), 1u);
    EXPECT_EQ(as<sdk::SessionFailure>(seen.payloads[0]).remote, 0xCCu);
    // With no identity selected even Bob, who is open, cannot be reached. The handles themselves
    // stay open for TearDown to close.
    peer_sdk_select(nullptr);
    EXPECT_FALSE(sdk::loaded());
    EXPECT_FALSE(sdk::send_packet(0xB2, "x", 1, 0, 0));
}

// The owner takes members out of its lobby, so that a full lobby lets the next guest enter: in one
// write through the side file (nothing standing at the side name is written through), never
// itself, only as the owner, and only while the file is as the owner wrote it but for its members
// (what another process changed is the hosting check's to write again, keeping the members).
TEST_F(PeerSdkTest, TheOwnerTakesMembersOutOfItsLobby) {
    // The fixture closes only its own two handles, so the test closes this one at its end.
    PeerSdkHandle c = peer_sdk_open(folder, 0xC3, "Cid");
    ASSERT_TRUE(c);
    // Leaves `who` selected, so the caller must select again before acting as someone else.
    // Returns 0 when the join brought no single result.
    const auto enter = [](PeerSdkHandle who, sdk::Identity lobby) {
        peer_sdk_select(who);
        Seen seen;
        sdk::register_call_result(sdk::join_lobby(lobby), sdk::kResultLobbyEntered, &seen, record);
        sdk::run_callbacks();
        return seen.ids.size() == 1 ? as<sdk::LobbyEntered>(seen.payloads[0]).response : 0u;
    };
    peer_sdk_select(a);
    Seen created;
    sdk::register_call_result(sdk::create_lobby(sdk::kLobbyPublic, 2), sdk::kResultLobbyCreated, &created, record);
    sdk::run_callbacks();
    ASSERT_EQ(created.ids.size(), 1u);
    const sdk::Identity lobby = as<sdk::LobbyCreated>(created.payloads[0]).lobby;
    char name[40];
    // The file is named after the lobby in 16 hexadecimal digits: 6 + 16 characters and the
    // terminator take 23 of the 40 bytes.
    std::snprintf(name, sizeof name, "lobby_%016llx", static_cast<unsigned long long>(lobby));
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    ASSERT_EQ(enter(b, lobby), sdk::kEnterSuccess);
    // The owner counts as a member, so Alice and Bob fill the 2 places.
    EXPECT_EQ(enter(c, lobby), sdk::kEnterFull);

    // Only the owner takes a member out; the owner is never taken out.
    const sdk::Identity bob = 0xB2, alice = 0xA1;
    peer_sdk_select(b);
    EXPECT_FALSE(sdk::remove_lobby_members(lobby, &alice, 1));
    peer_sdk_select(a);
    // Naming the owner is no error: the call succeeds and the count stays at 2.
    EXPECT_TRUE(sdk::remove_lobby_members(lobby, &alice, 1));
    sdk::Identity members[1] = {};
    EXPECT_EQ(sdk::lobby_members(lobby, members, 1), 2);  // the count, past the room given
    EXPECT_EQ(members[0], alice);

    // Another process changed the lobby's kind: nothing is written until the check wrote it again.
    const std::string written = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::string changed = written;
    // Swaps one digit and leaves the member lines alone. If the text were not there, replace would
    // throw and fail the test.
    changed.replace(changed.find("kind 2"), 6, "kind 1");
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before the next call reads it.
    std::ofstream(file) << changed;
    EXPECT_FALSE(sdk::remove_lobby_members(lobby, &bob, 1));
    EXPECT_EQ(sdk::lobby_member_count(lobby), 2);
    // The check puts the owner's settings back and keeps Bob, which is what lets the removal
    // further down succeed.
    EXPECT_EQ(sdk::check_hosting(lobby), sdk::HostingCheck::kWrittenAgain);
    EXPECT_EQ(sdk::lobby_member_count(lobby), 2);

    // A link at the owner's side name is replaced, not written through.
    const std::string victim = folder + "/victim";
    std::ofstream(victim) << "another file";
    // The side name is the lobby file's name, a dot and the owner's identity in 16 hexadecimal
    // digits. Writing through the link would change the victim's text.
    std::filesystem::create_symlink(victim, file.string() + ".00000000000000a1");
    EXPECT_TRUE(sdk::remove_lobby_members(lobby, &bob, 1));
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another file");
    EXPECT_EQ(sdk::lobby_member_count(lobby), 1);
    EXPECT_EQ(sdk::check_hosting(lobby), sdk::HostingCheck::kKept);  // written as its owner wrote it
    EXPECT_EQ(enter(c, lobby), sdk::kEnterSuccess);
    peer_sdk_close(c);
}
