/*
 * Arms a cue from a named registry entry, lets it draw a value from that entry's range, and checks
 * its state, name and position from C++ and from Lua. The registry supplies the entries, and arm
 * gets a key byte, a position, a name handle and a random state owned by the test. A draw advances
 * that random state, so its value afterwards shows whether one took place.
 */
#include "game/bindings/range_cue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/script_fixture.h"

namespace {

// A registry holding "swing" (range 10 to 30, flag set) and the default cue name (range 0 to 1,
// flag clear).
struct Registry {
    std::unique_ptr<NameRegistry> r = std::make_unique<NameRegistry>();
    Registry() {
        LookAtSettings* swing = r->define("Swing");
        swing->flag_a = 1;
        swing->tune_a[0] = 10.0f;
        swing->tune_a[1] = 30.0f;
        LookAtSettings* fallback = r->define(range_cue_default_name()->c_str());
        fallback->tune_a[0] = 0.0f;
        fallback->tune_a[1] = 1.0f;
    }
};

TEST(RangeCue, NewCueIsIdleAndNamesTheDefault) {
    RangeCue cue;
    EXPECT_EQ(cue.state, 0);
    EXPECT_EQ(cue.enabled, 1);
    // The key 0x80 differs from the keys 3, 0 and 1 used in these tests, so a first arm call is
    // not taken for a repeat.
    EXPECT_EQ(cue.last_key, 0x80);
    EXPECT_EQ(cue.entry_name, range_cue_default_name());
    EXPECT_TRUE(cue.entry_name->pinned());
    const Float4ValueA p = cue.current_position();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.w, 0.0f);

    NameHandle* global = StringPool::instance().intern("stumps");
    // The constructor reads this global, so it is set for one cue and cleared at once; cues built
    // later then get the default name again.
    g_range_cue_name = global;
    RangeCue named;
    g_range_cue_name = nullptr;
    EXPECT_EQ(named.entry_name, global) << "the engine's cue name when it is set";
}

TEST(RangeCue, DrawsOncePerKeyByteFromTheNamedRange) {
    Registry reg;
    RangeCue cue;
    NameHandle* swing = StringPool::instance().intern("SWING");  // names match case-folded
    int32_t random = 12345;
    const uint8_t key = 3;
    const Float4ValueA at{1, 2, 3, 1};
    EXPECT_TRUE(cue.arm(&key, at, random, &swing, *reg.r));
    // One step from 12345 gives 1126322325; times 2^-31 that is 0.52448469, so 10 + 20 f.
    EXPECT_EQ(random, 1126322325);
    EXPECT_FLOAT_EQ(cue.value, 20.489693f);
    EXPECT_EQ(cue.state, 1);
    EXPECT_EQ(cue.last_key, 3);
    EXPECT_EQ(cue.entry_name, swing);
    EXPECT_EQ(cue.current_position().z, 3.0f);

    // The same key again: no draw, the random state stays, the position follows.
    cue.value = -1.0f;
    EXPECT_TRUE(cue.arm(&key, Float4ValueA{5, 5, 5, 5}, random, &swing, *reg.r));
    EXPECT_EQ(random, 1126322325);
    // The marker -1 lies outside the range 10 to 30, so a fresh draw could not have left it there.
    EXPECT_EQ(cue.value, -1.0f);
    EXPECT_EQ(cue.current_position().x, 5.0f);

    // State 2 makes current_position read second_position; in state 1 it read the position given
    // to arm.
    cue.state = 2;
    cue.second_position = Float4ValueA{9, 8, 7, 6};
    EXPECT_EQ(cue.current_position().x, 9.0f);
}

TEST(RangeCue, EmptyNameArmsTheDefaultEntryAndAMissingEntryChangesNothing) {
    Registry reg;
    RangeCue cue;
    int32_t random = 1;
    const uint8_t key = 0;
    NameHandle* empty = StringPool::instance().intern("");
    // The result follows the entry's flag, so false does not mean that arming failed: the cue has
    // taken the default name and a value from 0 to 1.
    EXPECT_FALSE(cue.arm(&key, Float4ValueA{1, 1, 1, 1}, random, &empty, *reg.r)) << "the default entry's flag is clear";
    EXPECT_EQ(cue.entry_name, range_cue_default_name());
    EXPECT_EQ(cue.entry_flag, 0);
    EXPECT_GE(cue.value, 0.0f);
    EXPECT_LE(cue.value, 1.0f);

    RangeCue other;
    NameHandle* unknown = StringPool::instance().intern("no such entry");
    int32_t untouched = 77;
    // An unknown name gives false too, but leaves state, name and random state as they were.
    EXPECT_FALSE(other.arm(&key, Float4ValueA{1, 1, 1, 1}, untouched, &unknown, *reg.r));
    EXPECT_EQ(other.state, 0);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(other.entry_name, range_cue_default_name());
}

class RangeCueScript : public ScriptFixture {};

TEST_F(RangeCueScript, ScriptsReadStatePositionAndName) {
    Registry reg;
    auto cue = std::make_unique<RangeCue>();
    LuaBinding::push_object(L, &g_range_cue_class.descriptor, cue.get());
    lua_setglobal(L, "cue");
    EXPECT_TRUE(truth("not cue.armed and cue.enabled and cue.position.x == 0"));
    EXPECT_EQ(text("cue.entry_name"), "range_cue");
    int32_t random = 5;
    const uint8_t key = 1;
    NameHandle* swing = StringPool::instance().intern("swing");
    cue->arm(&key, Float4ValueA{4, 0, 0, 0}, random, &swing, *reg.r);
    EXPECT_TRUE(truth("cue.armed and cue.position.x == 4"));
    EXPECT_EQ(text("cue.entry_name"), "swing");
    run("cue.enabled = false cue.entry_name = 'Bounce' cue.second_position = Float4ValueA(1, 2, 3, 4)");
    EXPECT_EQ(cue->enabled, 0);
    EXPECT_STREQ(cue->entry_name->c_str(), "Bounce");
    EXPECT_EQ(cue->second_position.y, 2.0f);
    // Nil and a null handle stand for each other in both directions, so code that reads entry_name
    // after a script ran must expect null.
    run("cue.entry_name = nil");
    EXPECT_EQ(cue->entry_name, nullptr);
    EXPECT_TRUE(truth("cue.entry_name == nil"));
    EXPECT_FALSE(run_error("cue.position = 1").empty()) << "position is read-only";
}

}  // namespace
