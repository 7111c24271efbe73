/*
 * Checks small pose helpers for scripts: constants, side arithmetic, a choice record, paired
 * offsets, a marker over entity lists and an enum type. Several tests change an object from Lua
 * and then read its native fields through a pointer from to_native, so both views of one object
 * are compared. Such a pointer is used while a Lua global still holds the object. The marker
 * combines a side table and a readiness table and writes its result into a pair of flags.
 */
#include "script/hosting/pose_libraries.h"

#include <gtest/gtest.h>

#include <string>

#include "game/types/side_components.h"
#include "objects/core/fw_type.h"
#include "objects/core/fw_value.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

using PoseLibraries = ScriptFixture;

TEST_F(PoseLibraries, ConstantsInRegistrationOrder) {
    // The fifteen fields in the library's order, read by name.
    const char* names[15] = {"anchorItems", "anchorItemsLow", "anchorItemsMin", "sideCount", "pairCount",
                             "firstIndex", "pointCount", "groundedByDefault", "mirrorByDefault", "gateByDefault",
                             "trackSlots", "trackSlotsBoth", "choiceRows", "choiceColumns", "anyInsideUsesGround"};
    // Each entry belongs to the name at the same index. The values are compared as text, so
    // numbers and booleans share one array.
    const char* expected[15] = {"11", "10", "9", "3", "2", "0", "12", "true", "false", "false", "13", "26", "4", "4", "true"};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(text(std::string("PoseConstants.") + names[i]), expected[i]) << names[i];
}

TEST_F(PoseLibraries, SideFunctions) {
    // From 0 to 9, the inputs 2, 4, 5 and 7 give -1 and the others give 1.
    const int signs[10] = {1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
    for (int n = 0; n < 10; ++n) EXPECT_EQ(side_sign_of(n), signs[n]) << n;
    // 258 is 0x102; its low byte is 2, which gives -1 as above.
    EXPECT_EQ(side_sign_of(256 + 2), -1);  // only the low byte counts
    EXPECT_TRUE(truth("Sides.signOf(3) == SignedSide.positive"));
    EXPECT_TRUE(truth("Sides.signOf(2) == SignedSide.negative"));
    EXPECT_TRUE(truth("Sides.opposite(SignedSide.negative) == SignedSide.positive"));
    EXPECT_TRUE(truth("Sides.opposite(1) == SignedSide.negative"));
    EXPECT_EQ(side_opposite(0), 3);
    // 0 and 7 both give 3, so inputs without an opposite side share one answer.
    EXPECT_EQ(side_opposite(7), 3);
    // mirror(true, v) negates x and z and changes v itself: (1, 2, 3, 4) becomes (-1, 2, -3, ...)
    // in the caller's variable, and the returned w equals it. With false the value stays as it
    // was.
    run("v = Float4ValueA(1, 2, 3, 4) w = Sides.mirror(true, v) u = Sides.mirror(false, Float4ValueA(1, 2, 3, 4))");
    EXPECT_EQ(number("v.x"), -1.0);
    EXPECT_EQ(number("v.y"), 2.0);
    EXPECT_EQ(number("v.z"), -3.0);
    EXPECT_TRUE(truth("w == v"));
    EXPECT_EQ(number("u.x"), 1.0);
    run_error("Sides.signOf('x')");
}

TEST_F(PoseLibraries, ChoiceStateNamesAndReset) {
    run("c = ChoiceState()");
    EXPECT_EQ(number("c:instance_size()"), 32);
    EXPECT_EQ(number("c.side"), 2);
    EXPECT_TRUE(truth("c.choiceName == nil"));
    // Names match without regard to case and read back in lower case.
    run("c.choiceName = 'PuLl'");
    EXPECT_EQ(text("c.choiceName"), "pull");
    EXPECT_TRUE(truth("c.choice == ChoiceKind.pull"));
    // An unknown name is no error, but it clears the earlier choice instead of keeping it.
    run("c.choiceName = 'pul'");
    EXPECT_TRUE(truth("c.choiceName == nil"));
    run("c.choiceName = 'leave' c.choiceName = nil");
    EXPECT_TRUE(truth("c.choiceName == nil"));

    lua_getglobal(L, "c");
    auto* state = static_cast<ChoiceState*>(LuaBinding::to_native(L, &g_choice_state_class.descriptor, -1, nullptr));
    // The pop removes just the stack entry; the global c keeps the object, and so the pointer,
    // alive.
    lua_pop(L, 1);
    state->hidden[0] = 9;
    // side, gate and modeA get values other than their defaults, so that reset has something to
    // undo. Side goes back to 2, not to zero.
    state->side = 0;
    state->gate = 1;
    run("c.modeA = 7 c:reset()");
    EXPECT_EQ(state->hidden[0], 9);  // the first 8 bytes stay
    EXPECT_EQ(state->side, 2);
    EXPECT_EQ(state->gate, 0);
    EXPECT_EQ(state->mode_a, 0);
}

TEST_F(PoseLibraries, PairedOffsetsLoadTwoPairs) {
    run("p = PairedOffsets() p:loadPairs({})");
    EXPECT_EQ(number("p:instance_size()"), 208);
    lua_getglobal(L, "p");
    auto* p = static_cast<PairedOffsets*>(LuaBinding::to_native(L, &g_paired_offsets_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(p->pair_count, 0);
    // Even an empty list leaves room for two pairs, and that capacity limits the next load.
    EXPECT_EQ(p->pair_capacity, 2);
    run("p:loadPairs({{a = 'hip', b = 'knee', offset = Float4ValueA(1, 2, 3, 4)}, {a = 'knee', b = 'foot'},"
        " {a = 'third', b = 'ignored'}})");
    // Three rows were given, but the third does not fit the capacity of 2 and is dropped without
    // an error. The second row shows that offset may be left out.
    EXPECT_EQ(p->pair_count, 2);
    EXPECT_STREQ(p->pairs[0].name_b->c_str(), "knee");
    EXPECT_EQ(p->pairs[0].offset[2], 3.0f);
    EXPECT_STREQ(p->pairs[1].name_a->c_str(), "knee");
    // Lua would turn the number 1 into a string by itself; loadPairs insists on a real string.
    EXPECT_NE(run_error("p:loadPairs({{a = 1, b = 'x'}})").find("string"), std::string::npos);
    run("p.vector3 = Float4ValueA(0, 5, 0, 0) p.number2 = 1.5");
    // The number in the property name is the zero-based index: vector3 is vectors[3] and number2
    // is numbers[2].
    EXPECT_EQ(p->vectors[3][1], 5.0f);
    EXPECT_EQ(p->numbers[2], 1.5f);
    run("q = PlanarPoint() f = FlagByte() f.flag = true");
    EXPECT_EQ(number("q.value.x"), 0.0);
    EXPECT_TRUE(truth("f.flag"));
}

TEST_F(PoseLibraries, SideMarkerMarksReadySidesOnly) {
    using namespace jobs_test;
    TablePtr sides = make_table<SideComponent>(8), ready = make_table<ReadinessComponent>(8);
    // entity: side, ready; entity 6 has no readiness element, entity 7's side is out of range.
    const int rows[][3] = {{1, 2, 0}, {2, 2, 1}, {3, 0, 1}, {4, 3, 1}, {6, 1, 1}};
    for (const auto& r : rows) {
        static_cast<SideComponent*>(sides->insert(r[0]))->side = static_cast<uint8_t>(r[1]);
        if (r[0] != 6) static_cast<ReadinessComponent*>(ready->insert(r[0]))->ready = static_cast<uint8_t>(r[2]);
    }
    // Each listed entity fails for its own reason. Entity 2, with side 2 and ready, would set a
    // flag and is left out at first.
    EntityList list = list_of({1, 3, 4, 6});
    LuaBinding::push_object(L, &g_component_table_class.descriptor, sides.get());
    lua_setglobal(L, "sides");
    LuaBinding::push_object(L, &g_component_table_class.descriptor, ready.get());
    lua_setglobal(L, "ready");
    LuaBinding::push_object(L, &g_entity_list_class.descriptor, &list);
    lua_setglobal(L, "list");
    run("m = SideMarker() rows = PairClass[FlagByte]() m.rows = rows m.sides = sides m.readiness = ready");
    EXPECT_EQ(number("m:instance_size()"), 24);
    // Both flags start as true, so the false values below show that mark clears old results before
    // it looks at the list.
    run("rows:get(1).flag = true rows:get(2).flag = true m:mark(list)");
    // 1: side 2 not ready; 3: no side; 4: side 3 skipped; 6: no readiness.
    EXPECT_TRUE(truth("rows:get(1).flag == false and rows:get(2).flag == false"));
    // The script's list is this same object, so the added entity is seen without setting the
    // global again.
    list.push(2);  // side 2, ready
    run("m:mark(list)");
    EXPECT_TRUE(truth("rows:get(1).flag == false and rows:get(2).flag == true"));
    EntityList empty = EntityList::make();
    LuaBinding::push_object(L, &g_entity_list_class.descriptor, &empty);
    lua_setglobal(L, "empty");
    run("m:mark(empty)");
    // An empty list still clears the flag that the previous call set.
    EXPECT_TRUE(truth("m.rows:get(2).flag == false"));
    EXPECT_NE(run_error("m.rows = 5").size(), 0u);
}

TEST(SixValueKindType, DeclaredInItsOrderAndParsedIntoBoxes) {
    const auto* type = static_cast<const FwEnumType*>(six_value_kind_type());
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->value_count(), 6u);
    // The values are declared out of numeric order: position 1 holds 2 and position 2 holds 1.
    // Code that takes a position for a value would mix them up.
    const int32_t order[6] = {0, 2, 1, 4, 3, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(type->values()[i].value, order[i]) << i;
    // Starts as null because the parser releases a box already in the slot, so an unset pointer
    // here would be released as one.
    FwObject* slot = nullptr;
    ASSERT_TRUE(six_value_kind_from_text("v4", &slot));
    int32_t v = -1;
    ASSERT_TRUE(static_cast<FwBox*>(slot)->enum_value(&v));
    EXPECT_EQ(v, 4);
    ASSERT_TRUE(six_value_kind_from_text("v1", &slot));  // the earlier box is released
    ASSERT_TRUE(static_cast<FwBox*>(slot)->enum_value(&v));
    EXPECT_EQ(v, 1);
    FwObject* before = slot;
    EXPECT_FALSE(six_value_kind_from_text("v6", &slot));
    // A text that does not parse leaves the slot and its box alone, so the caller still owns that
    // box and releases it once below.
    EXPECT_EQ(slot, before);
    slot->release();
}

}  // namespace
