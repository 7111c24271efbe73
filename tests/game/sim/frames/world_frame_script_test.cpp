#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

using WorldFrameScript = ScriptFixture;

TEST_F(WorldFrameScript, ObjectsFromATargetAndANameWithEmptySlots) {
    run("w = WorldFrameWriter(MoveChoice(), 'recorder') r = WorldFrameReader(MoveChoice(), 'player')");
    run("WorldFrameWriter.check(w)");
    EXPECT_FALSE(truth("w:slots_ready()"));
    EXPECT_FALSE(truth("r:slots_ready()"));
    EXPECT_NE(run_error("WorldFrameWriter.check(r)").find("WorldFrameWriter"), std::string::npos);
    EXPECT_FALSE(run_error("WorldFrameWriter(5, 'x')").empty());
}

}  // namespace
