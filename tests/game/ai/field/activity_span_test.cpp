// ActivitySpan: its update rule and its script tables.
#include <gtest/gtest.h>

#include "game/ai/field/activity_span.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(ActivitySpanTest, Lifecycle) {
    ActivitySpan s;
    EXPECT_EQ(s.start, -1);
    EXPECT_EQ(s.end, static_cast<int64_t>(0xC000000000000000ull));
    s.update(10, false, false, false, false);  // never active: nothing changes
    EXPECT_EQ(s.start, -1);
    EXPECT_EQ(s.end, kSpanTimeUnset);
    s.update(20, false, false, true, false);  // the first activity: end starts unset, not -1
    EXPECT_EQ(s.start, 20);
    EXPECT_EQ(s.end, -1);
    EXPECT_EQ(s.cond[2], 1);
    s.update(25, true, false, false, false);  // still active: only the conditions change
    EXPECT_EQ(s.start, 20);
    EXPECT_EQ(s.cond[0], 1);
    EXPECT_EQ(s.cond[2], 0);
    s.update(30, false, false, false, false);
    EXPECT_EQ(s.end, 30);
    EXPECT_EQ(s.cond[0], 1);  // clear updates keep the stored conditions
    s.update(35, false, false, false, false);
    EXPECT_EQ(s.end, 30);
    s.update(40, false, true, false, false);
    EXPECT_EQ(s.start, 40);
    EXPECT_EQ(s.end, -1);
    EXPECT_EQ(tick_difference(INT64_MIN, 1), INT64_MAX);
}

class ActivitySpanScript : public ScriptFixture {};

TEST_F(ActivitySpanScript, Tables) {
    run("s = ActivitySpan() s:update(Int64Value(100), false, true, false, false)");
    EXPECT_TRUE(truth("s.cond_2 and not s.cond_1"));
    run("t = {} s:to_table(t)");
    EXPECT_TRUE(truth("t.cond_2 == true and t.cond_4 == false and t.start ~= nil and t['end'] ~= nil"));
    run("s:from_table({cond_4 = true, start = Int64Value(7)})");
    lua_getglobal(L, "s");
    auto* s = static_cast<ActivitySpan*>(LuaBinding::test_native(L, &g_activity_span_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->start, 7);
    EXPECT_EQ(s->end, -1);  // absent names leave their members
    EXPECT_EQ(s->cond[1], 1);
    EXPECT_EQ(s->cond[3], 1);
    EXPECT_FALSE(run_error("s.start = Int64Value(1)").empty());  // read-only
}

}  // namespace
