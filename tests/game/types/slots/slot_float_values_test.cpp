// The slot float values seen from scripts.
#include <gtest/gtest.h>

#include "game/types/slots/slot_float_values.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {
// Creates float value objects in Lua and reads their native fields, then goes the other way with a
// native RangeValue handed to a script. Wrongly typed assignments must raise an error.
class SlotFloatValuesScript : public ScriptFixture {
};

TEST_F(SlotFloatValuesScript, FloatsAndVectorPairs) {
    run("f = FourFloats() f.z = 2.5");
    FourFloats* f = global<FourFloats>("f", g_four_floats_class);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->x, 0.0f);
    EXPECT_EQ(f->z, 2.5f);
    EXPECT_FALSE(run_error("f.w = 'x'").empty());
    // The failed assignment must leave the old value in place.
    EXPECT_EQ(f->w, 0.0f);

    run("p = Vec2Pair() p.second = Vec2(3, 4)");
    Vec2Pair* p = global<Vec2Pair>("p", g_vec2_pair_class);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->second[0], 3.0f);
    EXPECT_EQ(p->second[1], 4.0f);
    EXPECT_EQ(p->first[0], 0.0f);
    EXPECT_FALSE(run_error("p.first = 5").empty());
    run("p:clear()");
    EXPECT_EQ(p->second[1], 0.0f);

    RangeValue r;
    r.low = 1;
    r.high = 2;
    r.extra[1] = 6;
    // Binds r itself and not a copy, which is why the script's write to r.low shows up in the
    // native object below.
    LuaBinding::push_object(L, &g_range_value_class.descriptor, &r);
    lua_setglobal(L, "r");
    EXPECT_EQ(number("r.high"), 2);
    EXPECT_EQ(number("r:instance_size()"), 16);
    run("r.low = -3");
    EXPECT_EQ(r.low, -3.0f);
    EXPECT_FALSE(run_error("x = RangeValue()").empty());  // values come from their owners only
}
}  // namespace
