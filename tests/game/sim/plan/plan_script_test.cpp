/*
 * Creates the planning records from Lua and checks what a script sees before anything fills them,
 * then calls the reach time functions with known distances and with wrong arguments. Each check
 * evaluates a Lua expression through the script fixture, so it covers the binding as well as the
 * native record.
 */
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

using PlanScript = ScriptFixture;

TEST_F(PlanScript, RecordsStartInTheirInitialStates) {
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"MoveChoice():instance_size()", 4064},
        {"MovePlanList():instance_size()", 10272},
        {"Component3184():instance_size()", 3184},
        {"MovePlanView():instance_size()", 160},
        {"MoveChoice().plan.time:to_number()", -1},
        {"MoveChoice().plan.token", 0},
        {"MoveChoice().anchor.intercept_time:to_number()", -1},
        {"MoveChoice().owner_key:to_number()", 0},
        {"#Component3184().slots", 16},
        {"Component3184().slots[1].start_time:to_number()", -1},
        {"#Component3184().windows", 0},
        {"#MovePlanList():to_table()", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(number(c.expression), c.value) << c.expression;
    // Lua counts from 1, so index 16 is the last of the 16 slots.
    EXPECT_TRUE(truth("Component3184().slots[16].code_a == nil"));  // tag 75: none
    // A new plan's course is the enumeration's value 1.
    EXPECT_TRUE(truth("MoveChoice().plan.course == PlanCourse.Course1"));
    EXPECT_FALSE(truth("MoveChoice().plan.course == PlanCourse.Course0"));
    EXPECT_FALSE(truth("MoveChoice().in_window"));
    // A fresh record has plan time -1, so it must not count as pending even when asked about time
    // 0.
    EXPECT_FALSE(truth("MoveChoice():is_pending(0)"));
    EXPECT_FALSE(truth("GoalPair():is_ready(0)"));
    EXPECT_EQ(text("type(MoveChoice():new_table())"), "table");
}

TEST_F(PlanScript, ReachTimesAndArgumentErrors) {
    // 10 m apart at the limit 5 m/s beyond a radius of 2, plus 0.5 s: (10 - 2) / 5 + 0.5.
    EXPECT_NEAR(number("ReachTime.reach_time_a(nil, nil, Float2ValueA(10, 0), Float2ValueA(0, 0), Float2ValueA(0, 0), 5, 2, 0.5)"), 2.1, 1e-6);
    // With no radius and no added time the result is plain distance over speed: 10 / 5 = 2.
    EXPECT_NEAR(number("ReachTime.reach_time_b(nil, nil, Float2ValueA(0, 10), Float2ValueA(0, 0), Float2ValueA(0, 0), 5, 0, 0)"), 2.0, 1e-6);
    // A number in place of the vector must raise an error that names the expected class, so the
    // script's author can find the argument.
    EXPECT_NE(run_error("ReachTime.reach_time_a(nil, nil, 1, Float2ValueA(0, 0), Float2ValueA(0, 0), 5, 2, 0.5)").find("Float2ValueA"), std::string::npos);
    EXPECT_FALSE(run_error("MoveChoice():is_pending('x')").empty());
}

}  // namespace
