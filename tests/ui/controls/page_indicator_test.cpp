// The page indicator: defaults, colour schemes, the boxes and frame it records, the highlighted
// box, set_count without a redraw and a multi-line label centred as one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/ui_page_indicator.h"

namespace {

float min_u(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    float u = e.vertices[0].u;
    for (int32_t k = 1; k < e.vertex_count; ++k) u = std::min(u, e.vertices[k].u);
    return u;
}

class PageIndicatorTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        for (int32_t i = 630; i < 680; ++i) context_.atlas[i] = {i / 1024.0f, 0.0f, (i + 10) / 1024.0f, 20 / 1024.0f};
        run("p = UiPageIndicator(env, 3); p:set_layout(0, 0, 0, 0, 0, 0, 0, 40)");
        page_ = object<UiPageIndicator>("p", g_ui_page_indicator_class);
    }
    // The sprites of the quads drawn, in order (the label's glyphs are text elements).
    std::vector<int> sprites() {
        std::vector<int> out;
        const DrawList2D& list = *page_->draw_list;
        for (int32_t i = 0; i < list.element_count(); ++i) {
            const int s = static_cast<int>(std::lround(min_u(list, i) * 1024.0f));
            if (s >= 633 && s <= 677) out.push_back(s);
        }
        return out;
    }
    void draw() { page_->draw_content(&context_, nullptr, nullptr); }
    UiPageIndicator* page_ = nullptr;
};

TEST_F(PageIndicatorTest, DefaultsAndSchemes) {
    EXPECT_EQ(page_->font_slot, 20);
    EXPECT_EQ(page_->margin, 10.0f);
    EXPECT_EQ(page_->icon, 22);
    EXPECT_EQ(page_->gap, 10.0f);
    EXPECT_EQ(page_->box_spacing, 7.0f);
    EXPECT_FLOAT_EQ(page_->box_scale, 1.1f);
    EXPECT_EQ(page_->box_count, 3);
    for (int type = 0; type < 3; ++type) {
        run("p:set_type(" + std::to_string(type) + ")");
        EXPECT_EQ(static_cast<uint32_t>(page_->selected_colour), test_style_word(469 + type)) << type;
    }
    draw();
    EXPECT_TRUE(page_->is_cache_valid());
    run("p:set_type(3)");  // keeps the colour, still invalidates
    EXPECT_EQ(static_cast<uint32_t>(page_->selected_colour), test_style_word(471));
    EXPECT_FALSE(page_->is_cache_valid());
}

TEST_F(PageIndicatorTest, FrameBoxesAndHighlight) {
    run("p:set_selected(1)");
    draw();
    EXPECT_EQ(sprites(), (std::vector<int>{675, 676, 677, 633, 634, 633}));
    run("p:set_count(5)");  // no redraw until something invalidates
    EXPECT_TRUE(page_->is_cache_valid());
    draw();
    EXPECT_EQ(sprites().size(), 6u);
    struct Case {
        int selected;
        int highlighted;
    } cases[] = {{-1, 0}, {5, 0}, {4, 1}};
    for (const Case& c : cases) {
        run("p:set_selected(" + std::to_string(c.selected) + ")");
        draw();
        const std::vector<int> s = sprites();
        EXPECT_EQ(s.size(), 3u + 5u) << c.selected;
        EXPECT_EQ(std::count(s.begin(), s.end(), 634), c.highlighted) << c.selected;
    }
    // Box height = half the node height: the box scale follows the highlighted sprite's 20 pixels.
    EXPECT_FLOAT_EQ(page_->box_scale, 40 * 0.5f / 20);
}

TEST_F(PageIndicatorTest, MultiLineLabelCentredAsABlock) {
    const float line = context_.set_font_size(20, 1.0f);
    ASSERT_GT(line, 0.0f);
    NameHandle* text = nullptr;
    name_handle_from_text(NameArg("a\nb\nc"), &text);
    name_assign(page_->label, text);
    name_release(text);
    page_->invalidate();
    draw();
    const TextRunBatch* batch = page_->draw_list->text_batch;
    ASSERT_NE(batch, nullptr);
    ASSERT_FALSE(batch->elements().empty());
    const float y = batch->elements().front().y * TextRenderBatch::kCanvasHeight;
    EXPECT_NEAR(y, (40 - 3 * line) * 0.5f, 1.0f);  // three lines centred in the 40-pixel height
}

}  // namespace
