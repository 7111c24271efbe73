// Joins and leaves of an online session between engine processes on loopback: the names a host
// holds before a guest joins cross in its welcome, whatever the link, and names a guest adds in
// the frame it leaves, or the frame before, reach the host before the leave does.
#include <sys/socket.h>

#include <string>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/engine_processes.h"

namespace {

// Both engines run it: arg[1] is the role (host or guest), arg[2] the plan, arg[3] and arg[4] how
// many texts the plan names and how long each is ("<owner> <k> x...").
// Plans: early (the host names its texts before it hosts; the guest reports when it holds them
// all, names a late text of its own and leaves), same and next (the guest, once it is in with
// the host named, names its texts and leaves in that frame, or the one after), cut (as same, with
// the guest's link losing everything from then on), stall (the host names its texts before it
// hosts, the guest stops receiving once it is joining until its join gave up). The host reports how many of the guest's texts
// it holds two seconds after the guest left, and stops; the guest stops once it is out.
constexpr const char* kJoinsScript = R"LUA(
local role, plan, count, length = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
local session, member = engine.online.session, engine.online.member
local hub = session:hub()
local names = hub:names()
)LUA" SAY_ONCE_LUA R"LUA(local function text_of(owner, k)
    local head = owner .. " " .. k .. " "
    return head .. string.rep("x", length - #head)
end
local function held(owner)
    local n = 0
    for k = 1, count do
        local text = text_of(owner, k)
        local id = names:id_of(text)
        if id and names:name(id) == text then n = n + 1 end
    end
    return n
end
session:set_link_option(60)
if role == "host" then
    if plan == "early" or plan == "stall" then
        for k = 1, count do names:add(text_of("host", k)) end
        say("early", "named " .. names:count() .. " texts before hosting")
    end
    member:start_host()
else
    member:start_search()
end
say("start", "matchmaking started")
local result, left, leave_at, gone_for, in_once, joined_for = nil, nil, nil, 0, false, 0
function on_frame(frame, dt)
    local r = member:result()
    local shown = string.format("0x%x %d", r.kind, r.detail)
    if shown ~= result then
        result = shown
        print(role .. ": member result " .. shown)
        io.stdout:flush()
    end
    if session:is_attached() and not said.took then joined_for = joined_for + dt end
    if session:is_joining() then say("joining", "joining") end
    local inside = session:is_attached() and not session:is_joining()
    if role == "guest" and plan == "stall" then
        if session:is_joining() and not said.paused then
            say("paused", "stops receiving while it joins")
            session:set_receive_paused(true)
        end
        if r.kind == 0x80006 and not said.gaveup then
            say("gaveup", "the join gave up")
            session:set_receive_paused(false)
            leave_at = frame + 120
        end
        if leave_at and frame >= leave_at then
            say("out", "attached " .. tostring(session:is_attached()))
            engine.stop()
        end
        return
    end
    if role == "guest" then
        if left then
            if not session:is_attached() then say("out", "left the session") engine.stop() end
            return
        end
        if leave_at and frame >= leave_at then
            say("leaving", "leaves the session")
            session:leave()
            left = true
            return
        end
        if not inside or not hub:member_name(0) then return end
        say("in", "in the session as member " .. hub:local_index())
        if plan == "early" and held("host") == count then
            say("took", string.format("the join took %.1f s of frames", joined_for))
        end
        if plan == "early" then
            if held("host") == count then
                say("all", "holds all " .. count .. " of the host's texts")
                say("late", "late text id " .. tostring(names:add("guest late")))
                leave_at = leave_at or frame + 30
            end
        elseif not said.named then
            if plan == "cut" then session:simulator():set_loss(1) end
            for k = 1, count do names:add(text_of("guest", k)) end
            say("named", "named " .. count .. " texts")
            leave_at = plan == "next" and frame + 1 or frame
            if leave_at == frame then
                say("leaving", "leaves the session")
                session:leave()
                left = true
            end
        end
        return
    end
    -- The host names its guest from the session's forming on (it is attached once the guest's
    -- welcome came).
    if hub:member_name(1) then
        in_once = true
        say("in", "member 1 is " .. hub:member_name(1))
    end
    if plan ~= "early" and in_once and held("guest") == count then say("all", "holds all " .. count .. " of the guest's texts") end
    if in_once and not hub:member_name(1) then
        say("gone", "the guest left")
        gone_for = gone_for + dt
        if gone_for > 2 then
            say("after", "holds " .. held("guest") .. " of the guest's " .. count .. " texts after the leave")
            engine.stop()
        end
    end
end
)LUA";

class SessionJoins : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        script_ = dir_ + "/joins.lua";
        write_file(script_, kJoinsScript);
        host_port_ = free_port(SOCK_DGRAM);
    }
    // One engine with its own profile: the host listens on host_port_, the guest asks it to join;
    // `link` is the link settings of that engine.
    EngineProcess start(const std::string& role, const std::string& plan, int count, int length,
                        const std::string& link) {
        // Each run has its own profile and output files: a later row never reads an earlier one's.
        const std::string run = role + std::to_string(++runs_);
        const bool host = role == "host";
        const std::string settings = link + loopback_member_settings(host, host_port_, host ? "Amy" : "Bob");
        EngineProcess e =
            spawn_with_profile(dir_, run, settings, {script_, role, plan, std::to_string(count), std::to_string(length)});
        if (host) {
            EXPECT_TRUE(wait_for_text(e, "host: matchmaking started")) << e.output() << read_file(e.err);
        }
        return e;
    }
    static void expect_clean_ends(EngineProcess& host, EngineProcess& guest) {
        for (EngineProcess* e : {&host, &guest}) {
            EXPECT_EQ(wait_exit(*e), 0) << read_file(e->err);
            EXPECT_HAS(e->output(), "clean shutdown");
        }
    }
    std::string script_;
    uint16_t host_port_ = 0;
    int runs_ = 0;
};

// A name the guest adds in the frame it calls leave never went out: the leave emptied the name
// table before the frame's exchange; and names that reached the host's link in the frame of the
// leave were dropped with the guest's channel. Added there or a frame before, over a clean link or
// one that loses a tenth of the guest's datagrams, every name is known to the host after the leave.
TEST_F(SessionJoins, NamesAddedAsTheGuestLeavesReachTheHost) {
    const struct {
        const char* plan;
        int count, length;
        const char* link;  // the guest's
    } cases[] = {
        {"same", 1, 40, ""},
        {"same", 30, 200, ""},
        {"next", 30, 200, ""},
        {"same", 5, 100, "online.link_loss = 0.1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plan) + " " + std::to_string(c.count) + " " + c.link);
        EngineProcess host = start("host", c.plan, c.count, c.length, "");
        EngineProcess guest = start("guest", c.plan, c.count, c.length, c.link);
        ASSERT_TRUE(wait_for_text(guest, "guest: left the session")) << guest.output() << host.output();
        const std::string all = "holds " + std::to_string(c.count) + " of the guest's " + std::to_string(c.count) +
                                " texts after the leave";
        ASSERT_TRUE(wait_for_text(host, "texts after the leave")) << host.output() << guest.output() << read_file(host.err);
        EXPECT_HAS(host.output(), "host: " + all);
        // Over a clean link the settle delivers everything (over a lossy one a message of the
        // join may now and then outlast it, and is reported then).
        if (*c.link == 0) {
            EXPECT_LACKS(read_file(guest.err), "not acknowledged");
        }
        expect_clean_ends(host, guest);
        if (HasFatalFailure()) return;
    }
}

// What the leave's settle could not deliver is reported by the leaver: its link loses everything
// once it named its texts, so nothing of them reaches the host. The report said the messages were
// lost when only their acknowledgements are known not to have come, and not that names were among
// them: it says they may not have arrived, and how many names they carried.
TEST_F(SessionJoins, NamesTheSettleCouldNotDeliverAreReported) {
    EngineProcess host = start("host", "cut", 5, 40, "online.link_loss = 0\n");
    EngineProcess guest = start("guest", "cut", 5, 40, "online.link_loss = 0\n");
    ASSERT_TRUE(wait_for_text(guest, "guest: left the session")) << guest.output() << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: the guest left", 30)) << host.output();
    EXPECT_HAS(read_file(guest.err), "online session: leaving with ");
    EXPECT_HAS(read_file(guest.err), " (5 names among them) that the other members had not acknowledged after 1.5 s; ");
    EXPECT_HAS(read_file(guest.err), " may not have arrived\n");
    EXPECT_EQ(wait_exit(guest), 0) << read_file(guest.err);
}

// The task-queue transport: the host hosts through its member; the guest searches through the
// matchmaker and, once it found the host's document, turns its own way to the sessions' folder
// (arg[2], a link to the host's) into a file before it looks the host up, so the service cannot
// store its join. Each side prints how its session and matchmaking stand whenever that changes.
constexpr const char* kRefusedJoinScript = R"LUA(
local role, folder = arg[1], arg[2]
local session, member = engine.online.session, engine.online.member
local mm, hub = session:matchmaker(), session:hub()
local found = CandidateHandleList(4)
if role == "host" then member:start_host() else mm:start_search(0, MemberProfile(), "", PeerInfo()) end
print(role .. ": matchmaking started")
io.stdout:flush()
local last, looked, stop_at, ended_at = nil, false, nil, nil
function on_frame(frame, dt)
    if role == "guest" and not looked then
        mm:take_search_results(found)
        if found:count() > 0 then
            assert(os.remove(folder))
            local file = assert(io.open(folder, "w"))
            file:write("no folder")
            file:close()
            mm:start_lookup(JoinParameters(), found:get(1):target())
            looked = true
            stop_at = frame + 1800
        elseif frame % 60 == 0 then
            mm:start_search(0, MemberProfile(), "", PeerInfo())
        end
    end
    local r, m = member:result(), mm:result()
    local line = string.format("attached %s joining %s running %s member 0x%x %d matchmaker 0x%x %d other %s",
        tostring(session:is_attached()), tostring(session:is_joining()), tostring(member:running()), r.kind,
        r.detail, m.kind, m.detail, tostring(hub:member_name(role == "host" and 1 or 0)))
    if line ~= last then
        last = line
        print(role .. ": " .. line)
        io.stdout:flush()
    end
    -- A second after the matchmaking ended, or half a minute after the lookup at the latest.
    if stop_at and m.kind ~= 0 and m.kind ~= 1 and not ended_at then ended_at = frame + 60 end
    if stop_at and frame >= math.min(stop_at, ended_at or stop_at) then
        print(role .. ": done")
        engine.stop()
    end
end
)LUA";

// A guest whose join document the service refused reported that the session ends, then read
// attached (the host's entry in, nobody named) for the rest of the run with the result of a good
// meeting, and the host went on alone without a word. The guest detaches, its matchmaking and
// member end with the service's result, and the host reports that it is alone.
TEST_F(SessionJoins, AGuestWhoseJoinDocumentIsRefusedLeavesTheSessionWithTheServicesResult) {
    const std::string folder = dir_ + "/sessions", link = dir_ + "/sessions_link";
    mkdir(folder.c_str(), 0755);
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
    const std::string script = dir_ + "/refused.lua";
    write_file(script, kRefusedJoinScript);
    const auto launch = [&](const std::string& role, const std::string& sessions) {
        const std::string profile = dir_ + "/" + role;
        mkdir(profile.c_str(), 0755);
        write_file(profile + "/settings.cfg", "online.transport = task_platform\nonline.task_folder = " + sessions +
                                                  "\nonline.player_name = " + role + "\n");
        return spawn(dir_, role, {"--frames", "100000", "--profile", profile, script, role, sessions});
    };
    EngineProcess host = launch("host", folder);
    ASSERT_TRUE(wait_for_text(host, "host: matchmaking started")) << host.output() << read_file(host.err);
    EngineProcess guest = launch("guest", link);
    ASSERT_TRUE(wait_for_text(guest, "guest: done")) << guest.output() << read_file(guest.err) << host.output();
    const std::string report = "transport task_platform: the platform's session service refused the guest's session "
                               "document (result 0x80070005); the session ends";
    EXPECT_HAS(read_file(guest.err), report);
    // 0x10001: the service failed the call; 0x80070005: access denied. Out of the session for good.
    const std::string out = guest.output();
    const std::string last = out.substr(out.rfind("guest: attached"));
    EXPECT_HAS(last, "guest: attached false joining false running false member 0x10001 -2147024891 matchmaker 0x10001 -2147024891 "
                     "other nil\n");
    EXPECT_EQ(wait_exit(guest), 0) << read_file(guest.err);
    // The host, which stopped hosting once the guest was in, says in one line that the guest left
    // (whether its welcome had come when the service turned it out depends on the timing: the
    // line says which), and that it is alone and takes no joins, or, the guest's join having
    // failed, that its place is free again.
    std::string alone = "; the host is alone in its session, which takes no more joins\n";
    std::string said;
    for (int i = 0; i < 1000 && said.empty(); ++i) {
        const std::string both = host.output() + read_file(host.err);
        const size_t at = both.find("online session: member 1 (guest) left");
        if (at != std::string::npos && both.find('\n', at) != std::string::npos)
            said = both.substr(at, both.find('\n', at) + 1 - at);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (said.find("before its welcome had come: the join failed") != std::string::npos)
        alone = "; its place is free again and the session takes joins again\n";
    EXPECT_HAS(said, alone) << host.output() << read_file(host.err);
}

// A join the host's welcome stops reaching gives up after its time-out, and says so on both
// sides: it stayed joining in silence with the result of a good meeting, while the host showed
// the guest as a member. The guest's member ends with the join's own result, whose detail is the
// welcome bytes that arrived.
TEST_F(SessionJoins, AJoinWhoseWelcomeStopsComingGivesUpAndSaysSoOnBothSides) {
    EngineProcess host = start("host", "stall", 200, 500, "");
    EngineProcess guest = start("guest", "stall", 200, 500, "");
    ASSERT_TRUE(wait_for_text(guest, "guest: stops receiving while it joins")) << guest.output() << host.output();
    ASSERT_TRUE(wait_for_text(guest, "guest: the join gave up", 60)) << guest.output() << read_file(guest.err);
    ASSERT_TRUE(wait_for_text(guest, "guest: attached false")) << guest.output();
    EXPECT_HAS(guest.output(), "guest: member result 0x80006 ");
    EXPECT_HAS(read_file(guest.err), "online session: the join gave up after 25 s without ");
    ASSERT_TRUE(wait_for_text(host, "host: the guest left", 20)) << host.output();
    EXPECT_HAS(read_file(host.err), "online session: member 1 (Bob) gave up its join, ");
    expect_clean_ends(host, guest);
}

// The names a host holds before a guest joins cross in its welcome, up to a member's whole share
// of 510-byte names, over a clean link, a lossy one and the slow profile: the join timed out
// after 25 s in silence (the guest's result that of a good meeting) while the names were still
// crossing. The guest's own name after the join takes the first id of its share. One run a row,
// so the rows run side by side.
struct WelcomeCase {
    int count;
    const char* link;  // both engines'
    const char* name;  // the row's name in the test's
};

class SessionWelcomes : public SessionJoins, public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(SessionWelcomes, TheHostsNamesCrossInTheWelcome) {
    const WelcomeCase& c = GetParam();
    EngineProcess host = start("host", "early", c.count, 510, c.link);
    ASSERT_TRUE(wait_for_text(host, "host: named " + std::to_string(c.count) + " texts before hosting"))
        << host.output();
    EngineProcess guest = start("guest", "early", c.count, 510, c.link);
    ASSERT_TRUE(wait_for_text(guest, "guest: holds all " + std::to_string(c.count) + " of the host's texts", 150))
        << guest.output() << read_file(guest.err) << host.output();
    ASSERT_TRUE(wait_for_text(guest, "guest: left the session")) << guest.output();
    EXPECT_HAS(guest.output(), "guest: late text id 1024\n");
    // The join's time in frames, for the figure of how fast names cross (not a timed test).
    const std::string out = guest.output();
    const size_t took = out.find("guest: the join took");
    if (took != std::string::npos) std::printf("%s\n", out.substr(took, out.find('\n', took) - took).c_str());
    EXPECT_LACKS(guest.output(), "member result 0x80006");
    ASSERT_TRUE(wait_for_text(host, "texts after the leave")) << host.output();
    expect_clean_ends(host, guest);
}

INSTANTIATE_TEST_SUITE_P(Links, SessionWelcomes,
                         ::testing::Values(WelcomeCase{1024, "", "Clean"},
                                           WelcomeCase{400, "online.link_loss = 0.2\n", "LossOfAFifth"},
                                           WelcomeCase{700, "online.link_profile = slow\n", "SlowProfile"}),
                         [](const ::testing::TestParamInfo<WelcomeCase>& info) { return std::string(info.param.name); });

// A platform SDK host whose folder became unusable after boot (its place taken by a file, which
// holds for every user, root too) failed its hosting with the SDK's refusal and no word; the
// failure is reported, as the task-queue transport reports its own.
TEST_F(EngineProgram, APlatformSdkHostWhoseFolderWentAfterBootIsReported) {
    const std::string folder = dir_ + "/platform", profile = dir_ + "/profile";
    mkdir(folder.c_str(), 0755);
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "online.transport = peer_platform\nonline.peer_folder = " + folder + "\n");
    write_file(dir_ + "/script.lua", R"(
local folder = arg[1]
assert(os.rename(folder, folder .. ".moved"))
local file = assert(io.open(folder, "w"))
file:write("no folder")
file:close()
local member = engine.online.member
member:start_host()
local seen = false
function on_frame(frame, dt)
    if member:running() then seen = true return end
    local r = member:result()
    print(string.format("hosting over after running %s: result 0x%x %d", tostring(seen), r.kind, r.detail))
    engine.stop()
end
)");
    const EngineRun r = run({"--frames", "600", "--profile", profile, dir_ + "/script.lua", folder});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, ": result 0x10003 1\n");
    const std::string report = "transport peer_platform: the platform SDK could not create the host's lobby (result "
                               "0x10003 1); the hosting ends";
    EXPECT_HAS(r.err, report);
    EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << r.err;
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
