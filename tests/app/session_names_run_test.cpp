// The session's name table and member names between engine processes on loopback: bursts of
// names added in one frame cross whole (long ones and, over a lossy link, many), a name longer
// than a session carries is a script error, and with three members a guest that leaves loses its
// name on the other guest as well as on the host.
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/engine_processes.h"

namespace {

// Every engine runs it: arg[1] is the member's role in its lines (host, or the guest's name),
// arg[2] its plan, arg[3] and arg[4] how many texts it names and how long each is, arg[5] the file
// whose coming the watch plan waits for. Once it is in
// the session with another member it names its texts in one frame ("<side> <k> x...", the side
// being host or guest) and reports when it holds all of the other side's under their own text;
// then the guest names a late text and the host answers it with one of its own once it holds the
// guest's. Plans: burst (a guest leaves once it holds the host's late text), leave (a guest
// leaves once every guest says, in the name table, that it sees three members named), stay (a
// guest leaves once a member's name went), hasty (a guest leaves once it is in), watch (a guest
// stops receiving once it is joining, until the file arg[5] is there; it says whose names it holds
// 240 frames after it is in, then goes).
// Each member reports the names and entries it sees come and go (and a name gone for 60 frames);
// the host stops once the guests it saw have all gone.
constexpr const char* kNamesScript = R"LUA(
local role, plan, count, length, go = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4]), arg[5]
local session, member = engine.online.session, engine.online.member
local hub = session:hub()
session:set_link_option(60)
)LUA" SAY_ONCE_LUA R"LUA(local side = role == "host" and "host" or "guest"
local other = role == "host" and "guest" or "host"
local function text_of(owner, k)
    local head = owner .. " " .. k .. " "
    return head .. string.rep("x", length - #head)
end
member:start()
say("start", "matchmaking started")
local left, named, entries_seen, most, attached_frames, unnamed_frames = false, {}, {}, 0, 0, {}
function on_frame(frame, dt)
    -- The watch plan takes nothing in while it joins until the test says, so that the host's
    -- welcome and what follows it (another member's going) reach it together.
    if plan == "watch" and session:is_joining() and not said.paused then
        session:set_receive_paused(true)
        say("paused", "stops receiving while it joins")
    end
    if said.paused and not said.resumed then
        local file = io.open(go, "r")
        if not file then return end
        file:close()
        session:set_receive_paused(false)
        say("resumed", "receives again")
    end
    local attached = session:is_attached() and not session:is_joining()
    if not attached and left then
        say("left", "left the session")
        engine.stop()
    end
    -- A guest reads the session while it is in it; the host reads its names and entries every
    -- frame, since a guest may come and go while the host still waits for another's join (and a
    -- session that lost a member is no longer whole).
    if not attached and role ~= "host" then return end
    if attached then say("attached", "in the session as member " .. hub:local_index()) end
    local members = 0
    for i = 0, 7 do
        local n = hub:member_name(i)
        if n then
            members = members + 1
            named[i] = true
            say("name" .. i, "member " .. i .. " is " .. n)
        elseif named[i] then
            say("unnamed" .. i, "member " .. i .. " is no longer named")
            unnamed_frames[i] = (unnamed_frames[i] or 0) + 1
            if unnamed_frames[i] == 60 then say("gone" .. i, "member " .. i .. " unnamed for 60 frames") end
        end
    end
    if members > most then most = members end
    local entries = {}
    for _, e in ipairs(hub:remote_entries()) do
        entries[e.member] = true
        entries_seen[e.member] = true
        say("entry" .. e.member, "entry of member " .. e.member)
    end
    for i in pairs(entries_seen) do
        if not entries[i] then say("noentry" .. i, "entry of member " .. i .. " dropped") end
    end
    local names = hub:names()
    if attached and count > 0 and members >= 2 and not said.burst then
        for k = 1, count do names:add(text_of(side, k)) end
        say("burst", "named " .. count .. " texts of " .. length .. " bytes")
    end
    if said.burst and not said.all then
        local held = 0
        for k = 1, count do
            local text = text_of(other, k)
            local id = names:id_of(text)
            if id and names:name(id) == text then held = held + 1 end
        end
        if held == count then say("all", "holds all " .. count .. " of the " .. other .. "'s texts") end
    end
    if said.all and names:id_of(other .. " late") then say("other late", "holds the " .. other .. "'s late text") end
    if attached and said.all and not said.late and (side == "guest" or said["other late"]) then
        say("late", "names a late text")
        names:add(side .. " late")
    end
    -- A guest that sees three members named says so in the name table, under its own name; a
    -- guest of the leave plan goes once every other guest has said it (so each has seen it named).
    local own = hub:local_index() >= 0 and hub:member_name(hub:local_index())
    if role ~= "host" and members == 3 and own and not said.three then
        say("three", "sees three members named")
        names:add(own .. " sees three")
    end
    local all_see_three = said.three
    for i in pairs(named) do
        local n = hub:member_name(i)
        if i ~= hub:local_index() and i ~= hub:host_index() and not (n and names:id_of(n .. " sees three")) then
            all_see_three = false
        end
    end
    if role ~= "host" and not left then
        local go = (plan == "burst" and said["other late"]) or (plan == "leave" and all_see_three) or
                   (plan == "hasty" and attached)
        for i in pairs(named) do go = go or (plan == "stay" and said["unnamed" .. i]) end
        -- The watch plan says, after 240 frames in the session, whose names it holds, then goes.
        if plan == "watch" and attached then
            attached_frames = attached_frames + 1
            if attached_frames == 240 then
                local held = ""
                for i = 0, 7 do if hub:member_name(i) then held = held .. "[" .. i .. "]" end end
                say("watched", "holds the names of members " .. held)
                go = true
            end
        end
        if go then
            say("leaving", "leaves the session")
            session:leave()
            left = true
        end
    end
    if role == "host" and most > 1 and members == 1 then
        say("gone", "the guests left")
        engine.stop()
    end
end
)LUA";

class SessionNames : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        script_ = dir_ + "/names.lua";
        write_file(script_, kNamesScript);
        host_port_ = free_port(SOCK_DGRAM);
    }
    // One engine with its own profile: the host listens on host_port_, a guest asks it to join.
    EngineProcess start(const std::string& role, const std::string& player, const std::string& plan, int count,
                        int length, const std::string& shared, const std::string& go = "-") {
        const bool host = role == "host";
        EngineProcess e = spawn_with_profile(dir_, role, shared + loopback_member_settings(host, host_port_, player),
                                             {script_, role, plan, std::to_string(count), std::to_string(length), go});
        if (host) {
            EXPECT_TRUE(wait_for_text(e, "host: matchmaking started")) << e.output() << read_file(e.err);
        }
        return e;
    }
    // Host and guest each name `count` texts of `length` bytes in one frame once they met; each
    // must come to hold all of the other's and its late text, and the guest then leaves.
    void expect_bursts_cross(int count, int length, const std::string& shared) {
        EngineProcess host = start("host", "Amy", "burst", count, length, shared);
        EngineProcess guest = start("guest", "Bob", "burst", count, length, shared);
        ASSERT_TRUE(wait_for_text(guest, "guest: holds all " + std::to_string(count) + " of the host's texts"))
            << count << " x " << length << "\n" << guest.output() << host.output() << read_file(guest.err);
        ASSERT_TRUE(wait_for_text(host, "host: holds all " + std::to_string(count) + " of the guest's texts"))
            << count << " x " << length << "\n" << host.output() << guest.output() << read_file(host.err);
        ASSERT_TRUE(wait_for_text(guest, "guest: holds the host's late text")) << guest.output() << host.output();
        ASSERT_TRUE(wait_for_text(host, "host: holds the guest's late text")) << host.output() << guest.output();
        ASSERT_TRUE(wait_for_text(guest, "guest: left the session")) << guest.output();
        ASSERT_TRUE(wait_for_text(host, "host: the guests left")) << host.output();
        EXPECT_EQ(wait_exit(guest), 0) << read_file(guest.err);
        EXPECT_EQ(wait_exit(host), 0) << read_file(host.err);
        EXPECT_HAS(host.output(), "clean shutdown");
        EXPECT_HAS(guest.output(), "clean shutdown");
        for (const EngineProcess* e : {&host, &guest}) {
            EXPECT_LACKS(read_file(e->err), "could not be sent");
        }
    }
    std::string script_;
    uint16_t host_port_ = 0;
};

// Names up to the longest a reference carries, added in one frame, travel in messages the
// connection takes: three of 400 bytes or two of 510 went into one message past its limit, which
// ended the host's session without a word.
TEST_F(SessionNames, LongNamesAddedInOneFrameCross) {
    const struct {
        int count, length;
    } cases[] = {{3, 400}, {2, 510}};
    for (const auto& c : cases) {
        expect_bursts_cross(c.count, c.length, "");
        if (HasFatalFailure()) return;
    }
}

// A name longer than a session carries (its reference counts it with its zero in 0 to 511) is a
// script error naming both lengths, and the table is left as it was; 510 bytes is taken.
TEST_F(SessionNames, ANameLongerThanASessionCarriesIsAScriptError) {
    const EngineRun r = run_one_frame(R"(
local names = engine.online.session:hub():names()
for _, n in ipairs({510, 511, 600, 1180}) do
    local ok, err = pcall(names.add, names, string.rep("n", n))
    print(n .. ": " .. tostring(ok) .. " " .. tostring(err))
end
print("count " .. names:count())
print("longest " .. tostring(names:id_of(string.rep("n", 510)) ~= nil))
print("none past it " .. tostring(names:id_of(string.rep("n", 511)) == nil))
)");
    EXPECT_HAS(r.out, "510: true 0");
    EXPECT_HAS(r.out, "511: false NetStringTable: a name of 511 bytes is longer than the 510 a session carries");
    EXPECT_HAS(r.out, "600: false NetStringTable: a name of 600 bytes is longer than the 510 a session carries");
    EXPECT_HAS(r.out, "1180: false NetStringTable: a name of 1180 bytes is longer than the 510 a session carries");
    EXPECT_HAS(r.out, "count 1\n");
    EXPECT_HAS(r.out, "longest true");
    EXPECT_HAS(r.out, "none past it true");
}

// Over a link that loses a fifth of the datagrams both ways, 400 names added on each side in one
// frame cross whole, and names added later still cross: the exchange stopped for good at a lost
// message, whose resend waited behind the copies of names sent again and again.
TEST_F(SessionNames, ABurstOfNamesCrossesALossyLink) {
    expect_bursts_cross(400, 20, "online.link_loss = 0.2\n");
}

// With three members, a guest that leaves loses its name and its entry on the other guest as on
// the host (the other guest kept its name for the rest of the run).
TEST_F(SessionNames, AGuestThatLeavesIsNoLongerNamedOnTheOtherGuest) {
    const std::string shared = "online.session_members = 3\n";
    EngineProcess host = start("host", "Amy", "stay", 0, 0, shared);
    // The host's session starts once both guests joined.
    EngineProcess bob = start("bob", "Bob", "leave", 0, 0, shared);
    EngineProcess cat = start("cat", "Cat", "stay", 0, 0, shared);
    ASSERT_TRUE(wait_for_text(bob, "bob: leaves the session")) << bob.output() << cat.output() << host.output();
    const std::string seen = bob.output();
    const size_t at = seen.find("bob: in the session as member ") + std::string("bob: in the session as member ").size();
    const std::string index = seen.substr(at, 1);
    ASSERT_TRUE(wait_for_text(cat, "cat: member " + index + " is Bob")) << cat.output();
    ASSERT_TRUE(wait_for_text(cat, "cat: entry of member " + index + " dropped")) << cat.output();
    ASSERT_TRUE(wait_for_text(cat, "cat: member " + index + " is no longer named", 20))
        << cat.output() << host.output();
    ASSERT_TRUE(wait_for_text(host, "host: member " + index + " is no longer named")) << host.output();
    ASSERT_TRUE(wait_for_text(cat, "cat: left the session")) << cat.output();
    ASSERT_TRUE(wait_for_text(host, "host: the guests left")) << host.output();
    for (EngineProcess* e : {&host, &bob, &cat}) {
        EXPECT_EQ(wait_exit(*e), 0) << read_file(e->err);
        EXPECT_HAS(e->output(), "clean shutdown");
    }
}

// A guest that leaves the moment it is in the session goes before the other guest, which takes
// nothing in while it joins until the host dropped the first, has taken in the names the host sent
// as the session started: that guest then never names it (it kept the departed member's name for
// the rest of the run when the departure came first). The test once read the other guest's names a
// fixed 240 frames after it was in, which a slow machine's leave could outlast: the leaving guest
// was still in the session then, and its name with it.
TEST_F(SessionNames, AGuestThatLeavesAtOnceLeavesNoNameOnTheOtherGuest) {
    // The host waits for Cat's answer to its welcome, and Cat for its welcome, far past the test.
    const std::string shared = "online.session_members = 3\nonline.join_timeout = 300\n";
    const std::string go = dir_ + "/go";
    EngineProcess host = start("host", "Amy", "stay", 0, 0, shared);
    EngineProcess bob = start("bob", "Bob", "hasty", 0, 0, shared);
    EngineProcess cat = start("cat", "Cat", "watch", 0, 0, shared, go);
    ASSERT_TRUE(wait_for_text(bob, "bob: left the session")) << bob.output() << cat.output() << host.output();
    const std::string seen = bob.output();
    const size_t at = seen.find("bob: in the session as member ") + std::string("bob: in the session as member ").size();
    const std::string index = seen.substr(at, 1);
    // The host dropped Bob 60 of its frames ago: its word of it to Cat has left its link.
    ASSERT_TRUE(wait_for_text(host, "host: member " + index + " unnamed for 60 frames")) << host.output();
    EXPECT_HAS(cat.output(), "cat: stops receiving while it joins");
    write_file(go, "go");
    ASSERT_TRUE(wait_for_text(cat, "cat: holds the names of members ")) << cat.output() << host.output();
    const std::string watched = cat.output().substr(cat.output().find("cat: holds the names of members "));
    const std::string line = watched.substr(0, watched.find('\n'));
    EXPECT_LACKS(line, "[" + index + "]");  // Bob's
    EXPECT_EQ(std::count(line.begin(), line.end(), '['), 2) << line;  // the host's and its own
    EXPECT_LACKS(cat.output(), "cat: member " + index + " is Bob");
    ASSERT_TRUE(wait_for_text(cat, "cat: left the session")) << cat.output();
    ASSERT_TRUE(wait_for_text(host, "host: the guests left")) << host.output();
    for (EngineProcess* e : {&host, &bob, &cat}) {
        EXPECT_EQ(wait_exit(*e), 0) << read_file(e->err);
        EXPECT_HAS(e->output(), "clean shutdown");
    }
}

}  // namespace
