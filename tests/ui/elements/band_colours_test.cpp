// Band colours from scripts: the four-entry array class and the namespace over the statics.
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"
#include "ui/elements/band_colours.h"

namespace {

class BandColoursTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Both tests pass colours inline, so V wraps the construct-then-set steps in one
        // expression.
        run("function V(a, b, c, d) local v = Vec4() v:set(a, b, c, d) return v end");
    }
};

TEST_F(BandColoursTest, ArrayOfFourEntries) {
    run("a = Vec4Array4()");
    EXPECT_EQ(number("a.count"), 4);
    EXPECT_EQ(number("#a.items"), 4);
    EXPECT_TRUE(truth("a.items[5] == nil"));
    // 0.5 and 0.25 are exact in binary, so the sum of the first two lanes can be compared with
    // 0.75 without a tolerance.
    run("a:set(2, V(0.5, 0.25, 0.125, 1)) x, y = a:get(2):unpack()");
    EXPECT_EQ(number("x + y"), 0.75);
    EXPECT_EQ(number("select(1, a:at(1):unpack())"), 0);  // new entries hold the default colour
    run("keys = {} for i, v in a:iterate() do keys[#keys + 1] = i end");
    EXPECT_EQ(text("table.concat(keys, ',')"), "1,2,3,4");
    // Indices 0 and 5 sit just either side of the valid 1 to 4; these methods raise an error
    // there, whereas items[5] reads as nil.
    for (const char* bad : {"a:get(0)", "a:at(5)", "a:set(5, V(0, 0, 0, 0))"}) {
        EXPECT_NE(run_error(bad).find("outside"), std::string::npos) << bad;
    }
}

TEST_F(BandColoursTest, AssignedValuesReachEngineReaders) {
    // The statics outlive the test, so both are saved here and put back at the end; EXPECT checks
    // don't return early, so a failed one still reaches the restore.
    const Vec4Array4 saved = g_band_colours;
    const Vec4 saved_colour = g_band_colour;
    run("b = BandColours() a = b.band_colours a:set(4, V(0.1, 0.2, 0.3, 0.4))");
    EXPECT_NE(g_band_colours.entries[3].lanes[0], 0.1f);  // reading gave a copy
    run("b.band_colours = a b.band_colour = V(0.9, 0.8, 0.7, 0.6)");
    EXPECT_EQ(g_band_colours.entries[3].lanes[2], 0.3f);
    // The whole array is written back, so script entry 1, untouched in the copy, must keep its old
    // value.
    EXPECT_EQ(g_band_colours.entries[0].lanes[0], saved.entries[0].lanes[0]);
    EXPECT_EQ(g_band_colour.lanes[1], 0.8f);
    EXPECT_NE(run_error("b.band_colours = V(0, 0, 0, 0)").find("Vec4Array4"), std::string::npos);
    g_band_colours = saved;
    g_band_colour = saved_colour;
}

}  // namespace
