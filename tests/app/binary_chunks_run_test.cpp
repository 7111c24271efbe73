// The engine's own loaders take text only, as the ones scripts reach do (their rows are in
// hostile_calls_run_test.cpp): an entry script that is a binary chunk is refused before it runs.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, AnEntryScriptThatIsABinaryChunkIsRefused) {
    write_file(dir_ + "/dump.lua",
               "local f = assert(io.open(..., 'wb')) f:write(string.dump(function() print('the chunk ran') end)) f:close()\n");
    const std::string chunk = dir_ + "/chunk.lua";
    const EngineRun dumped = run({"--frames", "0", "--profile", dir_ + "/profile", dir_ + "/dump.lua", chunk});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    ASSERT_EQ(read_file(chunk).rfind("\x1bLJ", 0), 0u) << "string.dump still makes binary chunks";

    const EngineRun r = run({"--frames", "0", "--profile", dir_ + "/profile", chunk});
    EXPECT_NE(r.status, 0);
    EXPECT_HAS(r.err, "cannot load a binary chunk: scripts load text only");
    EXPECT_EQ(r.out.find("the chunk ran"), std::string::npos) << r.out;
}

}  // namespace
