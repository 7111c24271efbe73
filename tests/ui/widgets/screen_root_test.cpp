// The screen root: its fixed size, the clip pushed around its subtree, relative resizing and
// fitting, and the script class.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_screen_root.h"

namespace {

// A child that records the scissor stack's depth and top entry when it draws.
class ProbeNode : public UiNode {
public:
    explicit ProbeNode(UiEnvironment* env) : UiNode(env, 0, 0) {}
    // Overrides draw itself, so it sees the stack exactly as the parent leaves it while drawing
    // its children. The entry is copied because the parent pops it before the test can look.
    void draw(ScissorStack* scissor, DrawBuffer*) override {
        depth = scissor->count;
        if (scissor->top()) top = *scissor->top();
    }
    // Starts at -1 so that a probe that was never drawn differs from one drawn with an empty
    // stack, depth 0.
    int32_t depth = -1;
    ScissorStack::Entry top{};
};

using ScreenRootTest = WidgetFixture;

TEST_F(ScreenRootTest, CoversTheScreenAndClipsOnlyWhenEnabled) {
    UiNode parent(&env_, 0, 0);
    parent.set_width(0, 300);
    parent.set_height(0, 200);
    auto* root = new UiScreenRoot(&env_);
    parent.add_child(root);
    EXPECT_FLOAT_EQ(root->width(), 1920);
    EXPECT_FLOAT_EQ(root->height(), 1080);
    EXPECT_EQ(root->width_ratio, 0);

    auto* probe = new ProbeNode(&env_);
    root->add_child(probe);
    ScissorStack scissor;
    root->draw(&scissor, nullptr);
    EXPECT_EQ(probe->depth, 0);
    root->clip_enable = 1;
    root->set_x(0, 10);
    // The first two insets move the corner: 10 + 5 = 15 and 0 + 6 = 6. The last two are added to
    // the full size, not to the far edge: 1920 - 20 = 1900 and 1080 - 40 = 1040.
    root->set_clip_insets(5, 6, -20, -40);
    root->draw(&scissor, nullptr);
    EXPECT_EQ(probe->depth, 1);
    EXPECT_EQ(probe->top.x, 15);
    EXPECT_EQ(probe->top.y, 6);
    EXPECT_EQ(probe->top.width, 1900);
    EXPECT_EQ(probe->top.height, 1040);
    EXPECT_EQ(scissor.count, 0) << "push and pop are balanced";

    // resize_relative(0, 0, 1, 1) keeps the size and fixes the absolute position.
    root->set_x(0.5f, 0);
    // Half of the parent's 300 is 150, which becomes a plain offset with the ratio set to 0.
    root->resize_relative(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(root->x_ratio, 0);
    EXPECT_FLOAT_EQ(root->x_offset, 150);
    EXPECT_FLOAT_EQ(root->width(), 1920);
    // The shift is a fraction of the new width, not the old one: 1920 * 0.5 = 960, then 0.5 * 960
    // = 480 on top of 150.
    root->resize_relative(0.5f, 0, 0.5f, 2);
    EXPECT_FLOAT_EQ(root->x_offset, 150 + 480);
    EXPECT_FLOAT_EQ(root->width(), 960);
    EXPECT_FLOAT_EQ(root->height(), 2160);
    // fit_to copies the other node's current size as fixed offsets.
    root->fit_to_node(&parent, 0.25f, 0.5f, 1, 0.5f);
    EXPECT_FLOAT_EQ(root->width(), 300);
    EXPECT_FLOAT_EQ(root->height(), 100);
    EXPECT_FLOAT_EQ(root->x_ratio, 0.25f);
    // Widening the parent afterwards must not reach the root, since the fit took a copy of the
    // size.
    parent.set_width(0, 600);
    EXPECT_FLOAT_EQ(root->width(), 300);
    probe->release();
    root->release();
    parent.dispose();
}

TEST_F(ScreenRootTest, ScriptClass) {
    run(R"(
        root = UiScreenRoot(env)
        root:set_clip(1, 2, 3, 4)
        root:set_clip_w(30)
        root.clip_enable = true
        other = UiScreenRoot(env)
        root:fit_to(other, 0, 0, 0.5, 0.5)
    )");
    // set_clip_w replaces just the third inset, so 3 becomes 30 and the other three stay as
    // set_clip left them.
    run("a, b, c, d = root.clip_insets:unpack()");
    EXPECT_TRUE(truth("a == 1 and b == 2 and c == 30 and d == 4 and root.clip_enable"));
    // Half of the other root's fixed 1920.
    EXPECT_DOUBLE_EQ(number("root.width"), 960);
    EXPECT_NE(run_error("root:fit_to(42, 0, 0, 1, 1)").find("UiNode"), std::string::npos);
    // Called with a dot, the method gets its object as a plain argument and has to check the type
    // itself.
    EXPECT_NE(run_error("UiScreenRoot.set_clip(other.context, 1, 2, 3, 4)").find("UiScreenRoot"), std::string::npos);
    run("root:dispose(); other:dispose()");
}

}  // namespace
