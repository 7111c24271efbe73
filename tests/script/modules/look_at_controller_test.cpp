/*
 * Tests the look-at controller with the pieces around it: the bounded UTF-8 copy, the string table
 * and the settings registry. The controller works on a rig given by pointer. An update reads the
 * rig's aim matrix and look point, writes blend, smoothing and mode back, and keeps the raw and
 * smoothed targets in the controller. Each update builds on the state left by the one before, so
 * the order of calls within a test matters.
 */
#include "script/modules/look_at_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"

namespace {

// The rig is declared before the controller, which takes its address on construction. The rig in
// turn points at the aim array, so a fixture has to stay where it was built: a copy would still
// refer to the first one's members.
struct RigFixture {
    LookAtRig rig;
    alignas(16) float aim[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // at the origin, facing +Z
    LookAtController controller{&rig};
    RigFixture() {
        rig.aim_matrix = JointChainSlot{aim, 0};
        rig.look_point[2] = 5.0f;
        rig.follow_blend = 1.0f;
    }
    LookTarget at(float x, float y, float z) { return LookTarget{{x, y, z, 1}, 1, {}}; }
};

TEST(LookAtController, TargetAheadWithinTheThresholdHasNotMoved) {
    RigFixture f;
    f.controller.update_target(f.at(0, 0, 6), nullptr, 3);  // g = 1 <= 1 x 12.25
    EXPECT_EQ(f.rig.follow_blend, 1.0f);
    EXPECT_FLOAT_EQ(f.rig.target_smoothing, 0.5f);  // clamp(1 - 1/2)
    EXPECT_EQ(f.rig.target_mode, 3);
    EXPECT_EQ(f.controller.raw_target.valid, 1);
    EXPECT_FLOAT_EQ(f.controller.smoothed_target.position[2], 5.5f);  // accepted: smoothed by 0.5
    EXPECT_EQ(f.rig.look_point[2], 0.0f);  // no smoothed target before: the zero vector
    // Behind the aim joint: f = 0, so any difference is a move.
    f.controller.update_target(f.at(0, 0, -0.001f), nullptr, 0);
    EXPECT_FLOAT_EQ(f.rig.follow_blend, 0.01f);
    // The look point trails by one update: the first call left the zero vector there, and this one
    // stores the 5.5 that the first call produced.
    EXPECT_FLOAT_EQ(f.rig.look_point[2], 5.5f);  // the previous smoothed position
}

TEST(LookAtController, OverrideMovesByExactlyItsFraction) {
    RigFixture f;
    f.rig.target_accepted = 1;
    const LookAtController::Override o{0.25f, 1};
    f.controller.update_target(f.at(0, 0, 9), &o, 0);
    // A quarter of the way from the look point at 5 to the target at 9 gives 6.
    EXPECT_FLOAT_EQ(f.controller.smoothed_target.position[2], 5.0f + 4.0f * 0.25f);
    // Hold: the smoothing and blend stay as they were.
    f.rig.hold = 1;
    f.rig.target_smoothing = 0.3f;
    f.rig.follow_blend = 0.7f;
    // A target behind the aim joint would normally count as a move and drop the blend to 0.01, so
    // an unchanged 0.7 shows that hold is respected.
    f.controller.update_target(f.at(0, 0, -50), nullptr, 0);
    EXPECT_EQ(f.rig.target_smoothing, 0.3f);
    EXPECT_EQ(f.rig.follow_blend, 0.7f);
    // An invalid target changes nothing.
    LookTarget invalid = f.at(1, 1, 1);
    invalid.valid = 0;
    const float before = f.controller.raw_target.position[2];
    f.controller.update_target(invalid, nullptr, 9);
    EXPECT_EQ(f.controller.raw_target.position[2], before);
}

TEST(LookAtController, SetTargetAndSettingsCopiesAll) {
    RigFixture f;
    LookAtSettings s;
    s.reset();
    s.tune_b[3] = 42.0f;
    f.controller.set_target_and_settings(s, f.at(0, 0, 6));
    EXPECT_EQ(f.controller.settings.tune_b[3], 42.0f);
    EXPECT_EQ(f.rig.target_mode, 0);
}

TEST(LookAtController, NodeBlockNameIsCutOnAWholeCharacter) {
    RigFixture f;
    EXPECT_STREQ(f.controller.node_block.name, kLookAtNodeBlockName);
    EXPECT_EQ(f.controller.node_block.capacity, 2160);
    char out[64];
    std::string text(62, 'a');
    text += "\xE2\x82\xAC";  // a 3-byte character at bytes 62-64 does not fit in 63
    // The second argument is the buffer size in bytes, terminator included, and the third a limit
    // in characters. Whichever is reached first ends the copy.
    copy_utf8_bounded(out, sizeof out, 64, text.c_str());
    EXPECT_EQ(std::strlen(out), 62u);
    text = std::string(60, 'a') + "\xE2\x82\xAC" + "b";
    copy_utf8_bounded(out, sizeof out, 64, text.c_str());
    // 60 + 3 = 63 bytes fill the buffer up to its terminator, so the final "b" is left out.
    EXPECT_EQ(std::strlen(out), 63u);  // the character fits whole
    copy_utf8_bounded(out, sizeof out, 3, "abcdef");  // at most three characters
    EXPECT_STREQ(out, "abc");
}

TEST(StringTable, InternsUpToItsLimits) {
    StringTable* t = StringTable::create();
    EXPECT_EQ(t->next_free, 216);
    EXPECT_EQ(t->intern("alpha"), 0);
    EXPECT_EQ(t->intern("beta"), 1);
    EXPECT_EQ(t->intern("alpha"), 0);
    EXPECT_EQ(t->intern("Alpha"), 2);  // case is kept
    EXPECT_STREQ(t->text(1), "beta");
    EXPECT_EQ(t->hashes()[0], 0x5D8B6DABu);  // FNV-1a of "alpha", worked out apart
    for (int i = 3; i < 32; ++i) EXPECT_EQ(t->intern(("n" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(t->intern("one more"), -1);  // 32 names
    StringTable* u = StringTable::create();
    const std::string big(1000, 'x');
    EXPECT_EQ(u->intern(big.c_str()), 0);
    // The limit counts from the start offset of 216: with terminators, 216 + 1001 + 1002 = 2219,
    // which is over 2,048.
    EXPECT_EQ(u->intern((big + "y").c_str()), -1);  // past the 2,048 bytes
    engine_heap().free(t);
    engine_heap().free(u);
}

class LookAtSettingsScript : public ScriptFixture {};

TEST_F(LookAtSettingsScript, RegistryDefinesResetsAndFoldsCase) {
    // Lookup ignores case and gives nil for a name that is unknown or cleared. A clone is
    // independent: writing its tune_43 leaves the original at 0.
    run(R"(
        local r = LookAtSettingsRegistry()
        local s = r:define("Walk")
        assert(s.tune_05 == -65 and s.tune_06 == 70 and s.tune_07 == 0.5 and s.tune_01 == 0)
        assert(s.motion_a.m0 == 300 and math.abs(s.motion_b.m3 - 0.99) < 1e-6)
        assert(r:get("WALK") ~= nil)
        assert(r:get("run") == nil)
        local c = s:clone()
        c.tune_43 = 3
        assert(c.tune_43 == 3 and s.tune_43 == 0)
        assert(LookAtStyle.style_6 ~= nil and LookAtOptionEx.option_3 ~= nil)
        r:clear()
        assert(r:get("walk") == nil)
    )");
    LookAtSettingsRegistry reg;
    LookAtSettings* s = reg.define("walk");
    s->tune_a[0] = 9.0f;
    EXPECT_EQ(reg.define("WALK"), s);  // one entry for both spellings, reset on define
    EXPECT_EQ(s->tune_a[0], 0.0f);
    EXPECT_EQ(reg.count, 1);
    // With "walk" already defined, s1 to s63 fill all 64 places.
    for (int i = 1; i < 64; ++i) ASSERT_NE(reg.define(("s" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(reg.define("one too many"), nullptr);
    EXPECT_NE(reg.define("s5"), nullptr);  // an existing name still resets
    run("local r = LookAtSettingsRegistry(); for i = 1, 64 do r:define('n' .. i) end; _G.reg = r");
    // The same full registry that returns null to C++ raises an error in a script.
    EXPECT_NE(run_error("reg:define('n65')").find("at most 64"), std::string::npos);
}

}  // namespace

namespace {

TEST(LookAtSettingsRegistry, KeyIsTheCaseFoldedNameHash) {
    LookAtSettingsRegistry reg;
    LookAtSettings* s = reg.define("WALK");
    // The hash is stored signed and this value has its top bit set, so it is compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(s->name_hash), 0xA0262210u);  // FNV-1a of "walk", worked out apart
    EXPECT_EQ(reg.find_by_hash(static_cast<int32_t>(0xA0262210u)), s);
    // Only the key is folded; the name keeps the spelling it was defined with.
    EXPECT_STREQ(s->name->c_str(), "WALK");
    EXPECT_EQ(s->tune_a[4], -65.0f);
}

}  // namespace
