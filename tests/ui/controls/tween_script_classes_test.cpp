// Scripts make countdown tweens and state tween sets, and a set takes its tweens over.
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"
#include "ui/controls/state_tween_set.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/controls/ui_tweens.h"

extern LuaBoundClass g_state_tween_set_class;
extern LuaBoundClass g_countdown_tween_class;

namespace {

using TweenScripts = ScriptFixture;

TEST_F(TweenScripts, CountdownTweenMembersPointsAndIteration) {
    run("c = CountdownTween(2.5) a = Vec2Array() a:append(Float2ValueA(0, 10)) a:append(Float2ValueA(1, 20)) "
        "c.points = a c.window_divisor = 4");
    EXPECT_EQ(number("c.duration"), 2.5);  // the tween class's members come along
    EXPECT_EQ(number("c.window_divisor"), 4);
    EXPECT_EQ(number("c.points.count"), 2);
    EXPECT_TRUE(truth("c.end_time >= c.start_time"));
    run("s = '' for i, p in c:each_point() do s = s .. i .. '=' .. p.y .. ' ' end");
    EXPECT_EQ(text("s"), "1=10 2=20 ");
    run("n = 0 for _ in CountdownTween(1):each_point() do n = n + 1 end");
    EXPECT_EQ(number("n"), 0);
    EXPECT_NE(run_error("CountdownTween('soon')").find("number"), std::string::npos);
    run("c = nil collectgarbage()");
}

TEST_F(TweenScripts, StateTweenSetTakesItsTweensAndRunsTwoStates) {
    run("set = StateTweenSet() focused = CountdownTween(1) always = CountdownTween(3) "
        "set:add(UiTweenState.Focused, focused) set:add(UiTweenState.Always, always)");
    run("return set", 1);
    auto* set = static_cast<StateTweenSet*>(LuaBinding::test_native(L, &g_state_tween_set_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->state_lists[1].size(), 1u);
    ASSERT_EQ(set->state_lists[4].size(), 1u);
    UiTween* focused = set->state_lists[1][0];
    EXPECT_EQ(focused->duration, 1.0f);

    // The values handed over no longer reach their tweens; collecting them leaves the set whole.
    EXPECT_NE(run_error("return focused.duration").find("destroyed"), std::string::npos);
    run("focused = nil always = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(set->state_lists[4][0]->duration, 3.0f);

    focused->elapsed = 0.7f;
    run("set:set_state(UiTweenState.Focused) set:OnUpdate(0.1)");
    EXPECT_EQ(number("set.state"), 1);
    EXPECT_EQ(focused->elapsed, 0.0f);  // restarted on entering its state
    run("set:set_state(UiTweenState.Always)");  // the every-state value is not a state
    EXPECT_EQ(number("set.state"), 1);
    run("set:set_state(UiTweenState.Normal)");
    EXPECT_EQ(number("set.state"), 0);

    // A set inside a set; refusals leave both sides as they were.
    run("inner = StateTweenSet() set:add(UiTweenState.Normal, inner)");
    EXPECT_EQ(set->state_lists[0].size(), 1u);
    EXPECT_NE(run_error("set:add(UiTweenState.Normal, set)").find("itself"), std::string::npos);
    EXPECT_NE(run_error("set:add(UiTweenState.Normal, Vec2Array())").find("expected"), std::string::npos);
    EXPECT_NE(run_error("set:add(7, CountdownTween(1))").find("UiTweenState"), std::string::npos);
    EXPECT_EQ(set->state_lists[0].size(), 1u);
    run("set = nil inner = nil collectgarbage()");
}

}  // namespace

extern LuaBoundClass g_text_batch_entry_class;

namespace {

TEST_F(TweenScripts, ScriptsMoveRecolourAndRetextAnEntryTheyHold) {
    TextBatchEntry held;
    held.create("start", nullptr);
    LuaBinding::push_object(L, &g_text_batch_entry_class.descriptor, &held);
    lua_setglobal(L, "entry");
    run("entry:set_text('next') entry:set_position(30, 40) entry:set_font_size(18) entry:set_colour(300, -5, 10, 255)");
    EXPECT_EQ(held.text, "next");
    EXPECT_EQ(held.pixel_x, 30);
    EXPECT_EQ(held.pixel_y, 40);
    EXPECT_EQ(held.font_size, 18.0f);
    EXPECT_EQ(held.colour, 0xFF0A00FFu);  // clamped, first component lowest
    EXPECT_NE(run_error("entry:set_position('x', 1)").find("number"), std::string::npos);
    EXPECT_EQ(held.pixel_x, 30);
    run("entry:destroy()");
    EXPECT_EQ(held.has_element, 0);
    EXPECT_FALSE(truth("pcall(TextBatchEntry)"));  // scripts do not make entries
    run("entry = nil collectgarbage()");  // a held entry is not the script's to delete
    EXPECT_EQ(held.text, "next");
}

}  // namespace
