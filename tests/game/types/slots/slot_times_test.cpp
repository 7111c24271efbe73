// The slot time values seen from scripts.
#include <gtest/gtest.h>

#include "game/types/slots/slot_times.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {
class SlotTimesScript : public ScriptFixture {
};

TEST_F(SlotTimesScript, TimedCodeDefaultsAndClear) {
    run("t = TimedCode()");
    // The pointer refers to the object held by the script global t, so changes made by later
    // chunks show through it without fetching it again.
    TimedCode* t = global<TimedCode>("t", g_timed_code_class);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->time, 0);
    // The empty code is 31, not 0, so zero-filled memory is not the same as a cleared TimedCode.
    EXPECT_EQ(t->code, 31);
    EXPECT_EQ(number("t:instance_size()"), 16);
    run("t.code = CueCode.Cue30 t.time = Int64Value(77)");
    EXPECT_EQ(t->code, 30);
    EXPECT_EQ(t->time, 77);
    EXPECT_TRUE(truth("t.code == CueCode.Cue30"));
    run("t:clear()");
    EXPECT_EQ(t->code, 31);
    EXPECT_EQ(t->time, 0);
}

TEST_F(SlotTimesScript, TimeMarkIsMinusOneNotUnset) {
    run("m = TimeMark()");
    TimeMark* m = global<TimeMark>("m", g_time_mark_class);
    ASSERT_NE(m, nullptr);
    // An empty mark holds -1, whereas an empty TimedCode holds time 0.
    EXPECT_EQ(m->time, -1);
    EXPECT_EQ(number("m:instance_size()"), 8);
    run("m.time = Int64Value(5) m:clear()");
    EXPECT_EQ(m->time, -1);
}
}  // namespace
