// Aligned text: offsets by alignment and pivot, the reported size of an empty text, and the fit
// form's size for a text wider than its box.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/ui_aligned_text.h"

namespace {

class AlignedTextTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        list_ = std::make_unique<DrawList2D>(16, 0);
    }
    // Position and size of the last text run placed.
    const TextRenderBatch::Element* last_run() {
        // A list may have no text batch at all, so both that and an empty batch give null for the
        // caller to assert on.
        if (!list_->text_batch || list_->text_batch->elements().empty()) return nullptr;
        return &list_->text_batch->elements().back();
    }
    std::unique_ptr<DrawList2D> list_;
};

TEST_F(AlignedTextTest, AlignmentsAndPivot) {
    float size[2] = {-1, -1};
    const Colour32 white{255, 255, 255, 255};
    // This first call measures the text; the expected positions below are computed from its size,
    // so they do not depend on the font's metrics.
    ui_draw_text_aligned(nullptr, &context_, list_.get(), "abcd", 100, 50, 200, 80, 5, 1.0f, &white, 1.0f, 0, 0, 0, 0,
                         size);
    const float tw = size[0], th = size[1];
    ASSERT_GT(tw, 0.0f);
    ASSERT_GT(th, 0.0f);
    // v and h are the vertical and horizontal alignment. px and py shift the box by that share of
    // its size: with 0.5 the start moves from 100 to 100 - 100 = 0 and from 50 to 50 - 40 = 10.
    struct Case {
        int v, h;
        float px, py;
        float x, y;
    } cases[] = {
        {0, 0, 0, 0, 100, 50},
        {1, 1, 0, 0, 100 + (200 - tw) / 2, 50 + (80 - th) / 2},
        {2, 2, 0, 0, 100 + (200 - tw) / 2, 50 + (80 - th) / 2},  // 2 centres like 1
        {3, 3, 0, 0, 100 + 200 - tw, 50 + 80 - th},
        {4, -1, 0, 0, 100, 50},                                   // outside 0-3: start
        {0, 0, 0.5f, 0.5f, 0, 10},                                // the box centred on the position
    };
    for (const Case& c : cases) {
        // Without clearing, the run of the measuring call or of an earlier case would still be in
        // the list.
        list_->clear();
        ui_draw_text_aligned(nullptr, &context_, list_.get(), "abcd", 100, 50, 200, 80, 5, 1.0f, &white, 1.0f, c.v,
                             c.h, c.px, c.py);
        const TextRenderBatch::Element* run = last_run();
        ASSERT_NE(run, nullptr);
        // Runs store their position as a fraction of the canvas, so it is scaled back to canvas
        // units before comparing.
        const float sx = run->x * TextRenderBatch::kCanvasWidth, sy = run->y * TextRenderBatch::kCanvasHeight;
        EXPECT_NEAR(sx, c.x, 1.0f) << c.v << "/" << c.h;
        EXPECT_NEAR(sy, c.y, 1.0f) << c.v << "/" << c.h;
    }
}

TEST_F(AlignedTextTest, EmptyTextAndFitWidth) {
    float size[2] = {-1, -1};
    // Counting runs before and after shows that an empty text adds none, whether or not a batch
    // exists yet.
    const size_t before = list_->text_batch ? list_->text_batch->visible() : 0;
    ui_draw_text_aligned(nullptr, &context_, list_.get(), "", 0, 0, 100, 20, 5, 1.0f, nullptr, 1.0f, 0, 0, 0, 0, size);
    EXPECT_EQ(size[0], 0.0f);
    EXPECT_EQ(list_->text_batch ? list_->text_batch->visible() : 0, before);
    float natural[2];
    ui_draw_text_aligned(nullptr, &context_, list_.get(), "abcdefgh", 0, 0, 1000, 20, 5, 1.0f, nullptr, 1.0f, 0, 0, 0,
                         0, natural);
    // The box is half the natural width, so the text shrinks by 0.5 in both directions and its
    // height halves too.
    ui_draw_text_fit_width(nullptr, &context_, list_.get(), "abcdefgh", 0, 0, natural[0] / 2, 20, 5, nullptr, 1.0f, 0,
                           0, 0, 0, size);
    EXPECT_NEAR(size[0], natural[0] / 2, 1.0f);  // drawn at half size
    EXPECT_NEAR(size[1], natural[1] / 2, 1.0f);
}

}  // namespace
