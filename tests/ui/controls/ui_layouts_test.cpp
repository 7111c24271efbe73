// Layout containers: one layout per update after the children, the margins value, the radial
// layout's rays and the stack layout's three stackings and alignments.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/ui_layouts.h"

namespace {

// Counts its layouts and the children's update count seen by each.
class CountingLayout : public UiLayoutContainer {
public:
    explicit CountingLayout(UiEnvironment* env) : UiLayoutContainer(env) {}
    void layout() override {
        ++layouts;
        if (child_count() > 0) child_updates_seen = static_cast<CountingLayout*>(child(0))->updates;
    }
    void update(float dt) override {
        ++updates;
        UiLayoutContainer::update(dt);
    }
    int layouts = 0;
    int updates = 0;
    int child_updates_seen = -1;
};

class LayoutTest : public WidgetFixture {
protected:
    // A fixed-size child added to `parent` (the parent holds its reference).
    UiNode* add_box(UiNode* parent, float w, float h) {
        auto* n = new UiNode(&env_, 0, 0);
        n->set_width(0, w);
        n->set_height(0, h);
        parent->add_child(n);
        n->release();
        return n;
    }
};

TEST_F(LayoutTest, LaysOutOncePerUpdateAfterChildren) {
    auto* c = new CountingLayout(&env_);
    auto* kid = new CountingLayout(&env_);
    c->add_child(kid);
    kid->release();
    c->update(0);  // a new container lays out at its first update
    EXPECT_EQ(c->layouts, 1);
    EXPECT_EQ(c->child_updates_seen, 1);  // the child was updated before the layout
    c->update(0);
    EXPECT_EQ(c->layouts, 1);
    c->set_margins(1, 2, 3, 4);
    c->set_all_margins(5);
    c->request_layout();
    c->update(0);
    EXPECT_EQ(c->layouts, 2);
    EXPECT_EQ(c->margins.fourth, 5.0f);
    c->set_margins(1, 2, 3, 4);
    c->layout_now();
    EXPECT_EQ(c->layouts, 3);
    c->update(0);  // layout_now cleared the flag
    EXPECT_EQ(c->layouts, 3);
    c->release();
}

TEST_F(LayoutTest, MarginsValue) {
    run("m = UiMargins(2); v = m:to_vec4(); m.third = 9");
    EXPECT_EQ(number("m.first + m.second + m.fourth"), 6);
    EXPECT_EQ(number("m.third"), 9);
    EXPECT_TRUE(truth("select(3, v:unpack()) == 2"));  // the copy kept its value
    run("m:set(1, 2, 3, 4)");
    EXPECT_EQ(number("m.first * 1000 + m.second * 100 + m.third * 10 + m.fourth"), 1234);
    run("m:fill(7)");
    EXPECT_EQ(number("m.first + m.fourth"), 14);
}

TEST_F(LayoutTest, RadialRaysStartAtTheTop) {
    run("r = UiRadialLayout(env); r:set_layout(0, 0, 0, 0, 0, 200, 0, 100)");
    auto* r = object<UiRadialLayout>("r", g_ui_radial_layout_class);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 4; ++i) add_box(r, 10, 10);
    r->update(0);
    // Centre (100, 50), radii 100 and 50: top, right, bottom, left, each child centred on its point.
    const float want[4][2] = {{95, -5}, {195, 45}, {95, 95}, {-5, 45}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r->child(i)->absolute_x(), want[i][0], 1.0f) << i;
        EXPECT_NEAR(r->child(i)->absolute_y(), want[i][1], 1.0f) << i;
    }
    // A rotation of a quarter turn moves the first child to the right; radius 0 stacks on the centre.
    run("r.rotation = 90; r:request_layout()");
    EXPECT_EQ(number("r.rotation"), 90);
    r->update(0);
    EXPECT_NEAR(r->child(0)->absolute_x(), 195, 1.0f);
    EXPECT_NEAR(r->child(0)->absolute_y(), 45, 1.0f);
    run("r:set_radius(0, 0); r:request_layout()");
    r->update(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r->child(i)->absolute_x(), 95, 0.5f) << i;
        EXPECT_NEAR(r->child(i)->absolute_y(), 45, 0.5f) << i;
    }
    // The container's own anchor shifts the centre by that ratio.
    run("r:set_anchor(0.5, 0)");
    r->layout_now();
    EXPECT_NEAR(r->child(0)->absolute_x() - r->absolute_x(), 95 - 100, 0.5f);
}

TEST_F(LayoutTest, StackPlacesChildren) {
    run("s = UiStackLayout(env); s:set_layout(0, 0, 0, 0, 0, 100, 0, 200)");
    auto* s = object<UiStackLayout>("s", g_ui_stack_layout_class);
    ASSERT_NE(s, nullptr);
    UiNode* a = add_box(s, 20, 30);
    UiNode* b = add_box(s, 40, 50);
    struct Case {
        int stacking, alignment;
        float spacing;
        float ay, by, ax, bx;  // absolute tops and lefts of the two children
    } cases[] = {
        {0, 0, 10, 5, 45, 0, 0},         // from the top at `third` (5)
        {0, 2, -10, 5, 25, 0, 0},        // alignment 2 acts as 0; a negative spacing overlaps
        {1, 1, 20, 50, 100, 40, 30},     // centred block of 100 in 200
        {3, 3, 10, 103, 143, 80, 60},    // from the bottom at `fourth` (7): the last child lowest
    };
    for (const Case& c : cases) {
        s->stacking = c.stacking;
        s->alignment = c.alignment;
        s->spacing = c.spacing;
        s->set_margins(0, 0, 5, 7);
        s->update(0);
        EXPECT_EQ(a->absolute_y(), c.ay) << c.stacking << "/" << c.alignment;
        EXPECT_EQ(b->absolute_y(), c.by) << c.stacking << "/" << c.alignment;
        EXPECT_EQ(a->absolute_x(), c.ax) << c.stacking << "/" << c.alignment;
        EXPECT_EQ(b->absolute_x(), c.bx) << c.stacking << "/" << c.alignment;
    }
    // Stacking 2 touches nothing, anchors included.
    a->set_anchor(0.25f, 0.75f);
    a->set_y(0, 3);
    s->stacking = 2;
    s->request_layout();
    s->update(0);
    EXPECT_EQ(a->anchor_x, 0.25f);
    EXPECT_EQ(a->y_offset, 3.0f);
}

}  // namespace
