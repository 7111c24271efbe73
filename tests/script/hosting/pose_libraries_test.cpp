#include "script/hosting/pose_libraries.h"

#include <gtest/gtest.h>

#include <string>

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

using PoseLibraries = ScriptFixture;

TEST_F(PoseLibraries, ConstantsInRegistrationOrder) {
    // The fifteen fields in the library's order, read by name.
    const char* names[15] = {"anchorItems", "anchorItemsLow", "anchorItemsMin", "sideCount", "pairCount",
                             "firstIndex", "pointCount", "groundedByDefault", "mirrorByDefault", "gateByDefault",
                             "trackSlots", "trackSlotsBoth", "choiceRows", "choiceColumns", "anyInsideUsesGround"};
    const char* expected[15] = {"11", "10", "9", "3", "2", "0", "12", "true", "false", "false", "13", "26", "4", "4", "true"};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(text(std::string("PoseConstants.") + names[i]), expected[i]) << names[i];
}

TEST_F(PoseLibraries, SideFunctions) {
    const int signs[10] = {1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
    for (int n = 0; n < 10; ++n) EXPECT_EQ(side_sign_of(n), signs[n]) << n;
    EXPECT_EQ(side_sign_of(256 + 2), -1);  // only the low byte counts
    EXPECT_TRUE(truth("Sides.signOf(3) == SignedSide.positive"));
    EXPECT_TRUE(truth("Sides.signOf(2) == SignedSide.negative"));
    EXPECT_TRUE(truth("Sides.opposite(SignedSide.negative) == SignedSide.positive"));
    EXPECT_TRUE(truth("Sides.opposite(1) == SignedSide.negative"));
    EXPECT_EQ(side_opposite(0), 3);
    EXPECT_EQ(side_opposite(7), 3);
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
    run("c.choiceName = 'PuLl'");
    EXPECT_EQ(text("c.choiceName"), "pull");
    EXPECT_TRUE(truth("c.choice == ChoiceKind.pull"));
    run("c.choiceName = 'pul'");
    EXPECT_TRUE(truth("c.choiceName == nil"));
    run("c.choiceName = 'leave' c.choiceName = nil");
    EXPECT_TRUE(truth("c.choiceName == nil"));

    lua_getglobal(L, "c");
    auto* state = static_cast<ChoiceState*>(LuaBinding::to_native(L, &g_choice_state_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    state->hidden[0] = 9;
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
    EXPECT_EQ(p->pair_capacity, 2);
    run("p:loadPairs({{a = 'hip', b = 'knee', offset = Float4ValueA(1, 2, 3, 4)}, {a = 'knee', b = 'foot'},"
        " {a = 'third', b = 'ignored'}})");
    EXPECT_EQ(p->pair_count, 2);
    EXPECT_STREQ(p->pairs[0].name_b->c_str(), "knee");
    EXPECT_EQ(p->pairs[0].offset[2], 3.0f);
    EXPECT_STREQ(p->pairs[1].name_a->c_str(), "knee");
    EXPECT_NE(run_error("p:loadPairs({{a = 1, b = 'x'}})").find("string"), std::string::npos);
    run("p.vector3 = Float4ValueA(0, 5, 0, 0) p.number2 = 1.5");
    EXPECT_EQ(p->vectors[3][1], 5.0f);
    EXPECT_EQ(p->numbers[2], 1.5f);
    run("q = PlanarPoint() f = FlagByte() f.flag = true");
    EXPECT_EQ(number("q.value.x"), 0.0);
    EXPECT_TRUE(truth("f.flag"));
}

}  // namespace
