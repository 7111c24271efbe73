#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

using NodeTrailParamsScript = ScriptFixture;

TEST_F(NodeTrailParamsScript, JointIndicesAreSignedSixteenBitAndParamsHaveTheirDefaults) {
    run("s = NodeIndexSet() s.joint_7 = -2 s.joint_0 = 32767");
    EXPECT_NE(run_error("s.joint_0 = 65537").find("joint_0: integer from -32768 to 32767 expected, got 65537"), std::string::npos);
    EXPECT_EQ(number("s.joint_7"), -2);
    EXPECT_EQ(number("s.joint_0"), 32767);
    EXPECT_EQ(number("s.joint_3"), 0);
    run("p = NodeTrailParams()");
    EXPECT_FLOAT_EQ(static_cast<float>(number("p.height_2")), 0.15f);
    EXPECT_EQ(number("p.orientation_scale"), 1.0);
    run("p.height_0 = 0.5");
    EXPECT_EQ(number("p.height_0"), 0.5);
    EXPECT_TRUE(truth("p.step == nil"));
}

// The index set is a Short8 and the parameters a Float5: the base classes' names reach the same
// fields, and a script function taking the base accepts them.
TEST_F(NodeTrailParamsScript, IndexSetsAndParamsAreTheSmallValues) {
    run("s = NodeIndexSet() s.c = 70000 s.joint_5 = -3 "
        "p = NodeTrailParams() p.b = 0.75 p.orientation_scale = 2");
    EXPECT_EQ(number("s.joint_2"), 4464);  // 70000 keeps its low 16 bits
    EXPECT_EQ(number("s.f"), -3);
    EXPECT_EQ(number("s.h"), 0);
    EXPECT_EQ(number("p.height_1"), 0.75);
    EXPECT_EQ(number("p.e"), 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(number("p.a")), 0.15f);
    EXPECT_TRUE(truth("getmetatable(NodeIndexSet).__index == Short8 and getmetatable(NodeTrailParams).__index == Float5"));
}

}  // namespace
