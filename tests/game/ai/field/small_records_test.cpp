// The small match AI records: activity spans, Float6 and the other script values.
#include <gtest/gtest.h>

#include "game/ai/field/small_records.h"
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

class SmallRecordsScript : public ScriptFixture {};

TEST_F(SmallRecordsScript, Float6PropertiesAndAt) {
    run("f = Float6() f.value_6 = 6.5 f.value_1 = -1");
    EXPECT_EQ(number("f:at(5)"), 6.5);
    EXPECT_EQ(number("f:at(0)"), -1);
    EXPECT_EQ(number("f.value_2"), 0);
    for (const char* bad : {"f:at(6)", "f:at(-1)", "f.value_3 = 'x'"}) EXPECT_FALSE(run_error(bad).empty()) << bad;
}

TEST_F(SmallRecordsScript, ActivitySpanTables) {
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

TEST_F(SmallRecordsScript, OtherRecords) {
    run("a = TimedFlag() a.update = true a.time = Int64Value(12) b = TimedFlag() b:copy(a)");
    EXPECT_TRUE(truth("b.update == true"));
    EXPECT_EQ(number("b:instance_size()"), 16);
    run("r = FloatRecord5() r.value_5 = 2 r.code = 300");
    EXPECT_EQ(number("r.code"), 300 % 256);
    EXPECT_EQ(number("r.value_5"), 2);
    EXPECT_EQ(number("r:instance_size()"), 32);
    VectorPair v;
    EXPECT_EQ(v.first[3], kDefaultVector[3]);
    EXPECT_EQ(v.second[3], kDefaultVector[3]);
    LuaBinding::push_object(L, &g_vector_pair_class.descriptor, &v);
    lua_setglobal(L, "v");
    EXPECT_EQ(number("v:instance_size()"), 32);
    v.first[2] = 3.0f;
    run("v.second = v.first");
    EXPECT_EQ(v.second[2], 3.0f);
    EXPECT_FALSE(run_error("v.first = 4").empty());
}

TEST_F(SmallRecordsScript, AiRecordValueHoldsOneFloat6) {
    run("h = AiRecordValue()");
    EXPECT_EQ(number("h:instance_size()"), 24);
    EXPECT_EQ(number("h.record.value_6"), 0);
    run("f = Float6() f.value_2 = 1.5 f.value_6 = -3 h.record = f");
    EXPECT_EQ(number("h.record.value_2 + h.record.value_6"), -1.5);
    run("f.value_2 = 9");  // the holder keeps its own copy
    EXPECT_EQ(number("h.record.value_2"), 1.5);
    EXPECT_FALSE(run_error("h.record = TimedFlag()").empty());
    EXPECT_EQ(number("h.record:at(5)"), -3);
}

}  // namespace
