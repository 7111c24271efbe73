// Peers that do what no engine does, against an engine on loopback: strangers that send a join
// request and never speak again, a member that names ids of its share over and over or past what
// a name may hold, a member that says it gave up its join when it did not, and a host that
// trickles its welcome. The peers are the test's own (wire_peer.h), speaking the datagram
// protocol byte by byte, on a socket or as a peer of the platform SDK stand-in.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/gamesdk/peer_sdk.h"
#include "host/testing/peer_sdk_control.h"
#include "tests/app/engine_program.h"
#include "tests/app/engine_processes.h"
#include "tests/app/wire_peer.h"

namespace {

namespace sdk = host::peersdk;
using wire::Bytes;

// The protocol version of the engine's socket sessions and the key of its default kind of session
// ("cricket match"): what a stranger needs to ask to join.
constexpr uint8_t kVersion = 1;
const uint32_t kKey = wire::session_kind_key("cricket match");

// Every engine runs it: arg[1] the role (host or guest), arg[2] the members a guest waits to see,
// arg[3] what to watch in the name table ("|"-separated: a text is looked up by id_of, "#id" by
// name, "+text" added), arg[4] a text the host names before it hosts ("-" for none). Each side
// reports, whenever it changes, its member result, how many members it holds and what it watches;
// a guest that holds all its members says so and stays.
constexpr const char* kWatchScript = R"LUA(
local role, members, watch, early = arg[1], tonumber(arg[2]), arg[3], arg[4]
local session, member = engine.online.session, engine.online.member
local hub = session:hub()
local names = hub:names()
local shown = {}
local function show(key, text)
    if shown[key] == text then return end
    shown[key] = text
    print(role .. ": " .. text)
    io.stdout:flush()
end
if early ~= "-" then names:add(early) end
session:set_link_option(10)
if role == "host" then member:start_host() else member:start_search() end
show("start", "matchmaking started")
local items = {}
for item in string.gmatch(watch, "[^|]+") do items[#items + 1] = item end
function on_frame(frame, dt)
    local r = member:result()
    show("result", string.format("member result 0x%x %d", r.kind, r.detail))
    if session:is_joining() then show("joining", "joining") end
    if not session:is_attached() or session:is_joining() then return end
    local n = 0
    for i = 0, 7 do if hub:member_name(i) then n = n + 1 end end
    show("members", "holds " .. n .. " members")
    if role == "guest" and n >= members then show("all", "holds all its members") end
    for _, item in ipairs(items) do
        local kind, rest = item:sub(1, 1), item:sub(2)
        if kind == "#" then
            show(item, "name(" .. rest .. ") = " .. tostring(names:name(tonumber(rest))))
        elseif kind == "+" then
            show(item, "add(" .. rest .. ") = " .. tostring(names:add(rest)))
        else
            show(item, "id_of(" .. item .. ") = " .. tostring(names:id_of(item)))
        end
    end
    show("count", "count " .. names:count())
end
)LUA";

class SessionStrangers : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        script_ = dir_ + "/watch.lua";
        write_file(script_, kWatchScript);
        host_port_ = free_port(SOCK_DGRAM);
    }
    // An engine on its own profile: the host listens on host_port_, a guest asks `join_port`.
    EngineProcess launch(const std::string& role, const std::string& player, int members, const std::string& watch,
                         const std::string& settings = "", uint16_t join_port = 0, const std::string& early = "-") {
        const std::string lines = settings + "online.session_members = " + std::to_string(members) + "\n" +
                                  loopback_member_settings(role == "host", host_port_, player, join_port);
        EngineProcess e = spawn_with_profile(
            dir_, player, lines, {script_, role, std::to_string(members), watch.empty() ? "-" : watch, early});
        EXPECT_TRUE(wait_for_text(e, role + ": matchmaking started")) << e.output() << read_file(e.err);
        return e;
    }
    // Waits for the text in what the engine printed, running `step` (a wire peer's pump) meanwhile.
    static bool wait_pumping(const EngineProcess& e, const std::string& text, int seconds,
                             const std::function<void()>& step) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (e.output().find(text) != std::string::npos) return true;
            step();
        }
        return false;
    }
    static bool running(EngineProcess& e) { return e.pid > 0 && !process_ended(e.pid); }
    // The session key the host hands a query, from a socket of its own.
    uint32_t queried_key() {
        wire::Socket s;
        for (int tries = 0; tries < 50; ++tries) {
            s.send_to(host_port_, wire::query(kVersion));
            Bytes d;
            uint16_t from = 0;
            if (s.receive(&d, &from, 100) && d.size() == 640 && d[7] == wire::kDescription) return wire::get32(d.data() + 9);
        }
        ADD_FAILURE() << "the host answered no query";
        return 0;
    }
    // The settings of the engines meeting over the peer SDK in a folder of the test ("" for
    // sockets).
    std::string transport_settings(bool peer) {
        if (!peer) return "";
        peer_folder_ = dir_ + "/peer_platform";
        return session_transport_settings(dir_, "peer_platform");
    }
    // The members the peer folder's only lobby lists, as its file has them.
    std::vector<sdk::Identity> lobby_members() const {
        std::vector<sdk::Identity> members;
        for (const auto& entry : std::filesystem::directory_iterator(peer_folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lobby_", 0) != 0 || name.find('.') != std::string::npos) continue;
            const std::string text = read_file(entry.path().string());
            for (size_t at = text.find("member "); at != std::string::npos; at = text.find("member ", at + 1))
                members.push_back(std::strtoull(text.c_str() + at + 7, nullptr, 16));
        }
        return members;
    }
    // A member of the test's own: it joins the host and answers, so the host takes it in. Its
    // datagrams go on a socket to the host's port, or by the carrier given.
    struct Member {
        wire::Socket socket;
        std::unique_ptr<wire::Carrier> carrier;
        wire::LinkEnd link;
        uint8_t slot = 0;
        explicit Member(uint16_t host)
            : carrier(std::make_unique<wire::SocketCarrier>(socket, host)), link(*carrier, 0) {}
        explicit Member(std::unique_ptr<wire::Carrier> other) : carrier(std::move(other)), link(*carrier, 0) {}
    };
    static bool join(Member& m, const std::string& name, uint32_t key = kKey) {
        for (int tries = 0; tries < 40 && m.slot == 0; ++tries) {
            m.carrier->send_control(wire::join_request(kVersion, key, 0x50, name));
            Bytes d;
            while (m.slot == 0 && m.carrier->receive_control(&d, 100))
                if (d.size() == 734 && d[7] == wire::kJoinAccept) m.slot = d[8];
        }
        m.link.set_slot(m.slot);
        return m.slot != 0;
    }
    // Pumps the member until its welcome came (a fragment whose offset and size reach its total),
    // then, when `say`, says its join is complete.
    static bool welcomed(Member& m, int seconds, bool say = true) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            m.link.pump(20);
            for (const Bytes& d : m.link.data)
                if (d.size() >= 9 && d[0] == wire::kWelcomeFragment &&
                    wire::get32(d.data() + 5) + (d.size() - 9) >= wire::get32(d.data() + 1)) {
                    if (say) m.link.send_data(Bytes{wire::kJoinComplete});
                    return true;
                }
        }
        return false;
    }
    static Bytes name_refs(const std::vector<std::pair<uint16_t, std::string>>& refs) {
        Bytes b{wire::kNameRefs};
        for (const auto& [id, text] : refs) wire::append_name_ref(b, id, wire::with_zero(text));
        return b;
    }
    std::string script_;
    uint16_t host_port_ = 0;
    std::string peer_folder_;
};

// A stranger that is a peer of the platform SDK: an identity of the test's own in the engines'
// peer folder. It finds the host's lobby and enters it as a guest does, and its packets to the
// lobby's owner carry what a socket would: the link's datagrams on SDK channel 1, the control
// messages of a join on channel 0. It never leaves the lobby.
constexpr sdk::Identity kStrangerIdentity = 0x5354524e47455201ull;

class SdkStranger final : public wire::Carrier {
public:
    explicit SdkStranger(const std::string& folder)
        : sdk_(host::testing::peer_sdk_open(folder, kStrangerIdentity, "Stranger")) {}
    ~SdkStranger() override { host::testing::peer_sdk_close(sdk_); }
    SdkStranger(const SdkStranger&) = delete;
    SdkStranger& operator=(const SdkStranger&) = delete;

    // Lists the lobbies until the host's is found (within `seconds`) and enters it: true once the
    // owner let it in, with the session key a join must carry.
    bool enter(int seconds, uint32_t* key) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (sdk_ && std::chrono::steady_clock::now() < end) {
            Posted listed;
            if (!wait_for(sdk::request_lobby_list(), sdk::kResultLobbyList, &listed, end)) return false;
            const sdk::Identity lobby = sdk::lobby_by_index(0);
            char text[32] = "";
            if (lobby != 0 && sdk::lobby_data(lobby, "session", text, sizeof text) && text[0]) {
                *key = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
                owner_ = sdk::lobby_owner(lobby);
                Posted entered;
                if (!wait_for(sdk::join_lobby(lobby), sdk::kResultLobbyEntered, &entered, end)) return false;
                sdk::LobbyEntered answer{};
                std::memcpy(&answer, entered.payload.data(), std::min(sizeof answer, entered.payload.size()));
                return !entered.io_failure && answer.response == sdk::kEnterSuccess;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void send(const Bytes& datagram) override { send_on(datagram, 1); }
    bool receive(Bytes* out, int ms) override { return receive_on(out, ms, 1); }
    void send_control(const Bytes& message) override { send_on(message, 0); }
    bool receive_control(Bytes* out, int ms) override { return receive_on(out, ms, 0); }

private:
    struct Posted {
        bool done = false;
        bool io_failure = false;
        std::vector<uint8_t> payload;
    };
    // Pumps the SDK until the call's result came.
    static bool wait_for(sdk::CallHandle call, int32_t id, Posted* posted,
                         std::chrono::steady_clock::time_point end) {
        const sdk::Handler take = [](void* context, int32_t result_id, const void* payload, bool io_failure) {
            auto* p = static_cast<Posted*>(context);
            const size_t size = result_id == sdk::kResultLobbyList ? sizeof(sdk::LobbyList) : sizeof(sdk::LobbyEntered);
            p->payload.assign(static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + size);
            p->io_failure = io_failure;
            p->done = true;
        };
        if (call == 0 || sdk::register_call_result(call, id, posted, take) == 0) return false;
        while (!posted->done && std::chrono::steady_clock::now() < end) {
            sdk::run_callbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return posted->done;
    }
    void send_on(const Bytes& bytes, int32_t channel) const {
        sdk::send_packet(owner_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, channel);
    }
    bool receive_on(Bytes* out, int ms, int32_t channel) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        uint8_t buffer[sdk::kMaxPacketBytes];
        do {
            sdk::run_callbacks();
            uint32_t size = 0;
            sdk::Identity sender = 0;
            while (sdk::read_packet(buffer, sizeof buffer, &size, &sender, channel))
                if (sender == owner_) {
                    out->assign(buffer, buffer + size);
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    host::testing::PeerSdkHandle sdk_;
    sdk::Identity owner_ = 0;
};

// What a stranger sends before the real guest comes: its join (the kind's key, which is the same
// in every run) alone; a query and a join with the key the host handed it; or another run's join,
// taken from a guest engine that was turned away before its join reached the host, replayed from
// another address: the stranger never speaks again. Or its join and then keep-alives only, one a
// second (it acknowledges nothing, so its welcome never completes); or its join, acknowledging
// what comes for a second (its welcome among it) without saying its welcome came, and then silence.
enum class Stranger { kJoinAlone, kQueryThenJoin, kReplayedJoin, kKeepAlivesOnly, kAcknowledgesThenSilent };

struct StrangerCase {
    Stranger stranger;
    const char* name;
};

class StrangerRows : public SessionStrangers, public ::testing::WithParamInterface<StrangerCase> {
protected:
    // A real guest engine's join request: the guest searches at a socket of the test, which hands
    // its query on to the host and the host's description back, and keeps the join that follows.
    Bytes captured_join() {
        wire::Socket front, back;
        EngineProcess other = launch("guest", "Otto", 2, "", "", front.port());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        uint16_t guest = 0;
        while (std::chrono::steady_clock::now() < end) {
            Bytes d;
            uint16_t from = 0;
            if (front.receive(&d, &from, 10)) {
                if (d.size() == 433 && d[7] == wire::kJoinRequest) return d;
                if (d.size() == 13 && d[7] == wire::kQuery) {
                    guest = from;
                    back.send_to(host_port_, d);
                }
            }
            if (back.receive(&d, &from, 10) && guest) front.send_to(guest, d);
        }
        ADD_FAILURE() << "no join request came: " << other.output() << read_file(other.err);
        return {};
    }
};

// One join request from an address that never spoke again took a two-member session for good: the
// host counted the stranger in as soon as its accept was sent, handed it the session, and when the
// stranger was dropped at the peer time-out said it was alone and took no more joins; the real
// guest never got in. The stranger now holds no member's place: the real guest meets the host.
TEST_P(StrangerRows, TheRealGuestMeetsTheHost) {
    // The host waits for a welcome to be answered twice its join time-out (and the welcome's bytes
    // at 1000 a second): 4 s here.
    EngineProcess host = launch("host", "Amy", 2, "", "online.join_timeout = 2\n");
    wire::Socket stranger;
    Bytes join = wire::join_request(kVersion, kKey, 0x70, "Stranger");
    if (GetParam().stranger == Stranger::kQueryThenJoin) {
        const uint32_t key = queried_key();
        EXPECT_EQ(key, kKey);
        wire::put32(join, 9, key);
    } else if (GetParam().stranger == Stranger::kReplayedJoin) {
        join = captured_join();
        ASSERT_EQ(join.size(), 433u);
        EXPECT_EQ(wire::get32(join.data() + 9), kKey);
    }
    // The stranger's join is in before the guest's comes (sent again until the host, which may
    // not have its socket open yet, answers it), and the stranger says nothing after it.
    Bytes accept;
    uint16_t from = 0;
    for (int tries = 0; tries < 50 && accept.size() != 734u; ++tries) {
        stranger.send_to(host_port_, join);
        if (!stranger.receive(&accept, &from, 100)) accept.clear();
    }
    ASSERT_EQ(accept.size(), 734u);
    ASSERT_EQ(accept[7], wire::kJoinAccept);
    // What the stranger does from its accept on, pumped while the test waits.
    const Stranger kind = GetParam().stranger;
    wire::LinkEnd link(stranger, host_port_, accept[8]);
    auto last_alive = std::chrono::steady_clock::now();
    const auto accepted = last_alive;
    const std::function<void()> after_accept = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (kind == Stranger::kKeepAlivesOnly && now - last_alive > std::chrono::seconds(1)) {
            stranger.send_to(host_port_, wire::keep_alive());
            last_alive = now;
        }
        if (kind == Stranger::kAcknowledgesThenSilent && now - accepted < std::chrono::seconds(1)) return link.pump(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    const bool stays = kind == Stranger::kKeepAlivesOnly || kind == Stranger::kAcknowledgesThenSilent;
    if (stays) {
        // The host was not in a session with the stranger, whose welcome never completed.
        wait_pumping(host, "host: holds 2 members", 2, after_accept);
        EXPECT_LACKS(host.output(), "host: holds 2 members");
    }
    EngineProcess guest = launch("guest", "Bob", 2, "");
    ASSERT_TRUE(wait_pumping(guest, "guest: holds all its members", 30, after_accept))
        << guest.output() << read_file(guest.err) << host.output() << read_file(host.err);
    ASSERT_TRUE(wait_pumping(host, "host: holds 2 members", 10, after_accept)) << host.output();
    EXPECT_LACKS(read_file(host.err), "takes no more joins");
    if (stays) {
        EXPECT_HAS(read_file(host.err), "online session: member 1 (Stranger) ");
        EXPECT_HAS(read_file(host.err), ": the join failed; its place is free again and the session takes joins again\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Strangers, StrangerRows,
                         ::testing::Values(StrangerCase{Stranger::kJoinAlone, "AJoinRequestAlone"},
                                           StrangerCase{Stranger::kQueryThenJoin, "AQueryAndAJoinRequest"},
                                           StrangerCase{Stranger::kReplayedJoin, "AnotherRunsJoinReplayed"},
                                           StrangerCase{Stranger::kKeepAlivesOnly, "KeepAlivesOnly"},
                                           StrangerCase{Stranger::kAcknowledgesThenSilent, "AcknowledgesThenSilent"}),
                         [](const ::testing::TestParamInfo<StrangerCase>& info) { return std::string(info.param.name); });

// Over the peer SDK a stranger holds a place of the host's lobby by entering it: in a session of
// two, one that entered and never asked to join, asked and never spoke again (dropped at the peer
// time-out), or kept its link alive and never took its welcome (its join failed, and the host, left
// alone, hosts again) kept its place in the lobby's member list, and the lobby, full, turned the
// real guest away for as long as the host ran. The host takes it out of the lobby (one that never
// asked at its second check without a place or a request, said): the guest meets the host, the
// lobby lists the two of them, and the host stops in order.
enum class LobbyStranger { kEntersOnly, kJoinAlone, kKeepAlivesOnly };

struct LobbyStrangerCase {
    LobbyStranger stranger;
    const char* said;  // what the host says of it, or "" where the session layer's report says it
    const char* name;
};

class PeerLobbyStrangerRows : public SessionStrangers, public ::testing::WithParamInterface<LobbyStrangerCase> {};

TEST_P(PeerLobbyStrangerRows, TheRealGuestGetsItsPlaceInTheLobby) {
    const LobbyStrangerCase& c = GetParam();
    const std::string shared = transport_settings(true);
    // A join answered late (its request sent again after its accept) is a welcome unanswered,
    // bounded at 4 s here; one never answered goes at the peer time-out of 10 s.
    EngineProcess host = launch("host", "Amy", 2, "", shared + "online.join_timeout = 2\n");
    auto peer = std::make_unique<SdkStranger>(peer_folder_);
    uint32_t key = 0;
    ASSERT_TRUE(peer->enter(30, &key)) << host.output() << read_file(host.err);
    Member stranger(std::move(peer));
    if (c.stranger != LobbyStranger::kEntersOnly) {
        ASSERT_TRUE(join(stranger, "Stranger", key)) << host.output();
    }
    EngineProcess bob = launch("guest", "Bob", 2, "", shared);
    auto last_alive = std::chrono::steady_clock::now();
    const std::function<void()> pump = [&] {
        if (c.stranger == LobbyStranger::kKeepAlivesOnly &&
            std::chrono::steady_clock::now() - last_alive > std::chrono::seconds(1)) {
            stranger.carrier->send(wire::keep_alive());
            last_alive = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ASSERT_TRUE(wait_pumping(bob, "guest: holds all its members", 60, pump))
        << bob.output() << read_file(bob.err) << host.output() << read_file(host.err);
    ASSERT_TRUE(wait_pumping(host, "host: holds 2 members", 20, pump)) << host.output() << read_file(host.err);
    if (*c.said) {
        EXPECT_HAS(read_file(host.err), c.said);
    }
    const std::vector<sdk::Identity> members = lobby_members();
    EXPECT_EQ(members.size(), 2u);
    EXPECT_EQ(std::count(members.begin(), members.end(), kStrangerIdentity), 0);
    kill(host.pid, SIGTERM);
    EXPECT_EQ(wait_exit(host, 30), 128 + SIGTERM) << host.output() << read_file(host.err);
    EXPECT_HAS(host.output(), "clean shutdown");
}

INSTANTIATE_TEST_SUITE_P(
    Strangers, PeerLobbyStrangerRows,
    ::testing::Values(LobbyStrangerCase{LobbyStranger::kEntersOnly,
                                        "transport peer_platform: 1 member of the host's lobby (the first "
                                        "5354524e47455201) held no place or join request in its session at two checks "
                                        "2 s apart; taken out of the lobby, so that the next guests may enter\n",
                                        "EntersTheLobbyOnly"},
                      LobbyStrangerCase{LobbyStranger::kJoinAlone, "", "AJoinRequestAlone"},
                      LobbyStrangerCase{LobbyStranger::kKeepAlivesOnly,
                                        "online session: member 1 (Stranger) did not say its welcome came within 4 s of "
                                        "its sending: the join failed; its place is free again and the session takes "
                                        "joins again\n",
                                        "KeepAlivesOnly"}),
    [](const ::testing::TestParamInfo<LobbyStrangerCase>& info) { return std::string(info.param.name); });

// In a session of three, a stranger whose join fails (it answers but never says its welcome came,
// or says it gave its join up) was dropped, but the session stayed closed to every later guest and
// the host's is_attached() read true with two of its three members. Its place takes the next join
// whatever other member joined: the host says so, is not attached while the place is empty, and
// a second real guest comes in; both guests see all three members, and the host stops in order.
// Over the peer SDK the stranger is a peer that entered the host's lobby: the host dropped it from
// its session but not from the lobby's member list, and the lobby, full, turned the second guest
// away. The lobby now lists the host and the two guests.
enum class FailedJoin { kKeepAlivesOnly, kAcknowledgesOnly, kGivesUp };

struct FailedJoinCase {
    FailedJoin stranger;
    bool peer;        // over the peer SDK, else sockets
    const char* how;  // how the host says the stranger went (its start)
    const char* name;
};

class ThreeMemberStrangerRows : public SessionStrangers, public ::testing::WithParamInterface<FailedJoinCase> {};

TEST_P(ThreeMemberStrangerRows, AFailedJoinsPlaceTakesTheNextGuest) {
    const FailedJoinCase& c = GetParam();
    const std::string shared = transport_settings(c.peer);
    // The host waits for a welcome to be answered twice its join time-out (and the welcome's bytes
    // at 1000 a second): 4 s here.
    EngineProcess host = launch("host", "Amy", 3, "", shared + "online.join_timeout = 2\n");
    std::unique_ptr<Member> member;
    uint32_t key = kKey;
    if (c.peer) {
        auto peer = std::make_unique<SdkStranger>(peer_folder_);
        ASSERT_TRUE(peer->enter(30, &key)) << host.output() << read_file(host.err);
        member = std::make_unique<Member>(std::move(peer));
    } else {
        member = std::make_unique<Member>(host_port_);
    }
    Member& stranger = *member;
    ASSERT_TRUE(join(stranger, "Stranger", key)) << host.output();
    auto last_alive = std::chrono::steady_clock::now();
    bool gave_up = false;
    // What the stranger does while the test waits: keep-alives alone (it acknowledges nothing), or
    // everything acknowledged and nothing more, or its welcome taken and its join given up.
    const std::function<void()> pump = [&] {
        if (c.stranger == FailedJoin::kKeepAlivesOnly) {
            if (std::chrono::steady_clock::now() - last_alive > std::chrono::seconds(1)) {
                stranger.carrier->send(wire::keep_alive());
                last_alive = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        stranger.link.pump(20);
        if (c.stranger != FailedJoin::kGivesUp || gave_up) return;
        for (const Bytes& d : stranger.link.data)
            if (d.size() >= 9 && d[0] == wire::kWelcomeFragment &&
                wire::get32(d.data() + 5) + (d.size() - 9) >= wire::get32(d.data() + 1)) {
                Bytes word{wire::kJoinGivenUp};
                wire::append32(word, 0);
                wire::append32(word, wire::get32(d.data() + 1));
                stranger.link.send_data(word);
                gave_up = true;
                break;
            }
    };
    EngineProcess bob = launch("guest", "Bob", 3, "", shared);
    const std::string who = "online session: member " + std::to_string(stranger.slot) + " (Stranger) ";
    const std::string failed = ": the join failed; its place is free again and the session takes joins again\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (read_file(host.err).find(failed) == std::string::npos && std::chrono::steady_clock::now() < until) pump();
    ASSERT_NE(read_file(host.err).find(failed), std::string::npos) << read_file(host.err) << host.output() << bob.output();
    EXPECT_HAS(read_file(host.err), who + c.how);
    EngineProcess cid = launch("guest", "Cid", 3, "", shared);
    ASSERT_TRUE(wait_pumping(cid, "guest: holds all its members", 40, pump))
        << cid.output() << read_file(cid.err) << host.output() << read_file(host.err);
    ASSERT_TRUE(wait_pumping(host, "host: holds 3 members", 20, pump)) << host.output() << read_file(host.err);
    ASSERT_TRUE(wait_pumping(bob, "guest: holds 3 members", 20, pump)) << bob.output();
    // The host was never attached with a place empty, and said so once.
    EXPECT_LACKS(host.output(), "host: holds 2 members");
    const std::string err = read_file(host.err);
    EXPECT_EQ(err.find(who), err.rfind(who)) << err;
    EXPECT_LACKS(err, "takes no more joins");
    if (c.peer) {
        const std::vector<sdk::Identity> members = lobby_members();
        EXPECT_EQ(members.size(), 3u);
        EXPECT_EQ(std::count(members.begin(), members.end(), kStrangerIdentity), 0);
    }
    kill(host.pid, SIGTERM);
    EXPECT_EQ(wait_exit(host, 30), 128 + SIGTERM) << host.output() << read_file(host.err);
    EXPECT_HAS(host.output(), "clean shutdown");
}

constexpr const char* kUnsaidWelcome = "did not say its welcome came within 4 s of its sending";
constexpr const char* kGaveUp = "gave up its join, 0 of the welcome's";

INSTANTIATE_TEST_SUITE_P(
    Strangers, ThreeMemberStrangerRows,
    ::testing::Values(FailedJoinCase{FailedJoin::kKeepAlivesOnly, false, kUnsaidWelcome, "KeepAlivesOnly"},
                      FailedJoinCase{FailedJoin::kAcknowledgesOnly, false, kUnsaidWelcome,
                                     "AcknowledgesButNeverSaysItsWelcomeCame"},
                      FailedJoinCase{FailedJoin::kGivesUp, false, kGaveUp, "GivesUpItsJoin"},
                      FailedJoinCase{FailedJoin::kKeepAlivesOnly, true, kUnsaidWelcome, "PeerKeepAlivesOnly"},
                      FailedJoinCase{FailedJoin::kAcknowledgesOnly, true, kUnsaidWelcome,
                                     "PeerAcknowledgesButNeverSaysItsWelcomeCame"},
                      FailedJoinCase{FailedJoin::kGivesUp, true, kGaveUp, "PeerGivesUpItsJoin"}),
    [](const ::testing::TestParamInfo<FailedJoinCase>& info) { return std::string(info.param.name); });

// Names a member gives ids of its share, as the host's table keeps them: a text the host holds
// keeps the host's id (the member's naming it re-pointed the host's own lookup and add to the
// member's id), an id named again gives its old text up (the old text stayed found under it), a
// text named under two ids is found under the first, and an id named again and again holds one
// entry (the table kept every text a member ever sent).
struct LearnCase {
    const char* name;
    const char* early;                                   // the host's name before it hosts, or "-"
    std::vector<std::pair<uint16_t, std::string>> refs;  // what the member names, in order
    const char* watch;
    std::vector<const char*> expected;                   // the host's lines once all came
};

class LearnRows : public SessionStrangers, public ::testing::WithParamInterface<LearnCase> {};

TEST_P(LearnRows, TheHostsTableGivesTheIdsItMust) {
    const LearnCase& c = GetParam();
    EngineProcess host = launch("host", "Amy", 2, std::string(c.watch) + "|done", "", 0, c.early);
    Member m(host_port_);
    ASSERT_TRUE(join(m, "Mallory"));
    ASSERT_TRUE(welcomed(m, 10)) << host.output();
    for (size_t at = 0; at < c.refs.size(); at += 50)
        m.link.send_data(name_refs(std::vector<std::pair<uint16_t, std::string>>(
            c.refs.begin() + static_cast<ptrdiff_t>(at), c.refs.begin() + static_cast<ptrdiff_t>(std::min(at + 50, c.refs.size())))));
    m.link.send_data(name_refs({{static_cast<uint16_t>(1024 * m.slot + 1000), "done"}}));
    const std::string done = "host: id_of(done) = " + std::to_string(1024 * m.slot + 1000);
    ASSERT_TRUE(wait_pumping(host, done, 20, [&] { m.link.pump(20); })) << host.output() << read_file(host.err);
    m.link.pump(200);  // the lines of the frame that took the last names in
    // Each watched value as the host last printed it ("what = value", or "count n").
    const std::string out = host.output();
    for (const std::string expected : c.expected) {
        const size_t split = expected.rfind(' ');
        const std::string what = "host: " + expected.substr(0, split + 1);
        const size_t at = out.rfind(what);
        ASSERT_NE(at, std::string::npos) << what << "\n" << out;
        const size_t from = at + what.size();
        EXPECT_EQ(out.substr(from, out.find('\n', from) - from), expected.substr(split + 1)) << what;
    }
}

std::vector<std::pair<uint16_t, std::string>> one_id_renamed(int times) {
    std::vector<std::pair<uint16_t, std::string>> refs;
    for (int k = 1; k <= times; ++k) refs.emplace_back(1024, "text " + std::to_string(k));
    return refs;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LearnRows,
    ::testing::Values(
        LearnCase{"ATextTheHostHolds", "pitch report", {{1024, "pitch report"}}, "pitch report|#1024|+pitch report",
                  {"id_of(pitch report) = 0", "name(1024) = pitch report", "add(pitch report) = 0"}},
        LearnCase{"AnIdNamedAgain", "-", {{1024, "alpha"}, {1024, "beta"}}, "alpha|beta|#1024",
                  {"id_of(alpha) = nil", "id_of(beta) = 1024", "name(1024) = beta", "count 2"}},
        LearnCase{"ATextUnderTwoIds", "-", {{1024, "gamma"}, {1025, "gamma"}, {1025, "delta"}}, "gamma|delta|#1024|#1025",
                  {"id_of(gamma) = 1024", "id_of(delta) = 1025", "name(1024) = gamma", "name(1025) = delta", "count 3"}},
        LearnCase{"AnIdNamedOverAndOver", "-", one_id_renamed(2000), "text 1|text 2000|#1024",
                  {"id_of(text 1) = nil", "id_of(text 2000) = 1024", "name(1024) = text 2000", "count 2"}}),
    [](const ::testing::TestParamInfo<LearnCase>& info) { return std::string(info.param.name); });

// A member already in the session that says it gave its join up: the host said "gave up its join
// ... it leaves the session" and kept it. The word is taken only from a member whose welcome is on
// its way (it has not said its welcome came), which is then dropped and said to have failed its
// join, its place given back to the next joiner; from a member that joined it changes nothing.
class GivenUpRows : public SessionStrangers, public ::testing::WithParamInterface<bool> {};

TEST_P(GivenUpRows, AJoinGivenUpIsTakenOnlyFromAMemberWhoseWelcomeIsOnItsWay) {
    const bool joined = GetParam();
    EngineProcess host = launch("host", "Amy", 2, "late");
    Member m(host_port_);
    ASSERT_TRUE(join(m, "Mallory"));
    ASSERT_TRUE(welcomed(m, 10, joined)) << host.output();
    Bytes gave_up{wire::kJoinGivenUp};
    wire::append32(gave_up, 0);
    wire::append32(gave_up, 100);
    m.link.send_data(gave_up);
    if (joined) {
        // A name sent after the word is taken in after it.
        m.link.send_data(name_refs({{static_cast<uint16_t>(1024 * m.slot), "late"}}));
        const std::string late = "host: id_of(late) = " + std::to_string(1024 * m.slot);
        ASSERT_TRUE(wait_pumping(host, late, 20, [&] { m.link.pump(20); })) << host.output() << read_file(host.err);
        m.link.pump(500);
        EXPECT_LACKS(read_file(host.err), "gave up its join");
        EXPECT_LACKS(host.output(), "host: holds 1 members");
    } else {
        // The member's join failed: it met nobody (the host never held it), its place is free
        // again and the session takes the next join (it closed to joins for good).
        const std::string said = "online session: member " + std::to_string(m.slot) +
                                 " (Mallory) gave up its join, 0 of the welcome's 100 bytes in: the join failed; its "
                                 "place is free again and the session takes joins again\n";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (read_file(host.err).find(said) == std::string::npos && std::chrono::steady_clock::now() < end) m.link.pump(20);
        EXPECT_HAS(read_file(host.err), said);
        EXPECT_LACKS(host.output(), "host: holds");
        Member next(host_port_);
        ASSERT_TRUE(join(next, "Nina")) << host.output() << read_file(host.err);
        ASSERT_TRUE(welcomed(next, 10)) << host.output() << read_file(host.err);
        ASSERT_TRUE(wait_pumping(host, "host: holds 2 members", 10, [&] { next.link.pump(20); })) << host.output();
        EXPECT_LACKS(read_file(host.err), "takes no more joins");
    }
}

INSTANTIATE_TEST_SUITE_P(Members, GivenUpRows, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "AMemberThatJoined" : "AMemberWhoseWelcomeIsOnItsWay");
});

// A member's name reference of 511 bytes without its zero byte passed the host's check; the host,
// passing the name on to its other member, ended in the name table's fatal error. It is refused on
// arrival, said once, and the member's next name reaches the other member.
TEST_F(SessionStrangers, AMembersNameOfFiveHundredElevenBytesIsRefused) {
    EngineProcess host = launch("host", "Amy", 3, "good name");
    Member m(host_port_);
    ASSERT_TRUE(join(m, "Mallory"));
    m.link.pump(300);
    EngineProcess guest = launch("guest", "Bob", 3, "good name");
    ASSERT_TRUE(welcomed(m, 20, true)) << host.output() << guest.output();
    ASSERT_TRUE(wait_pumping(guest, "guest: holds all its members", 20, [&] { m.link.pump(20); })) << guest.output();
    const uint16_t id = static_cast<uint16_t>(1024 * m.slot);
    Bytes bad{wire::kNameRefs};
    wire::append_name_ref(bad, id, std::string(511, 'x'));
    m.link.send_data(bad);
    m.link.send_data(name_refs({{static_cast<uint16_t>(id + 1), "good name"}}));
    const std::string good = "guest: id_of(good name) = " + std::to_string(id + 1);
    ASSERT_TRUE(wait_pumping(guest, good, 20, [&] { m.link.pump(20); }))
        << guest.output() << host.output() << read_file(host.err);
    EXPECT_HAS(read_file(host.err), "online session: member " + std::to_string(m.slot) + " (Mallory) sent a name for id " +
                                        std::to_string(id) + " of 511 bytes without its zero byte; refused\n");
    EXPECT_LACKS(read_file(host.err), "fatal");
    EXPECT_TRUE(running(host)) << read_file(host.err);
    EXPECT_HAS(host.output(), "host: id_of(good name) = " + std::to_string(id + 1));
}

// A host whose welcome trickles kept its guest joining for ever: every message of session data it
// sent restarted the join's time-out, whatever it carried. The test's host states a welcome of
// 1 MiB and sends it a byte at a time four times a second (the time-out, online.join_timeout, is
// 2 s here): the guest gives up once the welcome falls behind 1,000 bytes a second after its first
// time-out, and says so. A host whose fragments stop carrying bytes after the first, each one
// session data all the same, is given up on once the time-out passes without welcome progress. A
// host that sends nothing but fragments the guest refuses keeps the guest waiting as a host whose
// session is still filling does, for twelve time-outs at most.
enum class Trickle { kByteAtATime, kEmptyFragments, kRefusedFragments };

struct TrickleCase {
    Trickle trickle;
    const char* reported;
    const char* name;
};

class TrickleRows : public SessionStrangers, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(TrickleRows, TheGuestGivesUpWithAReport) {
    const TrickleCase& c = GetParam();
    const bool refused = c.trickle == Trickle::kRefusedFragments;  // fragments the guest cannot take
    wire::Socket host;
    EngineProcess guest = launch("guest", "Bob", 2, "", "online.join_timeout = " + std::string(refused ? "1" : "2") + "\n",
                                 host.port());
    // The guest's query gets the test's description, its join an accept into place 1.
    uint16_t joiner = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!joiner && std::chrono::steady_clock::now() < until) {
        Bytes d;
        uint16_t from = 0;
        if (!host.receive(&d, &from, 50)) continue;
        if (d.size() == 13 && d[7] == wire::kQuery) host.send_to(from, wire::description(d[8], kKey, 0x40, "Trickle"));
        if (d.size() == 433 && d[7] == wire::kJoinRequest) {
            joiner = from;
            host.send_to(from, wire::join_accept(1));
        }
    }
    ASSERT_NE(joiner, 0) << guest.output() << read_file(guest.err);
    wire::LinkEnd link(host, joiner, 0);
    uint32_t at = 0;
    const bool gave_up = wait_pumping(guest, "member result 0x80006", 40, [&] {
        Bytes fragment{wire::kWelcomeFragment};
        wire::append32(fragment, refused ? 5 : 1u << 20);  // a total below 12 is no welcome
        wire::append32(fragment, refused ? 0 : at);
        if (c.trickle != Trickle::kEmptyFragments || at == 0) {
            fragment.push_back('w');
            ++at;
        }
        link.send_data(fragment);
        link.pump(250);
    });
    ASSERT_TRUE(gave_up) << guest.output() << read_file(guest.err);
    EXPECT_HAS(read_file(guest.err), c.reported);
    ASSERT_TRUE(wait_for_text(guest, "guest: member result 0x80006")) << guest.output();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TrickleRows,
    ::testing::Values(TrickleCase{Trickle::kByteAtATime,
                                  " of its 1048576 bytes in 2 s), slower than the 1000 a second a join waits for after "
                                  "its first 2 s; the member leaves the session",
                                  "AByteAtATime"},
                      TrickleCase{Trickle::kEmptyFragments,
                                  "online session: the join gave up after 2 s without welcome progress from the host, 1 "
                                  "of the welcome's 1048576 bytes in; the member leaves the session\n",
                                  "EmptyFragments"},
                      TrickleCase{Trickle::kRefusedFragments,
                                  "online session: the join gave up after 12 s waiting for the host's session to fill; "
                                  "the member leaves the session",
                                  "RefusedFragments"}),
    [](const ::testing::TestParamInfo<TrickleCase>& info) { return std::string(info.param.name); });

}  // namespace
