// VectorPair: the default vector and its script members.
#include <gtest/gtest.h>

#include "game/ai/field/vector_pair.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class VectorPairScript : public ScriptFixture {};

TEST_F(VectorPairScript, DefaultsAndMembers) {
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

}  // namespace
