// ChoiceWindow from scripts: the defaults of a new window.
#include "game/types/choice_window.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class ChoiceWindowScript : public ScriptFixture {};

TEST_F(ChoiceWindowScript, NewWindowDefaults) {
    run("w = ChoiceWindow()");
    EXPECT_EQ(number("w['until']:to_number()"), -1);
    EXPECT_TRUE(truth("w.force_marked == false and w.extra_flag == true"));
    EXPECT_EQ(number("w:instance_size()"), 16);
}

}  // namespace
