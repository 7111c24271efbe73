/*
 * Checks from Lua that a newly constructed pair reads as zeros and that assigning a whole vector
 * to its first member raises an error.
 */
#include "game/bindings/vec4_pair.h"

#include <gtest/gtest.h>

#include <string>

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class Vec4PairScript : public ScriptFixture {};

TEST_F(Vec4PairScript, AScriptMadePairStartsZeroed) {
    EXPECT_EQ(number("Vec4Pair().second.x"), 0);
    EXPECT_EQ(number("Vec4Pair().first.w"), 0);
    EXPECT_FALSE(run_error("p = Vec4Pair() p.first = p.second").empty());
}

}  // namespace
