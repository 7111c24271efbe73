#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

using NodeTrailParamsScript = ScriptFixture;

TEST_F(NodeTrailParamsScript, JointIndicesAreSignedSixteenBitAndParamsHaveTheirDefaults) {
    run("s = NodeIndexSet() s.joint_7 = -2 s.joint_0 = 65537");
    EXPECT_EQ(number("s.joint_7"), -2);
    EXPECT_EQ(number("s.joint_0"), 1);  // the low 16 bits
    EXPECT_EQ(number("s.joint_3"), 0);
    run("p = NodeTrailParams()");
    EXPECT_FLOAT_EQ(static_cast<float>(number("p.height_2")), 0.15f);
    EXPECT_EQ(number("p.orientation_scale"), 1.0);
    run("p.height_0 = 0.5");
    EXPECT_EQ(number("p.height_0"), 0.5);
    EXPECT_TRUE(truth("p.step == nil"));
}

}  // namespace
