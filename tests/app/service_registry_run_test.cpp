// The engine's service registry in the running program: made first, handed to the entry script
// as `engine.services`, listed in the boot report in one line, and stopped last.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, TheRegistryIsTheFirstServiceAndScriptsReachIt) {
    write_file(dir_ + "/registry.lua",
               "local r = engine.services\n"
               "assert(getmetatable(r) ~= nil, 'engine.services is not a bound object')\n"
               "print('registry count ' .. r.count)\n"
               "print('registry has nothing ' .. tostring(r:has('no such service')))\n");
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/registry.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "registry has nothing false");
    EXPECT_HAS(r.out, "registry count ");
    const size_t registry = r.out.find("engine:   service registry running");
    const size_t framework = r.out.find("engine:   framework        running");
    ASSERT_NE(registry, std::string::npos) << r.out;
    EXPECT_LT(registry, framework);
    // Stopped after every other service.
    const size_t registry_stop = r.out.find("engine:   service registry stopping");
    ASSERT_NE(registry_stop, std::string::npos) << r.out;
    EXPECT_LT(r.out.find("engine:   framework        stopping"), registry_stop);
    EXPECT_LACKS(r.err, "still registered at the stop");
}

}  // namespace
