// The script's memory in the running engine: a script that allocates without bound fails with "not
// enough memory" at the script heap's budget (script.memory_mb) and the engine stops cleanly;
// instances whose native memory the collector cannot see are collected in step with it when a
// script drops them in a loop; garbage made fast under the budget is collected before it reaches
// the limit; objects a script takes from the engine go back when it drops them.
#include <sys/stat.h>

#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, AScriptThatAllocatesWithoutBoundFailsAtItsBudget) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 64\n");
    const EngineRun r = run_one_frame(R"lua(
local hoard = {}
local ok, message = pcall(function()
  while true do hoard[#hoard + 1] = string.rep("x", 4096) .. #hoard end
end)
local count = #hoard
hoard = nil
collectgarbage()
print(("hoard: %s %s after %s strings"):format(tostring(ok), tostring(message), count > 10000 and "many" or count))
print("after: " .. #string.rep("y", 1000000))
)lua");
    EXPECT_HAS(r.out, "hoard: false not enough memory after many strings");
    EXPECT_HAS(r.out, "after: 1000000");
    EXPECT_HAS(r.out, "journal saved");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

TEST_F(EngineProgram, AScriptMemoryBudgetOutOfRangeIsReported) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 1\n");
    const EngineRun r = run_one_frame("print('ran')\n");
    EXPECT_HAS(r.err, "setting script.memory_mb = '1' is not a number from 16 to");
    EXPECT_HAS(r.out, "ran");
}

// Graphic stores (about 41 MB of native memory each, under 1 KB to the collector) and vector
// scenes (two stores) made and dropped in a loop: the process's peak address space stays a few
// instances high (kept all, it would grow by 2.4 GB).
TEST_F(EngineProgram, InstancesHeavyInNativeMemoryAreCollectedInStepWithIt) {
    const EngineRun r = run_one_frame(std::string(kPeakMbLua) + R"lua(
local before = peak_mb()
for i = 1, 30 do local store = GraphicStore() end
for i = 1, 15 do local scene = VectorScene() end
print(("native growth %s"):format(peak_mb() - before < 600 and "bounded" or ("of " .. (peak_mb() - before) .. " MB")))
)lua");
    EXPECT_HAS(r.out, "native growth bounded");
}

// Native memory a constructor takes, from whichever heap, counts against the script's budget until
// the instance is collected, and an allocation the budget refuses runs a full collection first:
// registries (a 32 MiB item pool each) and clip pose databases (2 MB each) made and dropped in a
// loop keep the peak a few instances high; match states made in a loop with only the last one
// reachable never run out; instances held past the budget are a script error (the engine goes on),
// and their memory is had again once they are dropped.
TEST_F(EngineProgram, NativeMemoryOfInstancesCountsAgainstTheScriptBudget) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 96\n");
    const EngineRun r = run_one_frame(std::string(kPeakMbLua) + R"lua(
local function growth(make)
  local before = peak_mb()
  for i = 1, 200 do local value = make() end
  local grown = peak_mb() - before
  return grown < 300 and "bounded" or ("of " .. math.floor(grown) .. " MB")
end
print("registries: growth " .. growth(NamedItemRegistry))
print("clip pose databases: growth " .. growth(ClipPoseDatabase))
local state
local made, message = pcall(function() for i = 1, 100 do state = MatchState() end end)
print("match states: " .. tostring(made) .. " " .. tostring(message))
local held = {}
local ok, refused = pcall(function() for i = 1, 8 do held[i] = NamedItemRegistry() end end)
print(("held registries: %s, %d made, %s"):format(tostring(ok), #held, tostring(refused):match("not enough memory for a %w+ %(%d+ KiB")))
held = nil
print("after dropping them: " .. tostring(pcall(NamedItemRegistry)))
)lua");
    EXPECT_HAS(r.out, "registries: growth bounded");
    EXPECT_HAS(r.out, "clip pose databases: growth bounded");
    EXPECT_HAS(r.out, "match states: true nil");
    EXPECT_HAS(r.out, "not enough memory for a NamedItemRegistry (32768 KiB");
    EXPECT_HAS(r.out, "held registries: false");
    EXPECT_HAS(r.out, "after dropping them: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Lines the scripts below start with: `cycles` counts the collector's finished cycles (a proxy whose
// finaliser counts and makes the next); `fill_live(kb)` holds small tables until the state counts
// about that many kilobytes; `make_garbage(n)` makes n strings of 64 KiB in a C function (string.rep)
// and drops them, with a finaliser now and then that makes garbage of its own while the collector
// runs it.
constexpr const char kGarbagePrelude[] = R"lua(
local cycles = 0
local function marker()
  local p = newproxy(true)
  getmetatable(p).__gc = function() cycles = cycles + 1 marker() end
end
marker()
live = {}
local function fill_live(kb)
  while collectgarbage("count") < kb do live[#live + 1] = {#live, #live + 1} end
  return #live
end
local function make_garbage(n)
  for i = 1, n do
    local s = string.rep("g", 65536) .. i
    if i % 50 == 0 then
      local p = newproxy(true)
      getmetatable(p).__gc = function() local t = {} for j = 1, 64 do t[j] = string.rep("f", 1024) .. j end end
    end
  end
end
)lua";

std::string with_budget_of_64_mb(const std::string& dir) {
    const std::string profile = dir + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 64\n");
    return profile;
}

// Live data about half the budget and garbage made fast (256 MB of it, four budgets): the machine's
// incremental collector alone lets the garbage reach the limit ("not enough memory"); a full
// collection scheduled in the last eighth of the budget keeps the script running, and the live
// data stays whole.
TEST_F(EngineProgram, AScriptMakingGarbageFastUnderItsBudgetRunsOn) {
    with_budget_of_64_mb(dir_);
    const EngineRun r = run_one_frame(std::string(kGarbagePrelude) + R"lua(
local held = fill_live(32 * 1024)
local ok, message = pcall(make_garbage, 4096)
local whole = #live == held
for i = 1, #live do whole = whole and live[i][2] == i end
print(("garbage: %s %s, live data %s"):format(tostring(ok), tostring(message), whole and "whole" or "damaged"))
)lua");
    EXPECT_HAS(r.out, "garbage: true nil, live data whole");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A script that really holds more than its budget still gets "not enough memory" at the limit, the
// collections scheduled on the way are a few (a collection that gives nothing back is not
// scheduled again on every allocation: the last eighth of the budget is 2,000 of these strings),
// and the engine shuts down cleanly with the state full.
TEST_F(EngineProgram, AScriptHoldingMoreThanItsBudgetFailsWithoutCollectingOnEveryAllocation) {
    with_budget_of_64_mb(dir_);
    const EngineRun r = run_one_frame(std::string(kGarbagePrelude) + R"lua(
hoard = {}
local before = cycles
local ok, message = pcall(function()
  while true do hoard[#hoard + 1] = string.rep("x", 4096) .. #hoard end
end)
local ran = cycles - before
print(("hoard: %s %s after %s strings, %s"):format(tostring(ok), tostring(message),
  #hoard > 10000 and "many" or #hoard, ran < 30 and "a few collections" or (ran .. " collections")))
print("still held: " .. (#hoard > 10000 and "many" or #hoard))
)lua");
    EXPECT_HAS(r.out, "hoard: false not enough memory after many strings, a few collections");
    EXPECT_HAS(r.out, "still held: many");
    EXPECT_HAS(r.out, "journal saved");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The script's own hook (a count and call hook here) is put back after each scheduled collection:
// it is the same hook with the same mask and count after the garbage, and it still runs.
TEST_F(EngineProgram, AScriptsOwnHookSurvivesTheScheduledCollections) {
    with_budget_of_64_mb(dir_);
    const EngineRun r = run_one_frame(std::string(kGarbagePrelude) + R"lua(
fill_live(32 * 1024)
local counted = 0
local function hook() counted = counted + 1 end
debug.sethook(hook, "c", 1000)
local ok, message = pcall(make_garbage, 4096)
local during = counted
local h, mask, count = debug.gethook()
local x = 0
for i = 1, 100000 do x = x + i end
local after = counted - during
debug.sethook()
print(("garbage: %s %s"):format(tostring(ok), tostring(message)))
print(("hook: %s %s %s, ran during %s, after %s"):format(tostring(h == hook), mask, count,
  during > 1000 and "yes" or during, after >= 100 and "yes" or after))
)lua");
    EXPECT_HAS(r.out, "garbage: true nil");
    EXPECT_HAS(r.out, "hook: true c 1000, ran during yes, after yes");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Coroutines that each resume a new one inside themselves take a frame of the native stack per
// resume: past 200 nested resumes the resume is a script error in the resuming coroutine, through
// coroutine.resume and through a function of coroutine.wrap alike, as a call past the stack's
// bound is; every level returns, the frames run on and the run ends cleanly. (Unbounded, the
// engine died of a native stack overflow at about 104,800 levels.)
TEST_F(EngineProgram, CoroutinesNestedPastTheBoundAreAScriptError) {
    write_file(dir_ + "/nest.lua", R"lua(
local depth, deepest = 0, 0
local function by_resume()
  depth = depth + 1
  deepest = math.max(deepest, depth)
  local ok, message = coroutine.resume(coroutine.create(by_resume))
  depth = depth - 1
  if not ok then error(message, 0) end
end
local function by_wrap()
  depth = depth + 1
  deepest = math.max(deepest, depth)
  coroutine.wrap(by_wrap)()
end
for _, case in ipairs({{'resume', by_resume}, {'wrap', by_wrap}}) do
  depth, deepest = 0, 0
  local ok, message = pcall(case[2])
  -- The message without the places each level's error put before it.
  print(('%s: %s, %d levels, %s'):format(case[1], tostring(ok), deepest, (tostring(message):gsub('^.*: ', ''))))
end
local co = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)
print('a shallow one: ' .. co() .. co() .. co())
function on_frame(frame) if frame == 3 then print('survived') end end
)lua");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/nest.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The entry script's level and 200 coroutines below it.
    EXPECT_HAS(r.out, "resume: false, 201 levels, coroutines nested past a bound of 200");
    EXPECT_HAS(r.out, "wrap: false, 201 levels, coroutines nested past a bound of 200");
    EXPECT_HAS(r.out, "a shallow one: 123");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Script callbacks nested through library functions take a frame of the native stack per level,
// in whichever coroutine they are made (each coroutine has a script stack of its own, and all
// share the one native stack): a call into the script past the room kept at the native stack's
// end is the script error "stack overflow", as a plain recursion past the script stack's bound is.
// The nesting unwinds, a shallow nesting works again and the frames run on. (Each row ended the
// engine with SIGSEGV.)
TEST_F(EngineProgram, NativeReentriesNestedPastTheNativeStacksRoomAreAScriptError) {
    write_file(dir_ + "/nest.lua", R"lua(
-- `reenter(inner)` enters the script once through a native call that calls `inner`;
-- `per_level` such entries nest in each of `levels` coroutines, each wrapped inside the last.
local function nested(reenter, per_level, levels)
  local function level(k)
    local depth = 0
    local function inner()
      depth = depth + 1
      if depth < per_level then reenter(inner)
      elseif depth == per_level and k < levels then coroutine.wrap(level)(k + 1) end
    end
    reenter(inner)
  end
  level(1)
end
local function by_gsub(f) string.gsub('a', 'a', function() f() end) end
local function by_sort(f) table.sort({1, 2}, function(a, b) f() return a < b end) end
local function by_tostring(f) print(setmetatable({}, {__tostring = function() f() return '' end})) end
local rows = {
  {'gsub replacements 1000 deep', by_gsub, 1000, 1},
  {'sort comparators 2000 deep in 50 coroutines', by_sort, 2000, 50},
  {'sort comparators 500 deep in 199 coroutines', by_sort, 500, 199},
  {'print tostrings 2000 deep in 50 coroutines', by_tostring, 2000, 50},
}
for _, row in ipairs(rows) do
  local ok, message = pcall(nested, row[2], row[3], row[4])
  -- The message without the places each coroutine's level put before it.
  print(('%s: %s, %s'):format(row[1], tostring(ok), (tostring(message):gsub('^.*: ', ''))))
end
print('shallow: ' .. tostring(pcall(nested, by_gsub, 20, 3)))
function on_frame(frame) if frame == 3 then print('survived') end end
)lua");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/nest.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* row : {"gsub replacements 1000 deep", "sort comparators 2000 deep in 50 coroutines",
                            "sort comparators 500 deep in 199 coroutines", "print tostrings 2000 deep in 50 coroutines"})
        EXPECT_HAS(r.out, std::string(row) + ": false, stack overflow\n");
    EXPECT_HAS(r.out, "shallow: true");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A native destructor that a finaliser runs takes nothing from the script heap, however full it
// is: the heap is filled to its last bytes with the objects' tables of kept and handed-out values
// large and almost full, the objects are dropped and collected. Each row's destructor once set a
// key those tables did not have (a graph's never handed-out nodes, a controller's empty slots),
// which grew the table: the graph's ended the engine with std::terminate, the controller's
// finaliser raised "not enough memory" out of the collection.
TEST_F(EngineProgram, DestructorsThatFinalisersRunTakeNothingFromAFullHeap) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 16\n");
    const struct {
        const char* what;
        const char* keep;  // many live values, so that the table the destructors touch is large
        const char* make;  // one object of those dropped
        int dropped;
    } rows[] = {
        {"setup graphs",
         "local g = SetupGraph() keep[0] = g for i = 1, 20000 do g:add_item(SetupItem()) end "
         "for i = 1, 20000 do keep[i] = g:item_at(i - 1) end",
         "local g = SetupGraph() for k = 1, 200 do g:add_item(SetupItem()) end return g", 100},
        {"slot pair controllers",
         "local target = SetupItem() for i = 1, 30000 do local c = SlotPairController() c.aux_a = target keep[i] = c end",
         "return SlotPairController()", 2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        write_file(dir_ + "/full.lua", std::string("local keep = {}\n") + row.keep + "\nlocal function make() " + row.make +
                                           " end\nlocal dropped = {}\nfor i = 1, " + std::to_string(row.dropped) +
                                           R"lua( do dropped[i] = make() end
collectgarbage()
-- The heap filled: a growing list first, then a chain of the smallest tables.
local hoard, chain = {}, nil
local function fill_list() while true do hoard[#hoard + 1] = {} end end
local function fill_chain() while true do chain = {chain} end end
pcall(fill_list)
pcall(fill_chain)
for i = 1, #dropped do dropped[i] = false end
local collected, message = pcall(collectgarbage)
hoard, chain = nil, nil
collectgarbage()
print(('collected: %s %s'):format(tostring(collected), tostring(message)))
function on_frame(frame) if frame == 3 then print('survived') end end
)lua");
        const EngineRun r = run({"--frames", "3", "--profile", profile, dir_ + "/full.lua"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, "collected: true 0");
        EXPECT_HAS(r.out, "survived");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// A count hook alone, whose count is larger than the instructions between two scheduled
// collections: the count goes on across each collection's hook rather than starting again, so the
// hook is reached (about 40,000 instructions of garbage making, a collection every few thousand).
TEST_F(EngineProgram, AScriptsCountHookKeepsItsCountAcrossTheScheduledCollections) {
    with_budget_of_64_mb(dir_);
    const EngineRun r = run_one_frame(std::string(kGarbagePrelude) + R"lua(
fill_live(32 * 1024)
local counted = 0
debug.sethook(function() counted = counted + 1 end, "", 20000)
local before = cycles
local ok, message = pcall(make_garbage, 4096)
debug.sethook()
print(("garbage: %s %s, %s, count hook %s"):format(tostring(ok), tostring(message),
  cycles - before > 3 and "collected" or "not collected", counted > 0 and "reached" or "never reached"))
)lua");
    EXPECT_HAS(r.out, "garbage: true nil, collected, count hook reached");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The native memory a constructor takes through the global operator new (a browse request's 128 KiB
// reply buffer is a std::vector) counts against the script's budget as the engine heap's does:
// thousands made and dropped in a loop under the smallest budget are collected in step with it
// (kept all, they would grow the process by a gigabyte) and never refused while one is reachable;
// holding a few hundred is a script error naming the class, and the engine goes on.
TEST_F(EngineProgram, NativeMemoryAConstructorTakesThroughOperatorNewCountsAgainstTheBudget) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 16\n");
    const EngineRun r = run_one_frame(std::string(kPeakMbLua) + R"lua(
local before = peak_mb()
local request
local made, message = pcall(function() for i = 1, 8000 do request = SharedMatchBrowseRequest() end end)
local grown = peak_mb() - before
print(("dropped requests: %s %s, growth %s"):format(tostring(made), tostring(message),
      grown < 400 and "bounded" or ("of " .. math.floor(grown) .. " MB")))
request = nil
local held = {}
local ok, refused = pcall(function() for i = 1, 400 do held[i] = SharedMatchBrowseRequest() end end)
print(("held requests: %s, %s made, %s"):format(tostring(ok), #held > 50 and #held < 400 and "some" or #held,
      tostring(refused):match("not enough memory for a %w+ %(%d+ KiB of native memory")))
held = nil
print("after dropping them: " .. tostring(pcall(SharedMatchBrowseRequest)))
)lua");
    EXPECT_HAS(r.out, "dropped requests: true nil, growth bounded");
    EXPECT_HAS(r.out, "held requests: false, some made, not enough memory for a SharedMatchBrowseRequest (");
    EXPECT_HAS(r.out, "after dropping them: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A render target and a texture proxy a script made and dropped go back to the engine with their
// names; nothing is left over at exit.
TEST_F(EngineProgram, EngineObjectsAScriptDropsGoBack) {
    const EngineRun r = run_one_frame(R"lua(
for i = 1, 3 do
  local target = engine.framework:create_render_target("dropped_target_" .. i, 16, 16)
  assert(target, "no render target")
end
collectgarbage() collectgarbage()
print("dropped")
)lua");
    EXPECT_HAS(r.out, "dropped");
    EXPECT_SHUTDOWN(r, kNamesReleased);
}

}  // namespace
