// How engines come to meet in a session and how a join that fails is told: a guest that searches
// before its host is up, sessions of three and four members whose guests come far apart, a guest
// that closes its connection, and a host whose datagrams stop reaching its joining guest. Every
// engine runs in its own process on loopback; each row is a test of its own, so rows run side by
// side.
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/engine_processes.h"

namespace {

// Every engine runs it: arg[1] is the role (host or guest), arg[2] the plan, arg[3] the number of
// members the guest waits to see before it leaves, arg[4] the peer time-out in seconds. Plans:
// meet (the guest searches once, with the member's start_search, and leaves once it holds every
// member's name; the host hosts with its member and stops once its guests left), close (the guest
// closes its connection once it is in and reads the session back), cut (the host's link drops
// everything once its session formed), quit (the guest leaves after a second of joining). Each
// side reports what reaches it, once, as it comes.
constexpr const char* kMeetingScript = R"LUA(
local role, plan, members, timeout = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
local session, member = engine.online.session, engine.online.member
local hub = session:hub()
)LUA" SAY_ONCE_LUA R"LUA(session:set_link_option(timeout)
if role == "host" then member:start_host() else member:start_search() end
say("start", "matchmaking started")
local result, held_most, left, joined_for = nil, 0, false, 0
local function named()
    local n = 0
    for i = 0, 7 do if hub:member_name(i) then n = n + 1 end end
    return n
end
function on_frame(frame, dt)
    local r = member:result()
    local shown = string.format("0x%x %d", r.kind, r.detail)
    if shown ~= result then
        result = shown
        print(role .. ": member result " .. shown .. ", running " .. tostring(member:running()))
        io.stdout:flush()
    end
    if session:is_joining() then say("joining", "joining") end
    local inside = session:is_attached() and not session:is_joining()
    if role == "host" then
        -- The host counts its session's members from the session's forming on (it is attached
        -- once they all had their welcome); a session whose joiner failed its join takes joins
        -- again, and holds none then.
        if plan == "cut" and not said.cut and named() > 1 then
            say("cut", "its link drops everything from now on")
            session:simulator():set_loss(1)
        end
        local n = named()
        if n > held_most then
            held_most = n
            say("holds" .. n, "holds " .. n .. " members")
        end
        if held_most > 1 and n <= 1 then
            say("alone", "its guests left")
            engine.stop()
        end
        return
    end
    if left then
        if not session:is_attached() then
            say("out", "left the session")
            engine.stop()
        end
        return
    end
    if plan == "quit" and session:is_joining() then
        joined_for = joined_for + dt
        if joined_for > 1 then
            say("quit", "leaves while it joins")
            session:leave()
            left = true
        end
        return
    end
    if said.joining and not session:is_attached() then
        say("gaveup", "out of the session without having been in")
        engine.stop()
        return
    end
    if not inside then return end
    say("in", "in the session as member " .. hub:local_index())
    if plan == "close" then
        if not hub:member_name(0) then return end
        say("half", "member_name(0.5) = " .. tostring(hub:member_name(0.5)) .. ", member_name(0) = " ..
            tostring(hub:member_name(0)))
        session:close_connection()
        local names = session:hub():names()
        print(string.format("guest: after close_connection: attached %s, joining %s, a new name's id %s",
            tostring(session:is_attached()), tostring(session:is_joining()), tostring(names:add("after the close"))))
        io.stdout:flush()
        left = true
        return
    end
    if named() >= members then
        say("all", "holds all " .. members .. " members")
        session:leave()
        left = true
    end
end
)LUA";

class SessionMeetings : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        script_ = dir_ + "/meeting.lua";
        write_file(script_, kMeetingScript);
        host_port_ = free_port(SOCK_DGRAM);
    }
    // One engine with a profile of its own over `transport` (the settings every engine of the
    // test shares); the host listens on host_port_, a guest over sockets asks it to join.
    EngineProcess launch(const std::string& role, const std::string& player, const std::string& plan, int members,
                         int peer_timeout, const std::string& shared, const std::string& own = "") {
        const std::string settings = shared + own + loopback_member_settings(role == "host", host_port_, player);
        EngineProcess e = spawn_with_profile(dir_, player, settings,
                                             {script_, role, plan, std::to_string(members), std::to_string(peer_timeout)});
        EXPECT_TRUE(wait_for_text(e, role + ": matchmaking started")) << e.output() << read_file(e.err);
        return e;
    }
    static void expect_clean_end(EngineProcess& e) {
        EXPECT_EQ(wait_exit(e), 0) << e.output() << read_file(e.err);
        EXPECT_HAS(e.output(), "clean shutdown");
    }
    // The settings of a transport: sockets, or a platform's in a folder of the test.
    std::string transport_settings(const std::string& transport) { return session_transport_settings(dir_, transport); }
    std::string script_;
    uint16_t host_port_ = 0;
};

// A guest that searches before its host is up, with one start_search(), meets the host that comes
// two seconds later, over every transport: over the platforms the search stopped in its next
// frame, reading state 0, running false and result 0 as one never started, and the guest never
// met anyone.
class SearchFirst : public SessionMeetings, public ::testing::WithParamInterface<const char*> {};

TEST_P(SearchFirst, TheGuestsOneSearchMeetsTheHostThatComesLater) {
    const std::string shared = transport_settings(GetParam());
    EngineProcess guest = launch("guest", "Bob", "meet", 2, 10, shared);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EngineProcess host = launch("host", "Amy", "meet", 2, 10, shared);
    ASSERT_TRUE(wait_for_text(guest, "guest: holds all 2 members", 40))
        << guest.output() << read_file(guest.err) << host.output();
    EXPECT_HAS(guest.output(), "guest: in the session as member 1\n");
    ASSERT_TRUE(wait_for_text(host, "host: its guests left", 30)) << host.output();
    expect_clean_end(guest);
    expect_clean_end(host);
}

INSTANTIATE_TEST_SUITE_P(Transports, SearchFirst, ::testing::Values("sockets", "peer_platform", "task_platform"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A session of more than two members forms only once its last guest joined: the guests that
// joined earlier wait for their welcome meanwhile, the host's messages keeping the wait alive.
// Their join gave up 25 s after they were taken in (the host saying nothing and hosting on alone),
// so no session formed whose guests came more than 25 s apart. Guests 30 s apart (three members)
// and 15 s apart (four members: the first waits 30 s) all meet.
struct MembersCase {
    int members;
    int apart;  // seconds between the guests
    const char* name;
};

class SessionMembers : public SessionMeetings, public ::testing::WithParamInterface<MembersCase> {};

TEST_P(SessionMembers, EveryGuestIsInTheSessionOnceItFormed) {
    const MembersCase& c = GetParam();
    const std::string shared = "online.session_members = " + std::to_string(c.members) + "\n";
    EngineProcess host = launch("host", "Amy", "meet", c.members, 10, shared);
    std::vector<EngineProcess> guests;
    const char* players[] = {"Bob", "Cat", "Dan"};
    for (int g = 0; g + 1 < c.members; ++g) {
        if (g > 0) std::this_thread::sleep_for(std::chrono::seconds(c.apart));
        guests.push_back(launch("guest", players[g], "meet", c.members, 10, shared));
        ASSERT_TRUE(wait_for_text(guests.back(), "guest: joining", 20)) << guests.back().output() << host.output();
    }
    const std::string all = "guest: holds all " + std::to_string(c.members) + " members";
    for (EngineProcess& g : guests) ASSERT_TRUE(wait_for_text(g, all, 30)) << g.output() << read_file(g.err);
    EXPECT_HAS(host.output(), "host: holds " + std::to_string(c.members) + " members");
    for (EngineProcess& g : guests) {
        EXPECT_LACKS(g.output(), "member result 0x80006");
        EXPECT_LACKS(read_file(g.err), "the join gave up");
        expect_clean_end(g);
    }
    ASSERT_TRUE(wait_for_text(host, "host: its guests left", 30)) << host.output();
    expect_clean_end(host);
}

INSTANTIATE_TEST_SUITE_P(Apart, SessionMembers,
                         ::testing::Values(MembersCase{3, 30, "ThreeMembers30sApart"},
                                           MembersCase{4, 15, "FourMembers15sApart"}),
                         [](const ::testing::TestParamInfo<MembersCase>& info) { return std::string(info.param.name); });

// A guest's close_connection() left it reading attached, with names its table gave ids of its share
// in a session nobody was in any more. It leaves as leave() does: detached, its table emptied (a new
// name takes the first id again), and the host sees it go. (Before it closes, a member index with a
// fraction names nobody: member_name(0.5) answered the host's name.)
TEST_F(SessionMeetings, AGuestThatClosesItsConnectionIsOutOfTheSession) {
    EngineProcess host = launch("host", "Amy", "meet", 2, 10, "");
    EngineProcess guest = launch("guest", "Bob", "close", 2, 10, "");
    ASSERT_TRUE(wait_for_text(guest, "guest: after close_connection")) << guest.output() << read_file(guest.err);
    EXPECT_HAS(guest.output(), "guest: member_name(0.5) = nil, member_name(0) = Amy\n");
    EXPECT_HAS(guest.output(), "guest: after close_connection: attached false, joining false, a new name's id 0\n");
    ASSERT_TRUE(wait_for_text(guest, "guest: left the session")) << guest.output();
    ASSERT_TRUE(wait_for_text(host, "host: its guests left", 30)) << host.output();
    expect_clean_end(guest);
    expect_clean_end(host);
}

// A guest that leaves while the host waits for its session's other members went without a word on
// the host (its script still waits for them): the host says it left, and that its place is free.
TEST_F(SessionMeetings, AGuestThatLeavesWhileTheSessionFillsIsReportedOnTheHost) {
    const std::string shared = "online.session_members = 3\n";
    EngineProcess host = launch("host", "Amy", "meet", 3, 10, shared);
    EngineProcess guest = launch("guest", "Bob", "quit", 3, 10, shared);
    ASSERT_TRUE(wait_for_text(guest, "guest: left the session", 20)) << guest.output() << read_file(guest.err);
    ASSERT_TRUE(wait_for_text(host, "online session: member 1 (Bob) left while the hosted session waited for its "
                                    "members; its place is free again",
                              20))
        << host.output() << read_file(host.err);
    expect_clean_end(guest);
}

// The host's datagrams stop reaching its joining guest (its link drops everything once its session
// formed). The host dropped the silent guest some time later with the line of a planned leave
// ("member 1 (Bob) left"), and the guest, giving up at its join's time-out, reported its notice to
// the host as a reliable message that could not be sent. The guest gives up once its connection
// dropped the silent host, saying so, and sends nothing; the host says the guest's join failed.
TEST_F(SessionMeetings, AJoinWhoseHostGoesSilentFailsWithItsCauseOnBothSides) {
    EngineProcess host = launch("host", "Amy", "cut", 2, 3, "", "online.link_loss = 0\n");
    EngineProcess guest = launch("guest", "Bob", "meet", 2, 3, "");
    ASSERT_TRUE(wait_for_text(host, "host: its link drops everything")) << host.output() << guest.output();
    ASSERT_TRUE(wait_for_text(guest, "guest: out of the session without having been in", 30))
        << guest.output() << read_file(guest.err);
    EXPECT_HAS(read_file(guest.err), "online session: the join gave up: the host went silent (nothing heard for the "
                                     "peer time-out of 3 s) before its welcome had come; the member leaves the session");
    EXPECT_LACKS(read_file(guest.err), "could not be sent");
    EXPECT_HAS(guest.output(), "guest: member result 0x20009 0, running false");
    ASSERT_TRUE(wait_for_error_text(host, "online session: member 1 (Bob) went silent while its welcome was on its way "
                                          "(nothing heard for the peer time-out of 3 s): the join failed; its place is "
                                          "free again and the session takes joins again",
                                    30))
        << read_file(host.err) << host.output();
    EXPECT_LACKS(host.output(), "member 1 (Bob) left");
    expect_clean_end(guest);
    expect_clean_end(host);
}

}  // namespace
