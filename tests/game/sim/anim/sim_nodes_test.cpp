// Script classes of the sample clip node and the blend selectors.
#include "game/sim/anim/sim_nodes.h"

#include <gtest/gtest.h>

#include <string>

#include "game/sim/anim/nine_slot_table.h"
#include "tests/support/script_fixture.h"

namespace {

class SimNodesScript : public ScriptFixture {};

TEST_F(SimNodesScript, SampleClipNodeNamesItsSamples) {
    run("n = SampleClipNode.create('bowl', {}, {}) n:set_sample_name('Run', 9)");
    EXPECT_EQ(number("n:type_key()"), static_cast<double>(0xc0f24fa6u));
    EXPECT_EQ(number("n:sample_hash(9)"), static_cast<double>(nine_slot_name_hash("run")));
    EXPECT_NE(run_error("n:set_sample_name('x', 10)").find("slot 0 to 9"), std::string::npos);
    EXPECT_NE(run_error("n:set_sample_name('x', -1)").find("slot 0 to 9"), std::string::npos);
}

TEST_F(SimNodesScript, SelectorsReadAxesAndHullModes) {
    run("one = BlendSelector1D.create(1, {}, 0, 0, {}, {}, {'Z'}) assert(one:axis() == 2)");
    run("two = BlendSelector2D.create(1, {}, 0, 0, {}, {}, {'y', 'X'}) a, b = two:axes() assert(a == 1 and b == 0)");
    run("keep = BlendSelector2D.create(1, {}, 0, 0, {}, {}, {'w', 'q'}) a, b = keep:axes() assert(a == 0 and b == 2)");
    EXPECT_EQ(text("two.hull_mode"), "nearest_on_hull");
    run("two.hull_mode = 'matching_x'");
    EXPECT_EQ(text("two.hull_mode"), "matching_x");
    run("two.hull_mode = nil two.hull_mode = 'no such mode'");
    EXPECT_EQ(text("two.hull_mode"), "matching_x");
    run("assert(BlendSelector2D.cast(two) == two)");
    EXPECT_NE(run_error("BlendSelector2D.cast(one)").find("BlendSelector2D"), std::string::npos);
    EXPECT_NE(run_error("BlendSelector1D.create(1, {}, 0, 0, {}, {}, {5})").find("axis name"), std::string::npos);
}

}  // namespace
