// TimedFlag from scripts: fields and copy.
#include <gtest/gtest.h>

#include "game/ai/field/timed_flag.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class TimedFlagScript : public ScriptFixture {};

TEST_F(TimedFlagScript, FieldsAndCopy) {
    run("a = TimedFlag() a.update = true a.time = Int64Value(12) b = TimedFlag() b:copy(a)");
    EXPECT_TRUE(truth("b.update == true"));
    EXPECT_EQ(number("b:instance_size()"), 16);
}

}  // namespace
