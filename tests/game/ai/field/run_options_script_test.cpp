// Scripts plan runs through the planning library and query the option list.
#include <gtest/gtest.h>

#include "game/ai/field/run_options.h"
#include "tests/support/script_fixture.h"

namespace {

class RunOptionsScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        run(R"(
            profile = RunnerProfile()
            profile.band_near = Float2ValueA(0, 10)
            profile.band_mid = Float2ValueA(0, 10)
            profile.band_far = Float2ValueA(0, 10)
            profile.band_limits = Float4ValueA(0, 10, 20, 0)
            geometry = Component224()
            geometry.span = 40
            geometry.band_cap = 100
            summary = PairSummary()
            origin = Float2ValueA(0, 0)
        )");
    }
};

TEST_F(RunOptionsScript, PlanRunsFillsAndSortsTheList) {
    run(R"(
        list = RunOptionList()
        empty = list:first() == nil and list:find_by_end(1) == nil and list:find_by_code(2) == nil
        RunPlanning.plan_runs(profile, geometry, summary, 1, Float2ValueA(0, 10), origin, origin, origin, 0, list)
        best = RunPlanning.best_run(profile, geometry, summary, 1, Float2ValueA(0, 10), 0)
    )");
    EXPECT_TRUE(truth("empty"));
    EXPECT_EQ(number("list.count"), 8);
    EXPECT_EQ(number("list:instance_size()"), 304);
    // No lead times and base 0: every option arrives at or after the base; the highest priority
    // (leg 0, first run) comes first, the quicker end before the other.
    EXPECT_EQ(text("list:first().result"), text("RunResult.after_base"));
    EXPECT_EQ(text("list:first().code"), text("RunCode.leg0_end1"));
    EXPECT_EQ(text("list:first().end_side"), text("SideRef.first"));
    EXPECT_EQ(number("list:first().distance"), 10);
    EXPECT_EQ(text("best.code"), text("list:first().code"));
    EXPECT_EQ(text("list:find_by_end(2).code"), text("RunCode.leg1_end2"));
    EXPECT_EQ(text("list:first_second_run().run"), text("RunNumber.second"));
    EXPECT_EQ(number("RunPlanning.run_speed(profile, geometry, 15, RunLeg.leg0, RunNumber.first, 0)"), 10);
    EXPECT_NE(run_error("RunPlanning.best_run(geometry, geometry, summary, 1, origin, 0)"), "");
}

}  // namespace
