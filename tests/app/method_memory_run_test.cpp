// Native memory a bound method grows its object by counts against the script's budget as a
// constructor's does: objects grown and dropped in a loop are collected in step with what they
// hold, objects grown and held past the budget are a script error naming the call (and the room
// is had again once they are dropped), and a size no budget could hold is refused before any of
// it is taken.
#include <sys/stat.h>

#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, NativeMemoryAMethodGrowsCountsAgainstTheScriptBudget) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 64\n");
    const EngineRun r = run_one_frame(std::string(kPeakMbLua) + R"lua(
-- Each make() gives an object a method has grown by 16 MiB or more after its construction.
local rows = {
  {'OwnedBytes', 'resize', function() local b = OwnedBytes() b:resize(24 * 1024 * 1024) return b end},
  {'NameSet', 'resize', function() local s = NameSet(16) s:resize(0x100000) return s end},
}
for _, row in ipairs(rows) do
  local name, call, make = row[1], row[2], row[3]
  local before = peak_mb()
  -- Kept all, sixty of them would grow the process by 1.4 GB; the address checker's quarantine
  -- holds a few hundred megabytes of freed blocks on its own.
  for i = 1, 60 do local dropped = make() end
  local grown = peak_mb() - before
  print(("%s dropped: growth %s"):format(name, grown < 600 and "bounded" or ("of " .. math.floor(grown) .. " MB")))
  local held = {}
  local ok, message = pcall(function() for i = 1, 40 do held[i] = make() end end)
  -- The budget is full until the held objects go: what is printed is made after that.
  local made = #held
  held = nil
  collectgarbage()
  print(("%s held: %s, %s made, %s"):format(name, tostring(ok), made > 0 and made < 40 and "some" or made,
        tostring(message):match("not enough memory in '" .. call .. "' %(%d+ KiB of native memory past the script memory budget%)")))
  print(name .. " after dropping them: " .. tostring(pcall(make)))
end
)lua");
    for (const char* name : {"OwnedBytes", "NameSet"}) {
        SCOPED_TRACE(name);
        const std::string n = name;
        EXPECT_HAS(r.out, n + " dropped: growth bounded");
        EXPECT_HAS(r.out, n + " held: false, some made, not enough memory in 'resize' (");
        EXPECT_HAS(r.out, n + " after dropping them: true");
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Sizes past the budget are the argument's error, before a byte is taken: a byte block's resize and
// a grid's column count (a 2^31 - 1 column grid would take gigabytes in one call).
TEST_F(EngineProgram, ASizeNoBudgetCouldHoldIsRefusedBeforeItIsTaken) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 64\n");
    const EngineRun r = run_one_frame(std::string(kPeakMbLua) + R"lua(
local before = peak_mb()
local bytes = OwnedBytes()
print('resize: ' .. select(2, pcall(bytes.resize, bytes, 0x7FFFFFFF)))
print('length after: ' .. bytes:length())
local grid = UiLabelGrid(engine.ui_environment)
print('set_grid: ' .. select(2, pcall(grid.set_grid, grid, 0x7FFFFFFF, 4)))
print('set_grid within the budget: ' .. tostring(pcall(grid.set_grid, grid, 12, 4)))
print(('growth %s'):format(peak_mb() - before < 200 and 'bounded' or 'of ' .. math.floor(peak_mb() - before) .. ' MB'))
)lua");
    EXPECT_HAS(r.out, "resize: bad argument #1 to 'resize' (a size of 2047 MiB of native memory, past the script memory "
                      "budget)");
    EXPECT_HAS(r.out, "length after: 0");
    EXPECT_HAS(r.out, "set_grid: bad argument #1 to 'set_grid' (a size of ");
    EXPECT_HAS(r.out, "set_grid within the budget: true");
    EXPECT_HAS(r.out, "growth bounded");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
