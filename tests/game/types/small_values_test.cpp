// The small value classes: action slots, labelled marks, kind names, tuning defaults, the float
// holders, the choice window and the two enumerations.
#include "game/types/small_values.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class SmallValuesScript : public ScriptFixture {
protected:
    template <typename T>
    T* fetch(const char* global, LuaBoundClass& c) {
        lua_getglobal(L, global);
        auto* p = static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return p;
    }
};

TEST_F(SmallValuesScript, ActionSlotDefaultsResetAndTarget) {
    run("s = ActionSlot()");
    EXPECT_EQ(number("s:instance_size()"), 80);
    EXPECT_TRUE(truth("s.owner == nil"));
    EXPECT_EQ(number("s.due_time:to_number()"), -1);
    ActionSlot* s = fetch<ActionSlot>("s", g_action_slot_class);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 4);
    EXPECT_EQ(s->target_entity, 128);
    run("s.origin = Float2ValueA(1, 2); s.point_c = Float2ValueA(3, 4); s:count_up(); s:count_up(); s:set_target(5, Float2ValueA(6, 7))");
    // 4294967295 has all 32 bits set, so reading it back unchanged shows that bits is not turned
    // into a negative number on the way.
    run("s:set_owner(9); s:set_kind(ActionSlotKind.kind_2); s:set_bits(4294967295); s:set_due_time(Int64Value(50))");
    EXPECT_EQ(number("s.owner"), 9);
    EXPECT_TRUE(truth("s.kind == ActionSlotKind.kind_2"));
    EXPECT_EQ(number("s.bits"), 4294967295.0);
    run("s:reset()");
    EXPECT_TRUE(truth("s.owner == nil and s.bits == 0 and s.due_time:to_number() == -1"));
    EXPECT_EQ(s->kind, 4);
    EXPECT_EQ(number("s:get_count()"), 2);  // the counter, the points and the target stay
    // origin.y is 2 and point_c.x is 3, so a sum of 5 shows that both points survived the reset.
    EXPECT_EQ(number("s.origin.y + s.point_c.x"), 5);
    EXPECT_EQ(s->target_entity, 5);
    EXPECT_EQ(s->target_point[1], 7.0f);
    run("s:set_owner(-3)");
    EXPECT_TRUE(truth("s.owner == nil"));
    run("s:set_owner(300); s:clear_target(); s:reset_count()");
    // The owner keeps the low byte of a non-negative number: 300 - 256 = 44. A negative one
    // becomes no owner instead of wrapping.
    EXPECT_EQ(number("s.owner"), 44);
    EXPECT_EQ(s->target_entity, 128);
    EXPECT_EQ(number("s:get_count()"), 0);
    // Scripts can read owner as a field but must change it through set_owner; plain assignment
    // raises an error.
    EXPECT_FALSE(run_error("s.owner = 3").empty());
}

TEST_F(SmallValuesScript, LabelledMarkLabelKeepsSixteenBytes) {
    run("m = LabelledMark(); m.label = 'abcdefghijklmnopqrst'");
    // The label has 20 letters, a to t, and is cut after the sixteenth, p, without an error.
    EXPECT_EQ(text("m.label"), "abcdefghijklmnop");
    EXPECT_EQ(number("#m.label"), 16);
    EXPECT_TRUE(truth("m.time == nil and m.weight == 0"));
    run("m.time = Int64Value(12); m.label = 'ab'");
    EXPECT_EQ(number("m.time:to_number()"), 12);
    // A shorter label replaces the longer one completely; none of the old letters may show behind
    // it.
    EXPECT_EQ(text("m.label"), "ab");
    EXPECT_EQ(number("m:instance_size()"), 80);
}

TEST_F(SmallValuesScript, KindNamesAndConstructionDefaults) {
    run("k = KindNames()");
    EXPECT_EQ(text("k:kind_name()"), "none");  // kind 1
    KindNames* k = fetch<KindNames>("k", g_kind_names_class);
    ASSERT_NE(k, nullptr);
    // Each pair is a kind and the length of its name. The kinds -1 and 7 lie outside the named
    // range and give four characters, the length of "none". They are written through the native
    // pointer.
    const std::pair<int32_t, size_t> kinds[] = {{0, 7}, {2, 5}, {-1, 4}, {7, 4}};
    for (auto [kind, length] : kinds) {
        k->kind = kind;
        EXPECT_EQ(text("k:kind_name()").size(), length) << kind;
    }
    EXPECT_EQ(text("k:mode_name()").size(), 10u);
    k->mode = 1;
    EXPECT_EQ(text("k:mode_name()").size(), 16u);

    run("t = TuningBlock(); f = FlagPair(); v = SingleFloat()");
    EXPECT_EQ(number("t.tuning_2 + t.tuning_8"), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(number("t.tuning_12")), 0.13333334f);
    EXPECT_TRUE(truth("f.flag_a == false and f.flag_b == false and v.value == 0"));
    EXPECT_EQ(number("f:instance_size() + t:instance_size()"), 64);
    // Slots 1 and 2 are the two flags (the slot taken as a byte); other slots read false.
    run("f:set(2, true) f:set(257, 1)");
    // The slot number is reduced to a byte, so 257 reaches slot 1 and 258 reaches slot 2.
    EXPECT_TRUE(truth("f.flag_a and f.flag_b and f:get(1) and f:get(258)"));
    run("f:set(1, false) f:set(3, true)");
    EXPECT_TRUE(truth("not f.flag_a and f:get(2) and not f:get(3) and not f:get(0)"));
}

TEST(FlagPairSlots, ASetFlagKeepsItsValue) {
    FlagPair p{};
    p.set(1, 7);
    // A second nonzero value does not replace the first, so the flag stays 7 until a zero clears
    // it.
    p.set(1, 9);
    EXPECT_EQ(p.get(1), 7);
    p.set(1, 0);
    EXPECT_EQ(p.get(1), 0);
    p.set(5, 1);
    EXPECT_EQ(p.get(5), 0);
    EXPECT_EQ(p.flag_a + p.flag_b, 0);
}

TEST_F(SmallValuesScript, FloatHoldersWindowAndEnumerations) {
    EXPECT_EQ(number("WideFloatValue():instance_size()"), 16);
    EXPECT_EQ(number("FloatValue():instance_size()"), 4);
    run("w = ChoiceWindow()");
    // until is a reserved word in Lua, so w.until would not parse and the field has to be read by
    // its string key.
    EXPECT_EQ(number("w['until']:to_number()"), -1);
    EXPECT_TRUE(truth("w.force_marked == false and w.extra_flag == true"));
    EXPECT_EQ(number("w:instance_size()"), 16);
    run("kv = KindedVector(); kv.kind = VectorKind.offset; kv.vector = Float2ValueA(1, 2)");
    EXPECT_TRUE(truth("kv.kind == VectorKind.offset and kv.scalar == 0 and kv.vector.y == 2"));
    // The enumeration can be looked up by number as well as by name, and 3 lies outside it.
    EXPECT_TRUE(truth("VectorKind.point ~= nil and VectorKind[3] == nil and VectorKind[2] ~= nil"));
    EXPECT_TRUE(truth("UnitEnumeration[0] ~= nil and UnitEnumeration[1] == nil"));
    run("sa = SideAssignmentValue()");
    EXPECT_EQ(number("sa:instance_size()"), 8);
    EXPECT_TRUE(truth("sa.assignment.assigned_entity == nil and sa.assignment.assigned_slot == 0"));
    // Even assigning the field its own value raises an error, so the field is read-only for
    // scripts whatever the value.
    EXPECT_FALSE(run_error("sa.assignment = sa.assignment").empty());

}

}  // namespace
