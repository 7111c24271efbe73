// The position sampler as scripts drive it: samples in, a pair's row rebuilt and read back.
#include <gtest/gtest.h>

#include "game/types/slots/position_sampler.h"
#include "tests/support/script_fixture.h"

// Drives the position sampler from Lua: 63 code locations 100 apart on x, a start time, a boundary
// and a sample list go in, and update_row rebuilds the row for pair 1, 2. The row is then read
// back through row_table. Samples added later must be newer, and restart clears the row for the
// next round.
class PositionSamplerScript : public ScriptFixture {};

TEST_F(PositionSamplerScript, AdjustsAPairRowFromSamples) {
    run(R"(
        stats = PairStats()
        sampler = PositionSampler()
        for c = 0, 62 do sampler:set_location(c, Float2ValueA(c * 100, 0)) end
        sampler:start(nil, 0)
        bound = SampleBoundary()
        bound.scale = 1
        bound.span = 100
        bound.position = 0
        bound:set_outline{-10, -10, 10, -10, 10, 10, -10, 10}
        list = SampleList()
        list:add(4001, 0, 0, 0, 1000)
        outside = sampler:add_samples(list, bound)
        sampler:update_row(bound, stats, 1, 2, SampleWeightSet.Standard, {1.0, 2.0})
        t = sampler:row_table()
    )");
    EXPECT_TRUE(truth("outside"));
    // The sample at x 4001 lies 1 from code 40 at 4000 and 99 from code 41 at 4100, so just code
    // 40 gains.
    EXPECT_NEAR(number("t[PositionCode.Code40]"), kPlaceWeight[0] * kSampleWeights[0][0], 1e-6);
    EXPECT_EQ(number("t[PositionCode.Code41]"), 0);
    EXPECT_EQ(number("sampler:location(PositionCode.Code3).x"), 300);
    EXPECT_TRUE(truth("sampler:location(63) == nil"));
    run("sampler:set_location(PositionCode.Code64, Float2ValueA(1, 1))");  // outside 0-62: nothing
    run("l2 = SampleList() l2:add(0, 0, 0, 0, 2000) inside = sampler:add_samples(l2, bound)");
    EXPECT_FALSE(truth("inside"));
    run("sampler:restart()");
    EXPECT_EQ(number("sampler:row_table()[PositionCode.Code40]"), 0);
    // The gain went to the sampler's own row, and the pair's stored row still reads 0.
    EXPECT_TRUE(truth("stats:pair_row(1, 2):at(40) == 0"));
    run_error("sampler:update_row(bound, stats, 1, 2, 7, {})");
}
