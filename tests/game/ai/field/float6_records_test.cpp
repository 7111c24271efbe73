// Float6 and the AiRecordValue holder of one Float6 record.
#include <gtest/gtest.h>

#include "game/ai/field/float6_records.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Runs short Lua snippets against Float6 and AiRecordValue, checking access by name and index,
// errors on bad arguments, and that assigning a record copies it.
class Float6Script : public ScriptFixture {};

TEST_F(Float6Script, Float6PropertiesAndAt) {
    run("f = Float6() f.value_6 = 6.5 f.value_1 = -1");
    // Indices are zero-based while the names start at 1, so at(5) reads value_6 and the valid
    // range is 0 to 5.
    EXPECT_EQ(number("f:at(5)"), 6.5);
    EXPECT_EQ(number("f:at(0)"), -1);
    EXPECT_EQ(number("f.value_2"), 0);
    for (const char* bad : {"f:at(6)", "f:at(-1)", "f.value_3 = 'x'"}) EXPECT_FALSE(run_error(bad).empty()) << bad;
}

TEST_F(Float6Script, AiRecordValueHoldsOneFloat6) {
    run("h = AiRecordValue()");
    EXPECT_EQ(number("h:instance_size()"), 24);
    EXPECT_EQ(number("h.record.value_6"), 0);
    run("f = Float6() f.value_2 = 1.5 f.value_6 = -3 h.record = f");
    EXPECT_EQ(number("h.record.value_2 + h.record.value_6"), -1.5);
    run("f.value_2 = 9");  // the holder keeps its own copy
    EXPECT_EQ(number("h.record.value_2"), 1.5);
    // The rejected assignment must leave the stored record intact, which the next read of -3
    // confirms.
    EXPECT_FALSE(run_error("h.record = TimedFlag()").empty());
    EXPECT_EQ(number("h.record:at(5)"), -3);
}

}  // namespace
