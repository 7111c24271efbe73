// The game's struct kinds in the running engine: the data's scripts/struct_kinds.lua is walked at
// start-up, before the entry script, so the entry script finds its kinds in the current registry;
// a profile's own configuration takes the shipped one's place, and one that cannot be used is
// reported with its path. A struct item's content is such a value: the texts its document is
// given are read from its kind's fields, computed ones by calling their functions.
#include <sys/stat.h>

#include "host/testing/http_server.h"
#include "tests/app/engine_program.h"

namespace {

class StructKindsRun : public EngineProgram {
protected:
    std::string profile() const { return dir_ + "/profile"; }
    void configure(const std::string& chunk) {
        std::system(("mkdir -p '" + profile() + "/data/scripts'").c_str());
        write_file(profile() + "/data/scripts/struct_kinds.lua", chunk);
    }
};

// The entry script reads the shipped kinds: PitchReport's four fields, and MatchDay's nested
// PitchReport, one whole value (a three-byte header and PitchReport's data) wide.
constexpr const char* kReadShippedKinds = R"(
local registry = StructRegistry.current()
local pitch, day = registry:find_kind('PitchReport'), registry:find_kind('MatchDay')
print('kinds: ' .. registry.kinds.count .. ', pitch fields ' .. pitch.fields.count)
local hardness = pitch.fields:find('hardness')
print('hardness: ' .. tostring(hardness.kind == StructFieldKind.Number) .. ' ' .. hardness.min .. ' ' .. hardness.max)
local nested = day.fields:find('pitch')
print('nested: ' .. tostring(nested.kind == StructFieldKind.Struct) .. ' width ' .. nested.width ..
      ' of ' .. (3 + pitch.data_size))
engine.stop()
)";

TEST_F(StructKindsRun, TheShippedKindsAreDefinedBeforeTheEntryScriptRuns) {
    write_file(dir_ + "/read.lua", kReadShippedKinds);
    const EngineRun r = run({"--frames", "1", "--profile", profile(), dir_ + "/read.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "kinds: 2, pitch fields 4");
    EXPECT_HAS(r.out, "hardness: true 0 1");
    // 4 + 4 + 1 + 1 bytes of PitchReport data.
    EXPECT_HAS(r.out, "nested: true width 13 of 13");
    EXPECT_HAS(r.out, "2 struct kinds");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

TEST_F(StructKindsRun, AProfilesConfigurationTakesTheShippedOnesPlace) {
    configure("return {kinds = {{Only = {flag = {type = 'bool'}}}}}\n");
    write_file(dir_ + "/read.lua",
               "local r = StructRegistry.current()\n"
               "print('only ' .. tostring(r:find_kind('Only') ~= nil) .. ', pitch ' .. "
               "tostring(r:find_kind('PitchReport') ~= nil))\nengine.stop()\n");
    const EngineRun r = run({"--frames", "1", "--profile", profile(), dir_ + "/read.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "only true, pitch false");
}

// A configuration that cannot be used is reported with its path, and the engine runs on with the
// kinds defined before the failure (a kind whose field fails keeps its slot, with the fields before
// that one).
TEST_F(StructKindsRun, AConfigurationThatCannotBeUsedIsReportedWithItsPath) {
    const struct {
        const char* chunk;
        const char* report;
        int kinds;
    } cases[] = {
        {"return {kinds = {", "cannot be run", 0},
        {"error('no kinds today')", "cannot be run: ", 0},
        {"return 5", "returns number, not a table; no kinds are defined", 0},
        {"return {kinds = {{First = {a = {type = 'bool'}}}, {Second = {b = {type = 'integer', count = 'x'}}}}}",
         "; the kinds before it are defined", 2},
    };
    write_file(dir_ + "/count.lua", "print('kinds: ' .. StructRegistry.current().kinds.count)\nengine.stop()\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        configure(c.chunk);
        const EngineRun r = run({"--frames", "1", "--profile", profile(), dir_ + "/count.lua"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, "struct kinds: '" + profile() + "/data/scripts/struct_kinds.lua'");
        EXPECT_HAS(r.err, c.report);
        EXPECT_HAS(r.out, "kinds: " + std::to_string(c.kinds) + "\n");
    }
}

// A struct item submitted as a document: a fresh record's content is of the first kind, whose
// computed name and caption give the document's two texts; each function is given the content as
// a StructValue (and the element the texts are read from, 0, as 1 counted from 1). The object lasts
// for the call (the document is built from a working copy that is freed), and an error of a
// function fails the submit as a script error.
TEST_F(StructKindsRun, AStructItemsDocumentTextsComeFromItsKindsComputedFields) {
    // The functions run in the configuration's own environment: the second caption fails, handing
    // the value the first was given to the script in its error.
    configure(R"(local captions, kept = 0, nil
return {kinds = {{Item = {
  number = {type = 'integer', width = 2},
  name = function(value, index) return 'number=' .. value:get('number') end,
  caption = function(value, index)
    captions = captions + 1
    if captions > 1 then error({'no caption today', kept}) end
    kept = value
    return 'size' .. value:kind().data_size .. '/' .. value.kind_index .. '/' .. tostring(index)
  end,
}}}})");
    host::testing::LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    host::testing::HttpScriptedReply reply;
    reply.headers = {"Content-Type: application/json"};
    reply.body = "{}";
    server.queue_reply(reply);
    write_file(profile() + "/settings.cfg", "online.web_url = " + server.url("/api/") + "\n");
    write_file(dir_ + "/submit.lua", R"(
local request = StructItemDocStoreSubmit(StructItemDocStoreSettings(), 1)
print('started ' .. tostring(request:start({'post', 'items'}, StructItemRecord(), 0, engine.save_context)))
local failing = StructItemDocStoreSubmit(StructItemDocStoreSettings(), 1)
local _, failure = pcall(failing.start, failing, {'post', 'items'}, StructItemRecord(), 0, engine.save_context)
local kept = failure[2]
print('kept: ' .. rawget(getmetatable(kept), '__name') .. ', ' .. select(2, pcall(function() return kept:get('number') end)))
print('failing: ' .. failure[1])
function on_frame(frame, dt)
  if not request:update(dt) and request:state() < 2 then return end
  print('request state ' .. request:state())
  engine.stop()
end
)");
    const EngineRun r = run({"--frames", "600", "--profile", profile(), dir_ + "/submit.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "started true");
    EXPECT_HAS(r.out, "kept: StructValue, ");
    EXPECT_HAS(r.out, "StructValue has been destroyed");
    EXPECT_HAS(r.out, "failing: ");
    EXPECT_HAS(r.out, "no caption today");
    EXPECT_HAS(r.out, "request state 3");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << "the failed submit sends nothing";
    EXPECT_HAS(requests[0].path, "/api/items");
    std::string body;
    for (char c : requests[0].body)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\\') body += c;
    EXPECT_HAS(body, "\"label\":\"number=0\"");
    EXPECT_HAS(body, "\"caption\":\"size2/0/1\"");
}

// The configuration is a data file that is a script: it runs within a bound of its own. One that
// runs for ever, fills the script heap or raises is reported with its path, and what it made is
// collected at once: the boot goes on, the engine table is published and the entry script runs
// with the heap about as empty as without the configuration. (Each run is bounded by a timeout:
// an endless configuration held the boot for ever.)
TEST_F(StructKindsRun, AConfigurationThatRunsForEverFillsTheHeapOrRaisesIsStoppedReportedAndCollected) {
    const struct {
        const char* what;
        const char* chunk;
        const char* report;
    } rows[] = {
        {"endless", "while true do end", "ran past its bound of 20000000 instructions"},
        {"fills the heap", "local t, i = {}, 0 while true do i = i + 1 t[i] = string.rep('x', 4000) .. i end",
         "took more than its 64 MiB of memory"},
        {"raises", "local t = {} for i = 1, 400 do t[i] = string.rep('x', 100000) .. i end error('no kinds today')",
         "no kinds today"},
        // A collection every few instructions, each of which once started the count again.
        {"makes garbage fast", "local b = string.rep('x', 1048576) local i = 0 while true do i = i + 1 local s = b .. i end",
         "ran past its bound of 2 seconds"},
        // Tens of megabytes copied by each instruction, and no garbage: far fewer than 20,000,000
        // instructions in the seconds.
        {"copies large strings", "local b = string.rep('x', 10 * 1048576) while true do local s = b .. b .. 1 end",
         "ran past its bound of 2 seconds"},
        // One call the library once ran for 13 seconds, moving 2^31 slots.
        {"inserts far before the list", "for i = 1, 1e9 do table.insert({}, -2147483647, i) end",
         "bad argument #2 to 'insert' (position out of bounds)"},
        {"nests coroutines deep",
         "local function dive() local ok, e = coroutine.resume(coroutine.create(dive)) if not ok then error(e, 0) end end "
         "dive()",
         "coroutines nested past a bound of 200"},
        // A data chunk has the table and coroutine libraries: sort comparators nested 2000 deep in
        // each of 50 coroutines, past the room kept at the native stack's end (which ended the boot).
        {"nests sorts deep in coroutines",
         "local function level(k) local depth = 0 local function cmp(a, b) depth = depth + 1 "
         "if depth < 2000 then table.sort({1, 2}, cmp) elseif depth == 2000 and k < 50 then "
         "coroutine.wrap(level)(k + 1) end return a < b end table.sort({1, 2}, cmp) end level(1)",
         "stack overflow"},
    };
    write_file(dir_ + "/heap.lua",
               "print(string.format('kinds %d, heap %.0f MB', StructRegistry.current().kinds.count, "
               "collectgarbage('count') / 1024))\nengine.stop()\n");
    const std::string path = profile() + "/data/scripts/struct_kinds.lua";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        configure(row.chunk);
        bool timed_out = false;
        const EngineRun r = run_within({"--frames", "1", "--profile", profile(), dir_ + "/heap.lua"}, 30, &timed_out);
        EXPECT_FALSE(timed_out) << "the boot did not end";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string where = "struct kinds: '" + path + "' cannot be run: ";
        const size_t at = r.err.find(where);
        EXPECT_NE(at, std::string::npos) << r.err;
        if (at == std::string::npos) continue;
        EXPECT_EQ(at, r.err.rfind(where)) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_HAS(line, row.report);
        EXPECT_HAS(line, "; no kinds are defined");
        // The boot publishes every service and the entry script runs; the chunk's garbage is gone.
        const size_t heap = r.out.find("kinds 0, heap ");
        EXPECT_NE(heap, std::string::npos) << r.out;
        if (heap != std::string::npos) {
            EXPECT_LT(std::atoi(r.out.c_str() + heap + 14), 24) << r.out;
        }
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// The configuration is data: its chunk runs with the data library only, so a file written
// carelessly or to do harm reaches no file (the journal it would write over or remove is saved by
// every run), cannot keep running past its bound (its own pcall or coroutine catching the bound's
// error is raised at again), has no pattern function to backtrack in one call, no metatable to give
// its list a length of 2^53 and no finaliser to leave; and one that fills the heap, at the lowest
// budget or a budget about the bound's, is reported as the others. Each row is reported with the
// file's path, the boot goes on and the run ends cleanly; the journal counts every run. (Each run is
// bounded by a timeout: the rows that catch the bound or backtrack held the boot for ever.)
TEST_F(StructKindsRun, ADataChunkReachesNoFileCannotOutrunItsBoundAndLeavesOnlyData) {
    const std::string journal = profile() + "/saves/game/events/events.usf";
    const std::string backtrack = "string.rep('a', 40), string.rep('(.-)', 20) .. 'b'";
    const struct {
        const char* what;
        std::string chunk;
        const char* report;
        int memory_mb;  // 0: the default budget
    } rows[] = {
        {"io.open over the journal", "local f = io.open('" + journal + "', 'w') f:write('x') f:close() return {kinds = {}}",
         "attempt to index global 'io' (a nil value)", 0},
        {"os.remove of the journal", "os.remove('" + journal + "') return {kinds = {}}",
         "attempt to index global 'os' (a nil value)", 0},
        {"require", "require('anything')", "attempt to call global 'require' (a nil value)", 0},
        {"load", "load('return 1')", "attempt to call global 'load' (a nil value)", 0},
        {"loadstring", "loadstring('return 1')", "attempt to call global 'loadstring' (a nil value)", 0},
        {"dofile", "dofile('" + journal + "')", "attempt to call global 'dofile' (a nil value)", 0},
        {"debug", "debug.sethook()", "attempt to index global 'debug' (a nil value)", 0},
        {"pcall catching the bound", "while true do pcall(function() while true do end end) end",
         "ran past its bound of 20000000 instructions", 0},
        {"coroutine catching the bound",
         "while true do local co = coroutine.create(function() while true do end end) "
         "coroutine.resume(co) end",
         "ran past its bound of 20000000 instructions", 0},
        {"backtracking string.find", "string.find(" + backtrack + ")", "attempt to call field 'find' (a nil value)", 0},
        {"backtracking find as a string method", "local s = string.rep('a', 40) s:find(string.rep('(.-)', 20) .. 'b')",
         "attempt to call method 'find' (a nil value)", 0},
        {"a kinds list whose __len says 2^53",
         "return {kinds = setmetatable({}, {__len = function() return 2^53 end})}",
         "attempt to call global 'setmetatable' (a nil value)", 0},
        {"a finaliser left that loops",
         "local p = newproxy(true) getmetatable(p).__gc = function() while true do end end return {kinds = {}, p = p}",
         "attempt to call global 'newproxy' (a nil value)", 0},
        {"raising finalisers, then a failure",
         "for i = 1, 100 do local p = newproxy(true) getmetatable(p).__gc = function() error('gc') end end "
         "error('no kinds')",
         "attempt to call global 'newproxy' (a nil value)", 0},
        {"fills the heap at 16 MiB", "local t, i = {}, 0 while true do i = i + 1 t[i] = string.rep('x', 4000) .. i end",
         "filled the script heap's 16 MiB", 16},
        {"fills the heap at 66 MiB", "local t, i = {}, 0 while true do i = i + 1 t[i] = string.rep('x', 4000) .. i end",
         "filled the script heap's 66 MiB", 66},
        {"inserts within the list",
         "local t = {1, 2} table.insert(t, 1, 0) table.insert(t, 4, 3) table.insert(t, 5) "
         "local ok, e = pcall(function() table.insert(t, 7, 9) end) "
         "error(e .. ' / ' .. table.concat(t, ',') .. ' ' .. tostring(ok))",
         "bad argument #2 to 'insert' (position out of bounds) / 0,1,2,3,5 false", 0},
    };
    write_file(dir_ + "/count.lua",
               "print('kinds ' .. StructRegistry.current().kinds.count .. ', find ' .. string.find('data', 't') .. "
               "', ' .. ('data'):find('a'))\nengine.stop()\n");
    const std::string path = profile() + "/data/scripts/struct_kinds.lua";
    int runs = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        configure(row.chunk);
        write_file(profile() + "/settings.cfg",
                   row.memory_mb ? "script.memory_mb = " + std::to_string(row.memory_mb) + "\n" : std::string());
        bool timed_out = false;
        const EngineRun r = run_within({"--frames", "1", "--profile", profile(), dir_ + "/count.lua"}, 30, &timed_out);
        ++runs;
        EXPECT_FALSE(timed_out) << "the boot did not end";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string where = "struct kinds: '" + path + "' cannot be run: ";
        const size_t at = r.err.find(where);
        EXPECT_NE(at, std::string::npos) << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(at, r.err.rfind(where)) << r.err;
            const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            EXPECT_HAS(line, row.report);
            EXPECT_HAS(line, "; no kinds are defined");
        }
        // The entry script runs with the whole library (the strings' methods are theirs again).
        EXPECT_HAS(r.out, "kinds 0, find 3, 2");
        EXPECT_HAS(r.out, "journal saved: " + std::to_string(runs) + " runs");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

}  // namespace
