// The text bar: its background piece and colour, the text colour source, and the two runs' order.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/ui_text_bar.h"

namespace {

class TextBarTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        run("b = UiTextBar(env); b:set_layout(0, 0, 0, 0, 0, 400, 0, 40)");
        bar_ = object<UiTextBar>("b", g_ui_text_bar_class);
    }
    void draw() {
        bar_->invalidate();
        bar_->draw_content(&context_, nullptr, nullptr);
    }
    std::vector<const TextRenderBatch::Element*> runs() {
        std::vector<const TextRenderBatch::Element*> out;
        if (!bar_->draw_list->text_batch) return out;
        for (const auto& e : bar_->draw_list->text_batch->elements())
            if (!e.hidden) out.push_back(&e);
        return out;
    }
    UiTextBar* bar_ = nullptr;
};

TEST_F(TextBarTest, BackgroundAndRuns) {
    draw();
    ASSERT_GE(bar_->draw_list->element_count(), 1);
    EXPECT_EQ(element_style(*bar_->draw_list, 0), 485);  // skin piece 26 in style 485
    EXPECT_TRUE(runs().empty());                         // no texts: only the background
    run("b:add_left('left', UiFontId.Font5); b:add_right('first', UiFontId.Font5); b:add_right('second', UiFontId.Font5)");
    EXPECT_TRUE(runs().empty());  // adding does not invalidate: nothing until the next draw
    draw();
    auto r = runs();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1]->text, "first");
    EXPECT_GT(r[1]->x, r[2]->x);  // the first right text sits rightmost
    EXPECT_LT(r[0]->x, r[2]->x);
    EXPECT_EQ(r[0]->colour[0], 255);  // the bar's own text colour
    run("b.style_text_colour = true");
    draw();
    r = runs();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]->colour[0], 210);  // style 210: {210, 0, 7}
    EXPECT_EQ(r[0]->colour[2], 7);
    run("b:clear()");
    draw();
    EXPECT_TRUE(runs().empty());
}

TEST_F(TextBarTest, TwoLineTextIsLiftedByTwoLines) {
    const float line = context_.set_font_size(5, 1.0f);
    ASSERT_GT(line, 0.0f);
    run("b:add_left('one', UiFontId.Font5); b:add_left('two\\nlines', UiFontId.Font5)");
    draw();
    const auto r = runs();
    ASSERT_EQ(r.size(), 2u);
    const float lift = (r[0]->y - r[1]->y) * TextRenderBatch::kCanvasHeight;
    EXPECT_NEAR(lift, line, 1.0f);  // one line more above the same bottom margin
}

}  // namespace
