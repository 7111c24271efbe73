#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

using JobsScript = ScriptFixture;

TEST_F(JobsScript, TrailsStartWithARepositionRequestAndStatsAreReadOnly) {
    run("t = NodeTrail()");
    EXPECT_TRUE(truth("t.reposition_pending"));
    run("s = NodeTrailStats()");
    EXPECT_EQ(number("s.total_8"), 0.0);
    EXPECT_NE(run_error("s.total_3 = 1").find("total_3"), std::string::npos);
    EXPECT_NE(run_error("NodeTrail.reposition(s)").find("NodeTrail"), std::string::npos);
}

TEST_F(JobsScript, WearValuesHaveTheirDefaultsAndAllTheirMembers) {
    run("p = WearParams()");
    EXPECT_FLOAT_EQ(static_cast<float>(number("p.max_3")), 0.99999988f);
    EXPECT_FLOAT_EQ(static_cast<float>(number("p.gain_4")), 0.01f);
    EXPECT_EQ(number("p.gain_5"), 0.0);
    EXPECT_TRUE(truth("p.flag_0 == true and p.flag_1 == false"));
    run("p.rate_2 = 0.5 p.flag_3 = true p.min_5 = 0.25");
    EXPECT_EQ(number("p.rate_2"), 0.5);
    EXPECT_TRUE(truth("p.flag_3"));
    EXPECT_EQ(number("p.min_5"), 0.25);
    run("l = WearLevels() l.level_5 = 0.75");
    EXPECT_EQ(number("l.level_5"), 0.75);
    EXPECT_EQ(number("l.level_0"), 0.0);
}

}  // namespace
