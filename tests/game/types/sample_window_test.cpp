// Sample window: dropping the oldest, both lookups with their flags, and the script class.
#include "game/types/sample_window.h"
#include "game/types/play_enums.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/script_fixture.h"

namespace {

// Checks small value types from C++ and through their script classes: a window of keyed samples,
// records of floats, and enums passed as single bytes. The window is filled in rising key order,
// and its lookups blend between the two samples around x, taking (0, 0) for an end that is
// missing. The script tests build objects by calling the class in Lua, then read members and
// results back as numbers or truths.
TEST(SampleWindow, DropsOldestAndBlends) {
    auto w = std::make_unique<SampleWindow>();
    w->create();
    EXPECT_EQ(w->capacity, 300);
    // One append more than the capacity: key 0 falls out and the rest move down, so samples[0] is
    // the oldest with key 1.
    for (int i = 0; i < 301; ++i) w->append(float(i), 0, false, 0, false);
    EXPECT_EQ(w->count, 300);
    EXPECT_EQ(w->samples[0].key, 1.0f);
    EXPECT_EQ(w->samples[299].key, 300.0f);

    // Creating again empties the window; the lookups below would otherwise find the old keys.
    w->create();
    w->append(2, 20, false, 200, true);   // second flag false, first flag true
    w->append(4, 40, true, 400, false);
    bool flag = true;
    // Halfway between 200 and 400. The flag comes out true as on the older sample, although the
    // newer one carries false.
    EXPECT_FLOAT_EQ(w->value_at(3, &flag), 300);
    EXPECT_TRUE(flag);
    EXPECT_FLOAT_EQ(w->value_at(1, &flag), 100);  // between (0, 0) and the oldest
    EXPECT_FALSE(flag);
    EXPECT_FLOAT_EQ(w->value_at(2, &flag), 200);  // stops at the first key at once
    EXPECT_FLOAT_EQ(w->value_at(6, &flag), 600);  // between the newest and (0, 0): 400 + (6-4)/(0-4) x -400
    EXPECT_FLOAT_EQ(w->second_value_at(3, &flag), 30);
    EXPECT_TRUE(flag);
    // x equal to a key: that sample counts as at or above x; the search goes on to older ones.
    EXPECT_FLOAT_EQ(w->second_value_at(2, &flag), 20);
    EXPECT_TRUE(flag);
    w->create();
    w->append(0, 7, false, 9, false);  // key 0: zero span against the missing (0, 0) end
    // On a zero span the two lookups part: this one gives 0, the second gives the sample's own 7,
    // and neither gives NaN.
    EXPECT_FLOAT_EQ(w->value_at(0, &flag), 0);
    EXPECT_FLOAT_EQ(w->second_value_at(5, &flag), 7);
}

class SampleWindowScript : public ScriptFixture {};

TEST_F(SampleWindowScript, AppendAndLookups) {
    run("w = SampleWindow() w:append(2, 20, false, 200, true) w:append(4, 40, true, 400, false) w:check()");
    EXPECT_EQ(number("w:instance_size()"), 6016);
    EXPECT_EQ(number("w.count"), 2);
    // Scripts get the flag as a second result instead of through a pointer.
    run("v, f = w:value_at(3)", 0);
    EXPECT_EQ(number("v"), 300);
    EXPECT_TRUE(truth("f"));
    EXPECT_EQ(number("w:second_value_at(3)"), 30);
    EXPECT_FALSE(run_error("w:append('a', 1, false, 1, false)").empty());
    // Called with a dot, so 5 lands in the place of the object and must be refused.
    EXPECT_FALSE(run_error("SampleWindow.value_at(5, 1)").empty());
}

}  // namespace

namespace {
class FloatParameterSetScript : public ScriptFixture {};

TEST_F(FloatParameterSetScript, DefaultsAndMembers) {
    run("p = FloatParameterSet()");
    EXPECT_EQ(number("p:instance_size()"), 60);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(number("p.value_" + std::to_string(i)), i == 6 ? 0.5 : -666666.0) << i;
    // Writing the last float must leave its neighbour value_13 at the default.
    run("p.value_14 = 2.5");
    EXPECT_EQ(number("p.value_14"), 2.5);
    EXPECT_EQ(number("p.value_13"), -666666.0);
}

TEST_F(FloatParameterSetScript, SmallRecordDefaults) {
    struct Case { const char* cls; int floats; int size; };
    for (const Case& c : {Case{"FloatBlock22", 22, 88}, Case{"FloatQuad", 4, 16}}) {
        // Only value_1 is written, so the loop below also shows that the other floats keep their
        // defaults.
        run(std::string("r = ") + c.cls + "() r.value_1 = 0");
        EXPECT_EQ(number("r:instance_size()"), c.size) << c.cls;
        for (int i = 0; i < c.floats; ++i)
            EXPECT_EQ(number("r.value_" + std::to_string(i)), i == 1 ? 0.0 : -666666.0) << c.cls << i;
    }
    EXPECT_EQ(number("Int32Record().value"), 0);
    EXPECT_FALSE(truth("FlagValue().flag"));
    EXPECT_EQ(number("FlagValue():instance_size()"), 1);
}
}  // namespace

namespace {
class PlayEnumsScript : public ScriptFixture {};

TEST_F(PlayEnumsScript, SignedAndUnsignedBytes) {
    // The same byte goes through both enums: G widens it as signed to -1, H as unsigned to 255.
    const uint8_t byte = 255;
    LuaClassDescriptor* g = &g_play_enum_g_class.descriptor;
    LuaClassDescriptor* h = &g_play_enum_h_class.descriptor;
    g->push(L, g, &byte);
    h->push(L, h, &byte);
    // H was pushed last and is on top at -1, which leaves G at -2.
    const auto* hv = static_cast<const int32_t*>(LuaBinding::to_native(L, h, -1, nullptr));
    const auto* gv = static_cast<const int32_t*>(LuaBinding::to_native(L, g, -2, nullptr));
    ASSERT_NE(gv, nullptr);
    ASSERT_NE(hv, nullptr);
    EXPECT_EQ(*gv, -1);
    EXPECT_EQ(*hv, 255);
    lua_pop(L, 2);
    EXPECT_TRUE(truth("PlayEnumH.none ~= nil and PlayEnumK.none ~= nil and PlayEnumI.i_9 ~= nil"));
    const uint8_t one = 1;
    g->push(L, g, &one);
    lua_setglobal(L, "v");
    // A value pushed from native code must compare equal to the class's own constant.
    EXPECT_TRUE(truth("v == PlayEnumG.g_1"));
}
}  // namespace
