// The action slot from scripts: defaults, reset and target.
#include "game/types/action_slot.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

// A script fills an action slot through its methods, and the tests read it back both from script
// and through the native pointer. They show which fields reset() restores and which it leaves, and
// how out-of-range owners are stored.
class ActionSlotScript : public ScriptFixture {
};

TEST_F(ActionSlotScript, ActionSlotDefaultsResetAndTarget) {
    run("s = ActionSlot()");
    EXPECT_EQ(number("s:instance_size()"), 80);
    EXPECT_TRUE(truth("s.owner == nil"));
    EXPECT_EQ(number("s.due_time:to_number()"), -1);
    ActionSlot* s = global<ActionSlot>("s", g_action_slot_class);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 4);
    EXPECT_EQ(s->target_entity, 128);
    run("s.origin = Float2ValueA(1, 2); s.point_c = Float2ValueA(3, 4); s:count_up(); s:count_up(); s:set_target(5, Float2ValueA(6, 7))");
    run("s:set_owner(9); s:set_kind(ActionSlotKind.kind_2); s:set_bits(4294967295); s:set_due_time(Int64Value(50))");
    EXPECT_EQ(number("s.owner"), 9);
    EXPECT_TRUE(truth("s.kind == ActionSlotKind.kind_2"));
    EXPECT_EQ(number("s.bits"), 4294967295.0);
    run("s:reset()");
    EXPECT_TRUE(truth("s.owner == nil and s.bits == 0 and s.due_time:to_number() == -1"));
    EXPECT_EQ(s->kind, 4);
    EXPECT_EQ(number("s:get_count()"), 2);  // the counter, the points and the target stay
    // The sum is origin.y 2 plus point_c.x 3, so both points must have survived the reset.
    EXPECT_EQ(number("s.origin.y + s.point_c.x"), 5);
    EXPECT_EQ(s->target_entity, 5);
    EXPECT_EQ(s->target_point[1], 7.0f);
    run("s:set_owner(-3)");
    EXPECT_TRUE(truth("s.owner == nil"));
    // Owner 300 keeps only its low eight bits, 300 - 256 = 44, whereas the negative owner above
    // became nil.
    run("s:set_owner(300); s:clear_target(); s:reset_count()");
    EXPECT_EQ(number("s.owner"), 44);
    EXPECT_EQ(s->target_entity, 128);
    EXPECT_EQ(number("s:get_count()"), 0);
    EXPECT_FALSE(run_error("s.owner = 3").empty());
}

}  // namespace
