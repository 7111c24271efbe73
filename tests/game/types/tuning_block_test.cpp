// TuningBlock: the tuning defaults a new block starts with.
#include "game/types/tuning_block.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class TuningBlockScript : public ScriptFixture {};

TEST_F(TuningBlockScript, StartsAtTheTuningDefaults) {
    run("t = TuningBlock()");
    EXPECT_EQ(number("t.tuning_2 + t.tuning_8"), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(number("t.tuning_12")), 0.13333334f);
    EXPECT_EQ(number("t:instance_size()"), 48);
}

}  // namespace
