// The list backdrop: the width it reports and the width it paints, the list view's fixed width,
// the strip it clips to, attaching without invalidation, and the script class.
#include "ui/controls/list_backdrop.h"

#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_list_view.h"

namespace {

// Gives the two possible sources different widths, 500 for the list view and 700 for the item
// list, so a painted width tells which one the backdrop followed.
class ListBackdropTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        backdrop_ = new UiListBackdrop(&env_);
        // The X of 40 reappears as the left edge of the clip strip.
        backdrop_->set_x(0, 40);
        backdrop_->set_height(0, 300);
        view_ = new UiListView(&env_, 64, 0);
        view_->set_width(0, 500);
        items_ = new UiItemList(&env_);
        items_->set_width(0, 700);
    }
    void TearDown() override {
        backdrop_->release();
        view_->release();
        items_->release();
        WidgetFixture::TearDown();
    }
    // The painted width (0 when nothing is painted).
    float painted() {
        ScissorStack scissor;
        backdrop_->invalidate();
        backdrop_->draw_content(&context_, &scissor, nullptr);
        const DrawList2D& dl = *backdrop_->draw_list;
        if (dl.element_count() == 0) return 0.0f;
        EXPECT_EQ(element_style(dl, 0), kBackdropStyle);
        const ElementBox b = element_box(dl, 0);
        return b.x1 - b.x0;
    }
    UiListBackdrop* backdrop_ = nullptr;
    UiListView* view_ = nullptr;
    UiItemList* items_ = nullptr;
};

TEST_F(ListBackdropTest, WidthRules) {
    // The reported and the painted width are separate: a fixed width is reported with no list
    // attached, but painting needs a list to follow.
    backdrop_->fixed_width = 300.0f;
    EXPECT_FLOAT_EQ(backdrop_->width(), 300.0f);
    EXPECT_FLOAT_EQ(painted(), 0.0f) << "a fixed width alone paints nothing";

    backdrop_->attach_item_list(items_);
    EXPECT_FLOAT_EQ(painted(), 300.0f) << "the backdrop's own width wins over the list's";
    // A fixed width of 0 counts as not set, so the attached list's 700 takes over.
    backdrop_->fixed_width = 0.0f;
    EXPECT_FLOAT_EQ(backdrop_->width(), 700.0f);
    EXPECT_FLOAT_EQ(painted(), 700.0f);

    // The item list stays attached here, so the 500 shows precedence and not just the last source
    // left.
    backdrop_->attach_list_view(view_);
    EXPECT_FLOAT_EQ(painted(), 500.0f) << "the list view wins over the item list";
    // This field on the view is a switch, and view_width holds the number. The smaller of the two
    // widths is painted: 320 against 500 gives 320, and 900 against 500 gives 500.
    view_->fixed_width = 1;
    view_->view_width = 320.0f;
    EXPECT_FLOAT_EQ(painted(), 320.0f) << "the list view's smaller fixed width";
    view_->view_width = 900.0f;
    EXPECT_FLOAT_EQ(painted(), 500.0f);
    // The third clip value is the painted width of 500 and not the right edge at 540. The strip
    // runs from 0 to 1080, whatever the backdrop's own height of 300.
    const DrawList2D& dl = *backdrop_->draw_list;
    EXPECT_EQ(dl.clip_enabled, 1);
    EXPECT_EQ(dl.clip[0], 40);
    EXPECT_EQ(dl.clip[1], 0);
    EXPECT_EQ(dl.clip[2], 500);
    EXPECT_EQ(dl.clip[3], 1080);
}

TEST_F(ListBackdropTest, AttachingKeepsTheCacheAndTheList) {
    backdrop_->attach_item_list(items_);
    // Draws once so that there is a valid cache for the attach to leave alone.
    painted();
    ASSERT_TRUE(backdrop_->is_cache_valid());
    backdrop_->attach_list_view(view_);
    EXPECT_TRUE(backdrop_->is_cache_valid()) << "the new width shows after the next invalidation";
    EXPECT_EQ(view_->references(), 2) << "the backdrop holds the list it follows";
    // Disposing gives back the reference the backdrop took, which leaves the fixture's own for
    // TearDown to release.
    backdrop_->dispose();
    EXPECT_EQ(view_->references(), 1);
    EXPECT_EQ(backdrop_->list_view, nullptr);
}

TEST_F(ListBackdropTest, ScriptClass) {
    // A UiColumnList is accepted where a list view is expected, and the backdrop ends up holding
    // that same object.
    run("b = UiListBackdrop(env); v = UiColumnList(env); b:attach_list_view(v); b.fixed_width = 250");
    EXPECT_EQ(number("b.fixed_width"), 250);
    auto* b = object<UiListBackdrop>("b", g_ui_list_backdrop_class);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<void*>(b->list_view), static_cast<void*>(object<UiListView>("v", g_ui_list_view_class)));
    EXPECT_NE(run_error("b:attach_list_view(b)").find("UiListView"), std::string::npos);
    EXPECT_NE(run_error("b:attach_item_list(5)"), "");
    run("b = nil; v = nil");
}

}  // namespace
