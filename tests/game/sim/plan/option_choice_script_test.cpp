#include <gtest/gtest.h>

#include <string>

#include "game/sim/plan/option_choice.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "tests/support/script_fixture.h"

namespace {

// A record built by a script, then filled from C++ the way the kernel leaves it.
struct ChoiceScript : ScriptFixture {
    Component5872* record = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        run("c = Component5872()");
        lua_getglobal(L, "c");
        record = static_cast<Component5872*>(LuaBinding::to_native(L, &g_component5872_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
    }
};

TEST_F(ChoiceScript, MembersShowTheResetRecordThenTheKernelsValues) {
    EXPECT_EQ(number("Component5872.instance_size()"), 5872);
    EXPECT_EQ(number("c.key:bits()"), 0);
    EXPECT_EQ(number("c.first_time:to_number()"), -1);
    EXPECT_EQ(number("c.last_time:to_number()"), -1);
    EXPECT_FALSE(truth("c.committed or c.in_range or c.recent_event"));
    record->key = 0x1234567;
    record->motion = MotionSample{{1.5f, -2.0f}, {0.0f, 1.0f}, {3.0f, 0.0f}, 640};
    record->first_time = 100;
    record->last_time = 250;
    record->in_range = 1;
    EXPECT_EQ(number("c.key:bits()"), 0x1234567);
    EXPECT_EQ(number("c.motion.position.x"), 1.5);
    EXPECT_EQ(number("c.motion.time:to_number()"), 640);
    EXPECT_EQ(number("c.last_time:to_number() - c.first_time:to_number()"), 150);
    EXPECT_TRUE(truth("c.in_range and not c.committed"));
    // Read-only: the kernel alone writes the record.
    EXPECT_NE(run_error("c.committed = true"), "");
    EXPECT_NE(run_error("c.key = PackedKey64(3)"), "");
}

TEST_F(ChoiceScript, NearNeedsCommitAndALiveTargetFarOnlyALiveTarget) {
    NameHandle* target = StringPool::instance().intern("slot_a");
    record->near.name_b = target;
    record->near.end_time = 1000;
    record->near.score = 7;
    record->far.name_c = target;
    record->far.end_time = 500;
    record->far.score = 3;
    // Not committed: no near choice, whatever its target.
    EXPECT_TRUE(truth("c:near_at(10) == nil"));
    EXPECT_EQ(number("c:far_at(10).score"), 3);
    record->committed = 1;
    EXPECT_EQ(number("c:near_at(999).score"), 7);
    const char* const none[] = {"c:near_at(1000)", "c:far_at(500)", "c:far_at(800)"};  // at or after the end
    for (const char* e : none) EXPECT_TRUE(truth(std::string(e) + " == nil")) << e;
    // Without a target a live time is not enough.
    record->near.name_b = nullptr;
    EXPECT_TRUE(truth("c:near_at(10) == nil"));
    // The choice is a copy: changing it leaves the record alone.
    run("f = c:far_at(0)");
    record->far.score = 5;
    EXPECT_EQ(number("f.score"), 3);
    EXPECT_NE(run_error("c:near_at({})"), "");
    record->far.name_c = nullptr;
    name_release(target);
}

}  // namespace
