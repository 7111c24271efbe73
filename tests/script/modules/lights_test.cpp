/*
 * Covers lights, the list that holds them and the colour set, first through the C++ types and then
 * through Lua. The angle setters update the stored angle and the direction together, so the tests
 * check both after each call. Lights are reference counted: create gives the caller one reference
 * to release, and a list holds its own.
 */
#include "script/modules/lights.h"

#include <gtest/gtest.h>

#include <cmath>

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(Light, AnglesStoreReducedAndDirectionUsesTheGivenAngle) {
    Light* l = Light::create(0);
    l->set_yaw(370.0f);
    EXPECT_FLOAT_EQ(l->yaw, 10.0f);
    // The direction is computed from 370 as passed, although 10 is stored. Rounding makes the two
    // sines differ slightly, so the check against 10 degrees further down needs a wider tolerance.
    const float s = std::sin(370.0f * kDegToRad), c = std::cos(370.0f * kDegToRad);
    EXPECT_FLOAT_EQ(l->direction[0], s);
    EXPECT_FLOAT_EQ(l->direction[2], c);
    EXPECT_NEAR(l->direction[0], std::sin(10.0f * kDegToRad), 1e-5f);
    l->set_pitch(-30.0f);
    EXPECT_FLOAT_EQ(l->pitch, -30.0f);
    // The y component is the sine of the pitch, here sin(-30) = -0.5, and the horizontal part
    // shrinks by cos(30).
    EXPECT_NEAR(l->direction[1], -0.5f, 1e-6f);
    EXPECT_NEAR(l->direction[0], std::sin(10.0f * kDegToRad) * std::cos(30.0f * kDegToRad), 1e-5f);  // from the stored yaw
    l->set_extent(0.0f);
    EXPECT_EQ(l->extent, kMinExtent);
    l->set_extent(3.0f);
    EXPECT_EQ(l->extent, 3.0f);
    l->release();
}

TEST(Light, PassesByKind) {
    Light* one = Light::create(1);
    Light* two = Light::create(2);
    for (int pass = 0; pass < 6; ++pass) {
        const bool special = pass == 1 || pass == 2;
        EXPECT_EQ(one->affects_pass(pass), special) << pass;
        EXPECT_EQ(two->affects_pass(pass), !special) << pass;
    }
    // Either condition alone, zero brightness or a cleared enabled flag, takes a light out of
    // every pass.
    one->brightness = 0.0f;
    two->enabled = 0;
    for (int pass = 0; pass < 6; ++pass) EXPECT_FALSE(one->affects_pass(pass) || two->affects_pass(pass));
    one->release();
    two->release();
}

TEST(Light, CopyFromTakesEveryValueAndOntoItselfChangesNothing) {
    Light* a = Light::create(1);
    Light* b = Light::create(2);
    b->set_yaw(45);
    b->colour = Colour24{1, 2, 3};
    b->brightness = 0.25f;
    b->flag_c = 1;
    b->vectors[7][3] = 9.0f;
    b->name = StringPool::instance().intern("sun");
    a->copy_from(b);
    EXPECT_EQ(a->yaw, 45.0f);
    EXPECT_EQ(a->colour.g, 2);
    EXPECT_EQ(a->brightness, 0.25f);
    EXPECT_EQ(a->flag_c, 1);
    EXPECT_EQ(a->vectors[7][3], 9.0f);
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(a->kind, 1);  // the kind is the base's own
    EXPECT_EQ(b->refs, 1);  // the temporary reference is gone
    a->copy_from(a);
    EXPECT_EQ(a->yaw, 45.0f);
    EXPECT_EQ(a->refs, 1);
    a->release();
    b->release();
}

class LightScript : public ScriptFixture {};

TEST_F(LightScript, ListAndMembersFromScripts) {
    LightList list;
    Light* sun = Light::create(1);
    list.add(sun);
    // Setting primary adds no reference: the count of 1 checked at the end belongs to the list
    // entry.
    list.primary = sun;
    sun->release();  // the list keeps it
    LuaBinding::push_object(L, &g_light_list_class.descriptor, &list);
    lua_setglobal(L, "lights");
    // List positions count from 1 in scripts, so 0 and 2 are both outside a list of one and give
    // nil.
    run(R"(
        assert(lights.count == 1 and lights:has_room())
        local l = lights:at(1)
        assert(l ~= nil and lights:at(0) == nil and lights:at(2) == nil)
        assert(l.enabled and l.brightness == 1 and l.extent == 15 and l.exponent == 2 and l.flag_a and not l.flag_b)
        l.yaw = 370
        assert(math.abs(l.yaw - 10) < 1e-5)
        l.extent = -1
        assert(math.abs(l.extent - 0.1) < 1e-6)
        l.colour = Colour24(10, 20, 30)
        assert(l.colour.g == 20)
        assert(lights:primary() ~= nil)
    )");
    EXPECT_EQ(sun->refs, 1);  // pushes hold their reference only during the push
    EXPECT_EQ(sun->colour.b, 30);
}

TEST_F(LightScript, ColourSetDefaultsAndSelection) {
    // The selection and colour_at count from 0 but the named fields from 1, so selecting 2 yields
    // colour_3. The vector keeps the 0 to 255 range and has w = 0.
    run(R"(
        local s = ColourSet()
        assert(s:colour_count() == 8)
        for i = 0, 7 do local c = s:colour_at(i); assert(c.r == 255 and c.g == 255 and c.b == 255) end
        s.colour_3 = Colour24(255, 128, 0)
        s.selected = 2
        local v = s:current_vector()
        assert(v.x == 255 and v.y == 128 and v.z == 0 and v.w == 0)
        assert(s:current().g == 128)
        assert(s.colour_3.g == 128 and s.colour_1.g == 255)
        _G.s = s
    )");
    EXPECT_NE(run_error("s:colour_at(8)").find("0 to 7"), std::string::npos);
    EXPECT_NE(run_error("s.selected = 8").find("0 to 7"), std::string::npos);
    EXPECT_NE(run_error("s.colour_1 = 5").find("Colour24"), std::string::npos);
}

}  // namespace
