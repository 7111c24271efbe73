// The script side of the binding helpers.
#include "tests/support/script_fixture.h"

namespace {

class ExecutionScriptTest : public ScriptFixture {};

TEST_F(ExecutionScriptTest, ShaderBindingModuleIsAnEmptyClass) {
    EXPECT_TRUE(truth("ShaderBindingModule ~= nil"));
    EXPECT_EQ(text("type(ShaderBindingModule.new())"), "userdata");
}

}  // namespace
