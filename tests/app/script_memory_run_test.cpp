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
