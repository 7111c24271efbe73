// The session's name table as one engine's script sees it before any meeting: texts it cannot
// name are script errors that leave the table as it was, its ids stay in the share a member
// names from, and the lookups that find nothing give nil.
#include <sys/stat.h>

#include "tests/app/engine_program.h"

namespace {

// The empty text is the table's free-slot key and a text holding a zero byte would be named by
// what comes before it: the first ended the engine past pcall, the second named "abc". Each is a
// script error naming the argument; the table still takes a good name afterwards.
TEST_F(EngineProgram, TextsANameCannotHoldAreScriptErrors) {
    const EngineRun r = run_one_frame(R"(
local names = engine.online.session:hub():names()
for _, text in ipairs({"", "\0", "\0abc", "abc\0def", "abc\0"}) do
    local ok, err = pcall(names.add, names, text)
    print(string.format("%q: %s %s", text, tostring(ok), tostring(err)))
end
print("count " .. names:count())
print("abc " .. tostring(names:id_of("abc")))
print("zero-holding lookup " .. tostring(names:id_of("abc\0def")))
print("empty lookup " .. tostring(names:id_of("")))
print("good " .. tostring(names:add("abc")) .. " " .. names:count())
)");
    EXPECT_HAS(r.out, "\"\": false NetStringTable: add expects a non-empty text as argument 1");
    EXPECT_HAS(r.out, "\"\\0\": false NetStringTable: the text of argument 1 holds a zero byte at byte 1 of 1");
    EXPECT_HAS(r.out, "\"\\0abc\": false NetStringTable: the text of argument 1 holds a zero byte at byte 1 of 4");
    EXPECT_HAS(r.out, "\"abc\\0def\": false NetStringTable: the text of argument 1 holds a zero byte at byte 4 of 7");
    EXPECT_HAS(r.out, "\"abc\\0\": false NetStringTable: the text of argument 1 holds a zero byte at byte 4 of 4");
    EXPECT_HAS(r.out, "count 0\n");
    EXPECT_HAS(r.out, "abc nil\n");
    EXPECT_HAS(r.out, "zero-holding lookup nil\n");
    EXPECT_HAS(r.out, "empty lookup nil\n");
    EXPECT_HAS(r.out, "good 0 1\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The lookups' arguments: a missing text was reported as argument #2 (the table's own place
// counted) where the other errors say argument 1, and an id with a fraction named id 0. A missing
// text is argument 1's error; an id that is no whole number names nothing.
TEST_F(EngineProgram, NameTableArgumentsAreCheckedByTheirOwnPosition) {
    const EngineRun r = run_one_frame(R"(
local names = engine.online.session:hub():names()
print("first " .. names:add("first"))
for _, call in ipairs({{"add", nil}, {"id_of", nil}, {"add", {}}, {"name", "first"}}) do
    local ok, err = pcall(names[call[1]], names, call[2])
    print(call[1] .. ": " .. tostring(ok) .. " " .. tostring(err))
end
print("name 0.5 " .. tostring(names:name(0.5)))
print("name 0 " .. tostring(names:name(0)))
print("name 0.0 " .. tostring(names:name(0.0)))
print("name 1e300 " .. tostring(names:name(1e300)))
)");
    EXPECT_HAS(r.out, "first 0\n");
    EXPECT_HAS(r.out, "add: false NetStringTable: add expects a text as argument 1, got nil\n");
    EXPECT_HAS(r.out, "id_of: false NetStringTable: id_of expects a text as argument 1, got nil\n");
    EXPECT_HAS(r.out, "add: false NetStringTable: add expects a text as argument 1, got table\n");
    EXPECT_HAS(r.out, "name: false NetStringTable: name expects an id as argument 1, got string\n");
    EXPECT_HAS(r.out, "name 0.5 nil\n");
    EXPECT_HAS(r.out, "name 0 first\n");
    EXPECT_HAS(r.out, "name 0.0 first\n");
    EXPECT_HAS(r.out, "name 1e300 nil\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Before any meeting the table names from the host's share (ids 0 to 1023), so names added early
// never hold the ids the guests name from: the 1025th name is refused with nil, which a lookup of
// an unknown text and an empty member place give too (each one value, not none).
TEST_F(EngineProgram, NamesBeforeAMeetingStayInTheFirstMembersShare) {
    const EngineRun r = run_one_frame(R"(
local hub = engine.online.session:hub()
local names = hub:names()
local highest = -1
for k = 1, 1024 do
    local id = names:add("early " .. k)
    if id and id > highest then highest = id end
end
print("highest " .. highest .. " of " .. names:count())
local function shown(...) return select("#", ...) .. " " .. tostring((...)) end
print("past the share " .. shown(names:add("one more")))
print("unknown " .. shown(names:id_of("never named")))
print("free id " .. shown(names:name(4000)))
print("empty place " .. shown(hub:member_name(5)))
print("count " .. names:count())
)");
    EXPECT_HAS(r.out, "highest 1023 of 1024\n");
    EXPECT_HAS(r.out, "past the share 1 nil\n");
    EXPECT_HAS(r.out, "unknown 1 nil\n");
    EXPECT_HAS(r.out, "free id 1 nil\n");
    EXPECT_HAS(r.out, "empty place 1 nil\n");
    EXPECT_HAS(r.out, "count 1024\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A player name longer than the 127 bytes a member's name travels in was cut silently, inside a
// UTF-8 sequence when one straddled the bound; it is cut at a character and reported. One that
// fits is left alone. An empty name, or one the settings reader cut at a zero byte (to the empty
// name, or to what came before), was taken without a word: it is reported, and the default used.
TEST_F(EngineProgram, APlayerNameAMemberCannotCarryIsReported) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    const struct {
        std::string name;
        const char* reported;  // null: nothing
    } cases[] = {
        {std::string(126, 'a') + "\xc3\xa9", "setting online.player_name is 128 bytes, longer than the 127 a member's "
                                              "name holds; cut to 126 at a character"},
        {std::string(200, 'b'), "setting online.player_name is 200 bytes, longer than the 127 a member's name holds; "
                                "cut to 127 at a character"},
        {std::string(125, 'c') + "\xc3\xa9", nullptr},
        {"", "setting online.player_name is empty; using 'Player'"},
        {std::string("Am\0y", 4), "/settings.cfg:1: the value of online.player_name holds a zero byte at byte 3 of 4; "
                                   "ignored"},
        {std::string("\0", 1), "/settings.cfg:1: the value of online.player_name holds a zero byte at byte 1 of 1; "
                               "ignored"},
    };
    write_file(dir_ + "/case.lua", "engine.stop()\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        write_file(profile + "/settings.cfg", "online.player_name = " + c.name + "\n");
        const EngineRun r = run({"--frames", "1", "--profile", profile, dir_ + "/case.lua"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        if (c.reported) {
            EXPECT_HAS(r.err, c.reported);
        } else {
            EXPECT_LACKS(r.err, "online.player_name");
        }
    }
}

}  // namespace
