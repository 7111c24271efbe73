// A class table's metamethods as its instances have them: what a script writes into a class table
// (rawset, a plain assignment, another class's finaliser), or into what the debug library gives
// for an instance's metatable, never reaches the instances, so their finalisers still run and give
// back the native memory they hold; the debug library cannot give an instance another metatable.
#include <sys/stat.h>

#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, ScriptWritesToAClassTablesMetamethodsDoNotReachItsInstances) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 256\n");
    const EngineRun r = run_one_frame(std::string(kPeakMbLua) + R"lua(
local writes = {
  {'rawset', function() rawset(NamedItemRegistry, '__gc', nil) end},
  {'an assignment', function() NamedItemRegistry.__gc = nil end},
  {"another class's finaliser", function() NamedItemRegistry.__gc = ScriptInt32Array.__gc end},
  {'an assignment of __index', function() NamedItemRegistry.__index = function() return 'replaced' end end},
  {'a write through debug.getmetatable', function() debug.getmetatable(NamedItemRegistry()).__gc = nil end},
  {"another class's finaliser through debug.getmetatable",
   function() rawset(debug.getmetatable(NamedItemRegistry()), '__gc', ScriptInt32Array.__gc) end},
}
for _, write in ipairs(writes) do
  write[2]()
  -- Forty registries of 32 MiB each, made and dropped: the process grows by 1.3 GB unless each
  -- one's finaliser gives its pool back.
  local before = peak_mb()
  local ok, message = pcall(function() for i = 1, 40 do local registry = NamedItemRegistry() end end)
  local grown = peak_mb() - before
  print(("after %s: %s %s, growth %s"):format(write[1], tostring(ok), tostring(message),
        grown < 600 and "bounded" or ("of " .. math.floor(grown) .. " MB")))
end
local registry = NamedItemRegistry()
print('the class: ' .. tostring(getmetatable(registry) == NamedItemRegistry))
print('the debug library sees the class: ' .. tostring(debug.getmetatable(registry) == NamedItemRegistry))
print('debug.setmetatable: ' .. select(2, pcall(debug.setmetatable, registry, {})))
print('a member: ' .. type(registry.count))
)lua");
    for (const char* write : {"rawset", "an assignment", "another class's finaliser", "an assignment of __index",
                              "a write through debug.getmetatable", "another class's finaliser through debug.getmetatable"})
        EXPECT_HAS(r.out, std::string("after ") + write + ": true nil, growth bounded");
    EXPECT_HAS(r.out, "the class: true");
    EXPECT_HAS(r.out, "the debug library sees the class: true");
    EXPECT_HAS(r.out, "debug.setmetatable: bad argument #1 to 'setmetatable' (the metatable of a NamedItemRegistry cannot be changed)");
    EXPECT_LACKS(r.out, "a member: string");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
