// SideAssignmentValue: no entity when made, the assignment read-only.
#include "game/types/side_assignment_value.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

// Checks from a script that a new side assignment names no entity, starts at slot 0 and does not
// let its assignment be replaced.
class SideAssignmentValueScript : public ScriptFixture {};

TEST_F(SideAssignmentValueScript, NewValueAndReadOnlyAssignment) {
    run("sa = SideAssignmentValue()");
    EXPECT_EQ(number("sa:instance_size()"), 8);
    EXPECT_TRUE(truth("sa.assignment.assigned_entity == nil and sa.assignment.assigned_slot == 0"));
    // The value has the right class, so the error comes from the write itself.
    EXPECT_FALSE(run_error("sa.assignment = sa.assignment").empty());
}

}  // namespace
