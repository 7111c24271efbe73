/*
 * Checks that a position behaviour moves its element through the element's translation, with and
 * without clamping to the parent, and that the coercion, rectangle and text helpers hold at their
 * edges. The fixture puts a 50 wide child at left 30 in a 100 wide parent, so the child's position
 * in the parent is 30 plus the translation. Its tests set behaviour properties or call move_by,
 * then read the translation back. The geometry tests need no element tree and run without the
 * fixture.
 */
#include <cmath>

#include "objects/interaction/fw_behaviours.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

class BehaviourTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        host = FwPtr<FwViewHost>::adopt(fw_new<FwViewHost>());
        parent->view_host = host.get();
        parent->set_size(100.0f, 100.0f);
        parent->add_child(child);
        child->set_size(50.0f, 20.0f);
        child->left = 30.0f;
        behaviour = FwPtr<FwPositionBehaviour>::adopt(fw_new<FwPositionBehaviour>());
        fw_element_behaviours(child)->add(behaviour.get());
    }
    float moved_x() { return fw_element_translate(child)->x; }
    // Members are destroyed in reverse order, so the behaviour and both elements drop their
    // references before the host that the parent points to.
    FwPtr<FwViewHost> host;
    Owned<> parent, child;
    FwPtr<FwPositionBehaviour> behaviour;
};

TEST_F(BehaviourTest, ClampKeepsTheElementInsideItsParent) {
    FwValue::set_bool(behaviour.get(), g_fw_prop_position_clamp, true);  // moves to (0, 0) first
    // Position 0 means a translation of -30 here, so the first move has to be cleared before the
    // cases start from a known place.
    fw_element_translate(child)->x = 0.0f;
    fw_element_translate(child)->y = 0.0f;
    struct Case {
        float width, dx, expected;
    };
    // With width 50, a move of 40 would end at 30 + 40 + 50 = 120, so it is cut to 20 and the
    // right edge lands on 100. A move of -100 stops at -30, the parent's left edge. A child of 150
    // cannot fit, and both directions then align its left edge, again -30.
    const Case cases[] = {{50, 40, 20}, {50, -100, -30}, {50, 10, 10}, {150, 10, -30}, {150, -5, -30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        child->set_size(c.width, 20.0f);
        fw_element_translate(child)->x = 0.0f;
        behaviour->move_by(c.dx, 0.0f);
        EXPECT_FLOAT_EQ(moved_x(), c.expected);
    }
}

TEST_F(BehaviourTest, WithoutClampMovesUnchanged) {
    // Moves add up: 40 - 100 = -60, which puts the left edge at -30, outside the parent.
    behaviour->move_by(40.0f, 0.0f);
    behaviour->move_by(-100.0f, 0.0f);
    EXPECT_FLOAT_EQ(moved_x(), -60.0f);
}

TEST_F(BehaviourTest, NaNPositionsMoveAsZeroAndSuppressStopsMoves) {
    FwValue::set_bool(behaviour.get(), g_fw_prop_position_clamp, true);  // X and Y still NaN: to (0, 0)
    EXPECT_FLOAT_EQ(moved_x(), -30.0f);
    EXPECT_FLOAT_EQ(fw_element_translate(child)->y, 0.0f);
    // The property is a position in the parent, not an offset: 40 is reached with a translation of
    // 10.
    FwValue::set_float(behaviour.get(), g_fw_prop_position_x, 40.0f);
    EXPECT_FLOAT_EQ(child->left + moved_x(), 40.0f);
    behaviour->suppress = 1;
    FwValue::set_float(behaviour.get(), g_fw_prop_position_x, 10.0f);
    FwValue::set_float(behaviour.get(), g_fw_prop_position_y, 10.0f);
    EXPECT_FLOAT_EQ(child->left + moved_x(), 40.0f);
}

TEST(GeometryTest, CoerceUnit) {
    const float cases[][2] = {{-1.0f, 0.0f}, {NAN, 0.0f}, {0.25f, 0.25f}, {kFwUnitK * 4, kFwUnitK}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        // No case expects -7, so a call that returned true without writing its result would be
        // caught.
        float out = -7.0f;
        EXPECT_TRUE(fw_coerce_unit(nullptr, &c[0], &out));
        EXPECT_EQ(out, c[1]);
    }
}

TEST(GeometryTest, RectTransforms) {
    FwRect unbounded{1, 2, INFINITY, 5};
    // Applied to x = 1 this would give 2 * 1 + 1 = 3; the infinite width makes the transform leave
    // x at 1.
    const FwAffine2D scale{2, 0, 0, 2, 1, 1};
    FwRect::transform_affine(&unbounded, &scale);
    EXPECT_EQ(unbounded.x, 1.0f);
    EXPECT_TRUE(std::isinf(unbounded.width));
    FwMatrix4 projective{};
    projective.m[0][0] = projective.m[1][1] = projective.m[3][3] = 1;
    projective.m[0][3] = 0.5f;
    FwRect r2 = unbounded;
    FwRect::transform(&r2, &projective);
    EXPECT_TRUE(std::isinf(r2.width));

    // A 90 degree rotation swaps width and height.
    FwRect r{0, 0, 4, 2};
    // Maps (x, y) to (-y, x), so the corner (4, 2) lands on (-2, 4) and the bounds start at x =
    // -2.
    const FwAffine2D rotate{0, 1, -1, 0, 0, 0};
    FwRect::transform_affine(&r, &rotate);
    EXPECT_FLOAT_EQ(r.width, 2.0f);
    EXPECT_FLOAT_EQ(r.height, 4.0f);
    EXPECT_FLOAT_EQ(r.x, -2.0f);

    // Projective: w = 1 + 0.5 x, so (2, 0) lands on (1, 0).
    FwRect p{0, 0, 2, 2};
    FwRect::transform(&p, &projective);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.width, 1.0f);
    // The height stays 2 because the corner (0, 2) has w = 1, while (2, 2) shrinks to (1, 1).
    EXPECT_FLOAT_EQ(p.height, 2.0f);
}

TEST(GeometryTest, ContainsAndNoCaseCompare) {
    const FwRect outer{0, 0, 10, 10};
    // The second lies within the outer bounds but has no area, which counts as not contained; the
    // third ends at 5 + 6 = 11, past 10.
    const FwRect inside{1, 1, 2, 2}, zero_width{1, 1, 0, 2}, sticking_out{5, 5, 6, 1};
    EXPECT_TRUE(FwRect::contains(&outer, &inside));
    EXPECT_FALSE(FwRect::contains(&outer, &zero_width));
    EXPECT_FALSE(FwRect::contains(&outer, &sticking_out));
    const FwRect endless{0, 0, INFINITY, INFINITY};
    EXPECT_TRUE(FwRect::contains(&endless, &sticking_out));
    EXPECT_EQ(fw_text_compare_nocase("Apple", "aPPLE"), 0);
    EXPECT_EQ(fw_text_compare_nocase("abc", "abd"), -1);
    EXPECT_EQ(fw_text_compare_nocase("ab", "a"), 1);
    EXPECT_EQ(fw_text_compare_nocase("a\xC3", "a"), -1);  // signed bytes: 0xC3 is -61, below the terminator
}

TEST_F(BehaviourTest, RatioPropertiesAreCoerced) {
    Owned<> e;
    FwType* ratio = fw_type_ratio_behaviour();
    ASSERT_NE(ratio, nullptr);
    // Any property object of the ratio type: use the type's own class through the factory-less path.
    class Ratio final : public FwBehaviour {
    public:
        Ratio() : FwBehaviour(FwElement::type()) {}
        FwType* get_type() const override { return fw_type_ratio_behaviour(); }
    };
    auto r = FwPtr<Ratio>::adopt(fw_new<Ratio>());
    FwValue::set_float(r.get(), g_fw_prop_ratio_first, 3.0f);
    FwValue::set_float(r.get(), g_fw_prop_ratio_second, -2.0f);
    EXPECT_EQ(FwValue::get_float(r.get(), g_fw_prop_ratio_first), kFwUnitK);
    EXPECT_EQ(FwValue::get_float(r.get(), g_fw_prop_ratio_second), 0.0f);
    // Mode is never set here, so this reads the value the property starts with.
    EXPECT_EQ(FwValue::get_int(r.get(), g_fw_prop_ratio_mode), 15);
}

}  // namespace
