// OptionalSettings from scripts: nil until set.
#include <gtest/gtest.h>

#include "game/ai/teams/optional_settings.h"
#include "tests/support/script_fixture.h"

namespace {

class OptionalSettingsScript : public ScriptFixture {};

// Unset is a state of its own: false and -9 are stored values and do not read as nil.
TEST_F(OptionalSettingsScript, OptionalSettingsReadNilUntilSet) {
    run("s = OptionalSettings()");
    EXPECT_TRUE(truth("s.enabled == nil and s.first == nil and s.second == nil and s.third == nil and s.fourth == nil"));
    run("s.enabled = false s.third = -9");
    EXPECT_TRUE(truth("s.enabled == false and s.third == -9 and s.first == nil"));
    // Assigning nil takes a member back to unset, whatever value it held before.
    run("s.enabled = nil s.third = nil");
    EXPECT_TRUE(truth("s.enabled == nil and s.third == nil"));
    EXPECT_EQ(number("s:instance_size()"), 36);
}

}  // namespace
