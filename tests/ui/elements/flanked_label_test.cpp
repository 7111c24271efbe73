// The flanked label: the end sprites' size limit and rounding, what invalidates the label and
// what only the node, and the methods that change nothing.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/ui_flanked_label.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

namespace {

// The script global f owns the label under test and f_ only borrows it, so f_ is good for as long
// as the script keeps that reference.
class FlankedLabelTest : public WidgetFixture {
protected:
    // The base set-up comes first because run needs its script state. The layout puts the node at
    // x 100, y 40, 300 wide and 51 high, and the expected positions below follow from these
    // numbers. A failed assert here makes gtest skip the test body.
    void SetUp() override {
        WidgetFixture::SetUp();
        run("f = UiFlankedLabel(env); f:set_layout(0, 100, 0, 40, 0, 300, 0, 51)");
        f_ = object<UiFlankedLabel>("f", g_ui_flanked_label_class);
        ASSERT_NE(f_, nullptr);
    }
    void TearDown() override {
        run("f = nil");
        WidgetFixture::TearDown();
    }
    // Gives the cap sprite a size of w by h pixels and redraws. Dividing by kAtlasPixelScale
    // cancels the scale applied when drawing, and without the invalidate the geometry of the
    // previous case could be kept.
    void sprite(float w, float h) {
        context_.atlas[6] = {0.0f, 0.0f, w / kAtlasPixelScale, h / kAtlasPixelScale};
        f_->invalidate();
        ScissorStack scissor;
        f_->draw_content(&context_, &scissor, nullptr);
    }
    UiFlankedLabel* f_ = nullptr;
};

TEST_F(FlankedLabelTest, CapsShrinkToTheHeightLimitNeverGrowAndSitAtTheEdges) {
    // Node height 51: limit floor(51 x 0.8) = 40.
    struct Case {
        // The node's right edge is 100 + 300 = 400. Case one is under the limit and keeps its
        // size: x 400 - 20 = 380, top 40 + (51 - 30) / 2 = 50.5, floored to 50. Case two is halved
        // from 80 to 40, so its width becomes 12.5, x 387.5 floors to 387 and top 45.5 to 45.
        float w, h, drawn_w, drawn_h, right_x, top;
    } cases[] = {{20, 30, 20, 30, 380, 50}, {25, 80, 12.5f, 40, 387, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        sprite(c.w, c.h);
        // Fatal on purpose, since the reads below index elements 0 and 1.
        ASSERT_EQ(f_->draw_list->element_count(), 2);
        const ElementBox left = element_box(*f_->draw_list, 0), right = element_box(*f_->draw_list, 1);
        EXPECT_FLOAT_EQ(left.x0, 100.0f);
        EXPECT_FLOAT_EQ(left.x1 - left.x0, c.drawn_w);
        EXPECT_FLOAT_EQ(left.y1 - left.y0, c.drawn_h);
        EXPECT_FLOAT_EQ(left.y0, c.top);  // floored
        EXPECT_FLOAT_EQ(right.y0, c.top);
        EXPECT_FLOAT_EQ(right.x0, c.right_x);  // floored
        EXPECT_FLOAT_EQ(right.x1 - right.x0, c.drawn_w);
        EXPECT_EQ(left.r, 0);  // the black cap colour
        EXPECT_EQ(left.a, 255);
        // The right cap is the mirror image: its texture runs right to left.
        const DrawElement2D& le = f_->draw_list->element(0);
        const DrawElement2D& re = f_->draw_list->element(1);
        EXPECT_NE(le.vertices[0].u, re.vertices[0].u);
    }
    run("f.show_caps = false");
    EXPECT_FALSE(f_->is_cache_valid());
    ScissorStack scissor;
    f_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(f_->draw_list->element_count(), 0);
}

TEST_F(FlankedLabelTest, LabelSetUpAndWhatInvalidatesIt) {
    UiText* label = f_->label;
    ASSERT_EQ(f_->child_count(), 1);
    EXPECT_EQ(label->halign, 1);
    EXPECT_EQ(label->valign, 1);
    EXPECT_FLOAT_EQ(label->text_scale, 0.5f);
    // The qualified call asks for the layout width held by the node base, not a width that UiText
    // may define itself.
    EXPECT_FLOAT_EQ(label->UiNode::width(), f_->width());

    run("f:set_text('Man of the match')");
    EXPECT_STREQ(label->text->c_str(), "Man of the match");
    run("f:set_text_fit('other', 'o', 1, 0.5, 0.5)");
    EXPECT_STREQ(label->text->c_str(), "Man of the match");

    // An unchanged text colour invalidates the node, not the label; a new one both.
    run("c = f.text_colour; c.r = 9; f.text_colour = c");
    EXPECT_EQ(label->custom_colour.r, 9);
    // Both flags are set by hand so that the next assignment alone decides which of them is
    // cleared.
    label->cache_valid = 1;
    f_->cache_valid = 1;
    run("f.text_colour = f.text_colour");
    EXPECT_TRUE(label->is_cache_valid());
    EXPECT_FALSE(f_->cache_valid);
    f_->cache_valid = 1;
    // 0.5 is the scale the label already has, so only the node is invalidated; 0.75 below is a
    // real change and reaches the label too.
    run("f.item_scale = 0.5");
    EXPECT_TRUE(label->is_cache_valid());
    EXPECT_FALSE(f_->cache_valid);
    run("f.item_scale = 0.75");
    EXPECT_FLOAT_EQ(label->text_scale, 0.75f);
    EXPECT_FALSE(label->is_cache_valid());

    label->cache_valid = 1;
    run("f:set_font(3)");
    EXPECT_EQ(label->font, 3);
    EXPECT_TRUE(label->is_cache_valid());
}

}  // namespace
