// Members that go while a session is forming or running, between engine processes over every
// transport: a member that met and leaves while another's welcome is on its way, a host that
// leaves, is killed or freezes under its guests, and a joiner killed while the session fills. Every
// engine runs in its own process; the frozen and killed ones are the test's doing (SIGSTOP,
// SIGKILL), the others end in order.
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/engine_processes.h"

namespace {

// Every engine runs it: arg[1] is its role in its lines (host, or the guest's name), arg[2] its
// plan, arg[3] the session's members, arg[4] its peer time-out in seconds, arg[5] the file the leave
// plan waits for. Each reports, whenever
// it changes, its member result and how it stands: attached or not, the members it names and the
// members whose entries it holds. Plans: stay (the host hosts and stops once its guests left),
// leave (the host leaves once it has been attached for a second and the file arg[5] is there), meet (a guest stays until it is
// out of the session), visit (a guest leaves once it has been in for two seconds), hasty (a guest
// leaves once it is in), pause (a guest stops receiving once it is joining, so its welcome never
// comes). A guest that was in the session, or joining, and is out runs a second more and stops.
constexpr const char* kDeparturesScript = R"LUA(
local role, plan, members, timeout, gate = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4]), arg[5]
local function gate_open()
    local file = io.open(gate, "r")
    if file then file:close() end
    return file ~= nil
end
local session, member = engine.online.session, engine.online.member
local hub = session:hub()
local shown = {}
local function show(key, text)
    if shown[key] == text then return end
    shown[key] = text
    print(role .. ": " .. text)
    io.stdout:flush()
end
session:set_link_option(timeout)
if role == "host" then member:start_host() else member:start_search() end
show("start", "matchmaking started")
local was_in, joined, most, in_frames, left, out_frames = false, false, 0, 0, false, nil
function on_frame(frame, dt)
    local r = member:result()
    show("result", string.format("member result 0x%x %d", r.kind, r.detail))
    local joining = session:is_joining()
    local attached = session:is_attached() and not joining
    if joining then
        joined = true
        show("joining", "joining")
        if plan == "pause" and not shown.paused then
            session:set_receive_paused(true)
            show("paused", "stops receiving while it joins")
        end
    end
    local named, n = "", 0
    for i = 0, 7 do
        local name = hub:member_name(i)
        if name then
            named = named .. "[" .. i .. "]" .. name
            n = n + 1
        end
    end
    local owners = {}
    for _, e in ipairs(hub:remote_entries()) do owners[#owners + 1] = e.member end
    table.sort(owners)
    show("state", string.format("attached %s, %d names (%s), %d entries (%s)", tostring(attached), n, named, #owners,
        table.concat(owners, " ")))
    if n > most then most = n end
    if attached then
        was_in = true
        in_frames = in_frames + 1
    end
    if role == "host" then
        if plan == "stay" and most > 1 and n <= 1 then
            show("gone", "its guests left")
            engine.stop()
        end
        if plan == "leave" and in_frames >= 60 and not left and gate_open() then
            show("leaving", "leaves the session")
            session:leave()
            left = true
        end
    elseif not left and ((plan == "hasty" and attached) or (plan == "visit" and in_frames == 120)) then
        show("leaving", "leaves the session")
        session:leave()
        left = true
    end
    if (was_in or joined or left) and not attached and not joining and not out_frames then
        show("out", "out of the session")
        out_frames = 0
    end
    if out_frames then
        out_frames = out_frames + 1
        if out_frames == 60 then
            print(role .. ": survived")
            io.stdout:flush()
            engine.stop()
        end
    end
end
)LUA";

class SessionDepartures : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        script_ = dir_ + "/departures.lua";
        write_file(script_, kDeparturesScript);
        host_port_ = free_port(SOCK_DGRAM);
    }
    // One engine with a profile of its own: the settings every engine of the test shares, then its
    // own; the host listens on host_port_, a guest over sockets asks it to join.
    EngineProcess launch(const std::string& role, const std::string& player, const std::string& plan, int members,
                         int peer_timeout, const std::string& shared, const std::string& own = "") {
        const std::string settings = shared + own + "online.session_members = " + std::to_string(members) + "\n" +
                                     loopback_member_settings(role == "host", host_port_, player);
        EngineProcess e = spawn_with_profile(dir_, role, settings,
                                             {script_, role, plan, std::to_string(members),
                                              std::to_string(peer_timeout), gate()});
        EXPECT_TRUE(wait_for_text(e, role + ": matchmaking started")) << e.output() << read_file(e.err);
        return e;
    }
    // The file a host of the leave plan waits for.
    std::string gate() const { return dir_ + "/leave"; }
    static void expect_clean_end(EngineProcess& e) {
        EXPECT_EQ(wait_exit(e), 0) << e.output() << read_file(e.err);
        EXPECT_HAS(e.output(), "clean shutdown");
    }
    // How many times the text stands in what the engine wrote on standard error.
    static size_t said(const EngineProcess& e, const std::string& text) {
        const std::string err = read_file(e.err);
        size_t n = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
        return n;
    }
    std::string script_;
    uint16_t host_port_ = 0;
};

const auto kTransports = ::testing::Values("sockets", "peer_platform", "task_platform");
std::string transport_name(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

// In a session of three, Kim is in when the session forms, but its welcome never comes (it stops
// receiving, and is frozen later); Bob gets its welcome and leaves at once. The host said nothing of
// Bob's going (another member, Kim, was still there) and kept the session closed: Cid, who came next,
// was admitted once Kim was dropped but never welcomed, since the session hosted anew waited for
// three members. Bob's going is said, its place taken by Cid, who is in; Kim's failed join is
// said when the host drops it, and the host stops in order once its guests are gone.
class ThreeMemberDepartures : public SessionDepartures, public ::testing::WithParamInterface<const char*> {};

TEST_P(ThreeMemberDepartures, AMemberThatLeavesWhileAWelcomeIsOnItsWayGivesItsPlaceToTheNextGuest) {
    const std::string shared = session_transport_settings(dir_, GetParam());
    EngineProcess host = launch("host", "Amy", "stay", 3, 10, shared);
    // Kim waits long for the host (its time-outs far past the test's), so it never gives up itself.
    EngineProcess kim = launch("kim", "Kim", "pause", 3, 300, shared, "online.join_timeout = 300\n");
    ASSERT_TRUE(wait_for_text(kim, "kim: stops receiving while it joins")) << kim.output() << host.output();
    EngineProcess bob = launch("bob", "Bob", "hasty", 3, 10, shared);
    ASSERT_TRUE(wait_for_text(bob, "bob: leaves the session")) << bob.output() << read_file(bob.err) << host.output();
    ASSERT_TRUE(wait_for_text(host, "online session: member 2 (Bob) left while the session waited for its other "
                                    "members' joins; its place is free again and the session takes joins again\n"))
        << host.output() << read_file(host.err);
    kill(kim.pid, SIGSTOP);
    EngineProcess cid = launch("cid", "Cid", "visit", 3, 10, shared);
    ASSERT_TRUE(wait_for_text(cid, "cid: attached true, 3 names ([0]Amy[1]Kim[2]Cid)"))
        << cid.output() << read_file(cid.err) << host.output();
    ASSERT_TRUE(wait_for_error_text(host, "online session: member 1 (Kim) went silent while its welcome was on its way "
                                          "(nothing heard for the peer time-out of 10 s): the join failed; its place "
                                          "is free again and the session takes joins again\n"))
        << read_file(host.err) << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: its guests left")) << host.output();
    for (EngineProcess* e : {&host, &bob, &cid}) expect_clean_end(*e);
    // Said once each.
    const std::string out = host.output();
    EXPECT_EQ(out.find("member 2 (Bob)"), out.rfind("member 2 (Bob)")) << out;
    EXPECT_EQ(said(host, "member 1 (Kim)"), 1u) << read_file(host.err);
}

INSTANTIATE_TEST_SUITE_P(Transports, ThreeMemberDepartures, kTransports, transport_name);

// Waits until each guest is in the session, naming all four members.
void expect_all_in(std::vector<EngineProcess>& guests, const std::vector<std::string>& roles, const EngineProcess& host) {
    for (size_t g = 0; g < guests.size(); ++g)
        ASSERT_TRUE(wait_for_text(guests[g], roles[g] + ": attached true, 4 names ("))
            << guests[g].output() << read_file(guests[g].err) << host.output() << read_file(host.err);
}

// A session of four whose host leaves, is killed or freezes past the peer time-out once its guests
// are in. The guests stayed attached for as long as they ran, naming each other and members that
// had left, and what they added reached nobody: a guest hears the others through the host alone.
// Each guest now learns within the peer time-out that the session is over, says so once, and is
// out of it with the others' names and entries, its member's result that of a host that left. A
// frozen host that comes back finds its guests gone and stops in order.
enum class HostEnd { kLeaves, kKilled, kFrozen };

struct HostEndCase {
    const char* transport;
    HostEnd end;
    const char* how;  // how the guests say the host went
    const char* name;
};

class HostEndRows : public SessionDepartures, public ::testing::WithParamInterface<HostEndCase> {};

TEST_P(HostEndRows, EachGuestLearnsTheSessionIsOver) {
    const HostEndCase& c = GetParam();
    const std::string shared = session_transport_settings(dir_, c.transport);
    EngineProcess host = launch("host", "Amy", c.end == HostEnd::kLeaves ? "leave" : "stay", 4, 10, shared);
    const std::vector<std::string> roles{"bob", "cat", "dan"};
    std::vector<EngineProcess> guests;
    for (const std::string& role : roles) guests.push_back(launch(role, role, "meet", 4, 10, shared));
    expect_all_in(guests, roles, host);
    if (HasFatalFailure()) return;
    if (c.end == HostEnd::kLeaves) write_file(gate(), "go");
    if (c.end == HostEnd::kKilled) host.end();
    if (c.end == HostEnd::kFrozen) kill(host.pid, SIGSTOP);
    const std::string over = std::string("online session: the host (member 0, Amy) ") + c.how +
                             ": the session is over; the member leaves it\n";
    for (size_t g = 0; g < guests.size(); ++g) {
        EngineProcess& guest = guests[g];
        ASSERT_TRUE(wait_for_text(guest, roles[g] + ": survived")) << guest.output() << read_file(guest.err);
        EXPECT_EQ(said(guest, over), 1u) << read_file(guest.err);
        EXPECT_LACKS(read_file(guest.err), "could not be sent");
        const std::string out = guest.output();
        const std::string last = out.substr(out.rfind(roles[g] + ": attached"));
        EXPECT_HAS(last, roles[g] + ": attached false, 0 names (), 0 entries ()\n");
        EXPECT_HAS(out, roles[g] + ": member result 0x20009 0\n");
        expect_clean_end(guest);
    }
    if (c.end == HostEnd::kFrozen) {
        kill(host.pid, SIGCONT);
        ASSERT_TRUE(wait_for_text(host, "host: its guests left")) << host.output() << read_file(host.err);
    }
    if (c.end != HostEnd::kKilled) expect_clean_end(host);
}

constexpr const char* kLeft = "left";
constexpr const char* kSilent = "went silent (nothing heard for the peer time-out of 10 s)";

INSTANTIATE_TEST_SUITE_P(
    Ends, HostEndRows,
    ::testing::Values(HostEndCase{"sockets", HostEnd::kLeaves, kLeft, "SocketsHostLeaves"},
                      HostEndCase{"sockets", HostEnd::kKilled, kSilent, "SocketsHostKilled"},
                      HostEndCase{"sockets", HostEnd::kFrozen, kSilent, "SocketsHostFrozen"},
                      HostEndCase{"peer_platform", HostEnd::kLeaves, kLeft, "PeerHostLeaves"},
                      HostEndCase{"peer_platform", HostEnd::kKilled, kSilent, "PeerHostKilled"},
                      HostEndCase{"peer_platform", HostEnd::kFrozen, kSilent, "PeerHostFrozen"},
                      HostEndCase{"task_platform", HostEnd::kLeaves, kLeft, "TaskHostLeaves"},
                      HostEndCase{"task_platform", HostEnd::kKilled, kSilent, "TaskHostKilled"},
                      HostEndCase{"task_platform", HostEnd::kFrozen, kSilent, "TaskHostFrozen"}),
    [](const ::testing::TestParamInfo<HostEndCase>& info) { return std::string(info.param.name); });

// In a session of four, Bob is in when the session forms but is killed before its welcome came (it
// stops receiving once it is joining). The host said Bob's join failed and took joins into its
// place for as long as it ran, never attached, while Cat and Dan read attached and played. No guest
// comes: after 12 join time-outs (the host's is 3 s) the host says so and runs on with three
// members, attached as its guests are; it then leaves, and both guests learn the session is over.
class FillingRows : public SessionDepartures, public ::testing::WithParamInterface<const char*> {};

TEST_P(FillingRows, ARefillNoGuestComesToEndsWithTheSessionRunning) {
    const std::string shared = session_transport_settings(dir_, GetParam());
    write_file(gate(), "go");  // the host leaves once it is attached
    EngineProcess host = launch("host", "Amy", "leave", 4, 5, shared, "online.join_timeout = 3\n");
    EngineProcess bob = launch("bob", "Bob", "pause", 4, 300, shared, "online.join_timeout = 300\n");
    ASSERT_TRUE(wait_for_text(bob, "bob: stops receiving while it joins")) << bob.output() << host.output();
    const std::vector<std::string> roles{"cat", "dan"};
    std::vector<EngineProcess> guests;
    for (const std::string& role : roles) {
        guests.push_back(launch(role, role, "meet", 4, 5, shared));
        ASSERT_TRUE(wait_for_text(guests.back(), role + ": joining")) << guests.back().output() << host.output();
    }
    bob.end();
    ASSERT_TRUE(wait_for_error_text(host, ": the join failed; its place is free again and the session takes joins again\n"))
        << read_file(host.err) << host.output();
    EXPECT_HAS(read_file(host.err), "online session: member 1 (Bob) ");
    for (size_t g = 0; g < guests.size(); ++g)
        ASSERT_TRUE(wait_for_text(guests[g], roles[g] + ": attached true, 3 names ("))
            << guests[g].output() << host.output();
    ASSERT_TRUE(wait_for_text(host, "online session: no guest came to the 1 free place within 36 s (12 join time-outs "
                                    "of 3 s): the session runs on with 3 of its 4 members and takes no more joins\n",
                              90))
        << host.output() << read_file(host.err);
    ASSERT_TRUE(wait_for_text(host, "host: attached true, 3 names ([0]Amy")) << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: survived")) << host.output();
    for (size_t g = 0; g < guests.size(); ++g) {
        ASSERT_TRUE(wait_for_text(guests[g], roles[g] + ": survived")) << guests[g].output() << read_file(guests[g].err);
        EXPECT_EQ(said(guests[g], "online session: the host (member 0, Amy) left: the session is over"), 1u)
            << read_file(guests[g].err);
        expect_clean_end(guests[g]);
    }
    expect_clean_end(host);
}

INSTANTIATE_TEST_SUITE_P(Transports, FillingRows, kTransports, transport_name);

}  // namespace
