// FloatRecord5 from scripts: five floats and a one-byte code.
#include <gtest/gtest.h>

#include "game/ai/field/float_record5.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Sets FloatRecord5 fields from Lua and checks the range of the byte code.
class FloatRecord5Script : public ScriptFixture {};

TEST_F(FloatRecord5Script, FloatsAndByteCode) {
    run("r = FloatRecord5() r.value_5 = 2 r.code = 200");
    // The rejected value must not be stored: truncated to a byte, 300 would read back as 44
    // instead of 200.
    EXPECT_NE(run_error("r.code = 300").find("code: integer from 0 to 255 expected, got 300"), std::string::npos);
    EXPECT_EQ(number("r.code"), 200);
    EXPECT_EQ(number("r.value_5"), 2);
    EXPECT_EQ(number("r:instance_size()"), 32);
}

}  // namespace
