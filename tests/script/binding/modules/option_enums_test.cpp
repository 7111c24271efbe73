// The option enumerations: None names the value of Off.
#include <gtest/gtest.h>

#include "script/binding/modules/option_enums.h"
#include "tests/support/script_fixture.h"

namespace {

class OptionEnumsTest : public ScriptFixture {};

TEST_F(OptionEnumsTest, NoneIsAnAliasOfOff) {
    EXPECT_TRUE(truth("OptionEnum3.None == OptionEnum3.Off"));
    EXPECT_TRUE(truth("OptionEnum3.None ~= OptionEnum3.On"));
}

}  // namespace
