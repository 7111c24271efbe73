// The script's memory in the running engine: a script that allocates without bound fails with "not
// enough memory" at the script heap's budget (script.memory_mb) and the engine stops cleanly;
// instances whose native memory the collector cannot see are collected in step with it when a
// script drops them in a loop; objects a script takes from the engine go back when it drops them.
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
    const EngineRun r = run_one_frame(R"lua(
local function peak_mb()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmPeak:%s*(%d+)")
    if kb then return tonumber(kb) / 1024 end
  end
end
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
    const EngineRun r = run_one_frame(R"lua(
local function peak_mb()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmPeak:%s*(%d+)")
    if kb then return tonumber(kb) / 1024 end
  end
end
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

// The native memory a constructor takes through the global operator new (a browse request's 128 KiB
// reply buffer is a std::vector) counts against the script's budget as the engine heap's does:
// thousands made and dropped in a loop under the smallest budget are collected in step with it
// (kept all, they would grow the process by a gigabyte) and never refused while one is reachable;
// holding a few hundred is a script error naming the class, and the engine goes on.
TEST_F(EngineProgram, NativeMemoryAConstructorTakesThroughOperatorNewCountsAgainstTheBudget) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 16\n");
    const EngineRun r = run_one_frame(R"lua(
local function peak_mb()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmPeak:%s*(%d+)")
    if kb then return tonumber(kb) / 1024 end
  end
end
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
