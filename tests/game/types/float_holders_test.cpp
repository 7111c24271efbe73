// The one-float holders: zero when made, and the instance size of each.
#include "game/types/float_holders.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class FloatHoldersScript : public ScriptFixture {};

TEST_F(FloatHoldersScript, ZeroWithTheirInstanceSizes) {
    run("v = SingleFloat()");
    EXPECT_TRUE(truth("v.value == 0"));
    EXPECT_EQ(number("WideFloatValue():instance_size()"), 16);
    EXPECT_EQ(number("FloatValue():instance_size()"), 4);
}

}  // namespace
