/*
 * Checks the transitions from the arithmetic upwards. Small kernel functions turn a progress and a
 * page size into an offset or an opacity, clip helpers build a rectangle around the page, and
 * transition objects combine these with properties such as the duration and whether the direction
 * is followed. The kernels hold no state, so they are called directly without a selector or a
 * storyboard.
 */
#include <gtest/gtest.h>

#include "objects/program/transitions.h"
#include "program_test_support.h"

namespace {

using TransitionTest = ProgramTest;

// Width and height differ, so a kernel that reads the wrong axis gives a wrong number.
constexpr FwTransitionSize kSize{800.0f, 600.0f};

TEST_F(TransitionTest, KernelsAtTheirEdges) {
    struct Case {
        const char* what;
        float got;
        float expected;
    };
    // The push kernels split the run in two halves. The outgoing page moves at double speed, -800
    // * 2 * 0.25 = -400 at a quarter, and then rests at -800. The incoming page waits there until
    // the half and comes back in the second one: at 0.75 it is at -800 * (1 - 0.75) * 2 = -400.
    const Case cases[] = {
        {"slide in x at 0", transition_slide_in_x(0.0f, kSize), 800.0f},
        {"slide in x at end", transition_slide_in_x(kProgressEnd, kSize), 0.0f},
        {"slide out x at 0.25", transition_slide_out_x(0.25f, kSize), -200.0f},
        {"slide in y at 0.25", transition_slide_in_y(0.25f, kSize), 450.0f},
        {"slide out y at end", transition_slide_out_y(kProgressEnd, kSize), -600.0f},
        {"push out x at 0.25", transition_push_out_x(0.25f, kSize), -400.0f},
        {"push out x at half", transition_push_out_x(0.5f, kSize), -800.0f},
        {"push out x at 0.9", transition_push_out_x(0.9f, kSize), -800.0f},
        {"push in x at 0", transition_push_in_x(0.0f, kSize), -800.0f},
        {"push in x at 0.49", transition_push_in_x(0.49f, kSize), -800.0f},
        {"push in x at half", transition_push_in_x(0.5f, kSize), -800.0f},
        {"push in x at 0.75", transition_push_in_x(0.75f, kSize), -400.0f},
        {"push in x at end", transition_push_in_x(kProgressEnd, kSize), 0.0f},
        {"fade in at 0.3", transition_fade_in(0.3f), 0.3f},
        {"fade out at 0.3", transition_fade_out(0.3f), 0.7f},
        {"zero", return_zero_float(0.7f, kSize), 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.expected) << c.what;
}

TEST_F(TransitionTest, ClipsExtendByTheMarginOnOneAxis) {
    FwObject* clip = nullptr;
    // The margin is added on both sides of one axis: y becomes -1000 and the height 600 + 2 * 1000
    // = 2600, while x and the width stay those of the page.
    transition_clip_vertical_margin(&clip, kSize, 1000.0f);
    auto* r = static_cast<FwRectGeometry*>(clip);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->x, 0.0f);
    EXPECT_EQ(r->y, -1000.0f);
    EXPECT_EQ(r->width, 800.0f);
    EXPECT_EQ(r->height, 2600.0f);
    clip->release();
    transition_clip_horizontal_margin(&clip, kSize, 1000.0f);
    r = static_cast<FwRectGeometry*>(clip);
    EXPECT_EQ(r->x, -1000.0f);
    // The same rule on the other axis gives 800 + 2 * 1000 = 2800.
    EXPECT_EQ(r->width, 2800.0f);
    EXPECT_EQ(r->height, 600.0f);
    clip->release();
    // Starts from a pointer that is not null, so a null afterwards proves that clip() wrote to the
    // slot. The address is no real object and must not be used as one.
    FwObject* none = reinterpret_cast<FwObject*>(1);
    auto* fade = static_cast<FwTransition*>(fw_transition_c_create());
    fade->clip(&none, kSize);
    EXPECT_EQ(none, nullptr);
    fade->release();
}

TEST_F(TransitionTest, PropertyDefaultsPerClass) {
    FwTransition* a = static_cast<FwTransition*>(fw_transition_a_create());
    FwTransition* b = static_cast<FwTransition*>(fw_transition_b_create());
    FwTransition* c = static_cast<FwTransition*>(fw_transition_c_create());
    FwTransition* d = static_cast<FwTransition*>(fw_transition_d_create());
    // follows_direction is one property: false on the base, true where B and D re-declare it.
    EXPECT_FALSE(FwValue::get_bool(a, g_fw_prop_transition_follows_direction));
    EXPECT_TRUE(FwValue::get_bool(b, g_fw_prop_transition_follows_direction));
    EXPECT_FALSE(FwValue::get_bool(c, g_fw_prop_transition_follows_direction));
    EXPECT_TRUE(FwValue::get_bool(d, g_fw_prop_transition_follows_direction));
    // Looking the name up on B finds the very same property object, so declaring it again changes
    // the default for B without creating a second property.
    EXPECT_EQ(fw_type_find_property(FwTransitionB::type(), fw_symbol_from_name("follows_direction")),
              g_fw_prop_transition_follows_direction);
    EXPECT_FALSE(a->direction());
    EXPECT_TRUE(b->direction());
    EXPECT_EQ(FwProgramValue::get_timespan(d, g_fw_prop_transition_duration).ticks, 0);
    EXPECT_STREQ(g_fw_prop_transition_duration->name_text(), fw_type_name(fw_type_duration()));
    for (FwTransition* t : {a, b, c, d}) t->release();
}

TEST_F(TransitionTest, CreateMakesANewObjectOfTheSameClass) {
    FwTransition* b = static_cast<FwTransition*>(fw_transition_b_create());
    FwObject* made = nullptr;
    // The call goes through the base pointer, yet the result has the type of B. It is a separate
    // object with its own reference, so both are released.
    b->create(&made);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, b);
    EXPECT_EQ(made->get_type(), FwTransitionB::type());
    EXPECT_TRUE(FwValue::get_bool(made, g_fw_prop_transition_b_inverted));
    made->release();
    b->release();
}

}  // namespace
