// SixFlagValue from scripts: defaults and fields.
#include <gtest/gtest.h>

#include "game/ai/teams/six_flag_value.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Creates the value in a script, then checks its defaults and writes from the script and from C++.
class SixFlagValueScript : public ScriptFixture {};

TEST_F(SixFlagValueScript, SixFlagValueDefaults) {
    run("v = SixFlagValue()");
    EXPECT_EQ(number("v.number"), -1);
    EXPECT_FALSE(truth("v.flag_1 or v.flag_2 or v.flag_3 or v.flag_4 or v.flag_5 or v.flag_6"));
    run("v.flag_4 = 1 v.number = 12");
    EXPECT_TRUE(truth("v.flag_4 and not v.flag_3 and v.number == 12"));
    // The comma expression pushes `v` first, and index -1 then refers to it.
    auto* v = static_cast<SixFlagValue*>(LuaBinding::test_native(L, &g_six_flag_value_class.descriptor, (lua_getglobal(L, "v"), -1)));
    ASSERT_NE(v, nullptr);
    // Script names count from 1, so flag_4 is flags[3].
    EXPECT_EQ(v->flags[3], 1);
    // Removes the pushed global.
    lua_pop(L, 1);
}

}  // namespace
