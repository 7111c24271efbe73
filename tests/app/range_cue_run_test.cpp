// Range cues in the running engine: a script's first cue of a run takes the default entry name
// the engine interned at start, so the run's shutdown finds every name released.
#include "tests/app/engine_program.h"

namespace {

class RangeCueRun : public EngineProgram {};

TEST_F(RangeCueRun, TheFirstCueOfARunLeavesNoNameBehind) {
    const EngineRun r = run_one_frame(R"(
local table = ComponentTable.create(16, 64, 1)
local cue = table:insert(0, RangeCue)
print('entry ' .. cue.entry_name .. ', armed ' .. tostring(cue.armed))
)");
    EXPECT_HAS(r.out, "entry range_cue, armed false\n");
    EXPECT_SHUTDOWN(r, kNamesReleased | kCleanShutdown | kNoErrors);
}

}  // namespace
