// The text block: its natural height, the frame, title and body it records, the image that
// replaces the body, and the script class. Fonts are fixed-metric: 10 px a character and 24 px a
// line at size 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ui/support/skin_writers.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_text_block.h"

namespace {

// Checks how a text block measures itself and what it records for its frame, title, body text and
// body image. Text and image setters feed the measured sizes, which height() reads directly, while
// the recorded boxes and text runs change only when a draw finds the cache invalid. Setters such
// as set_text_align invalidate it, but a plain C++ member write does not, so tests that write
// members call invalidate() before drawing again. The fixture places the block at (100, 200), 500
// wide and with no explicit height, and the expected positions are worked out from there.
class TextBlockTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        // Each sprite is 16 x 16 pixels, so sizes derived from the atlas are the same whichever
        // sprite the block uses.
        for (int32_t n = 0; n < kUiAtlasCount; ++n) context_.atlas[n] = {0.0f, 0.0f, 16.0f / 2048.0f, 16.0f / 2048.0f};
        block_ = new UiTextBlock(&env_);
        block_->set_layout(0, 100, 0, 200, 0, 500, 0, 0);
    }
    void TearDown() override {
        // The block goes before the texture service is taken out of the environment, since it may
        // still hold an image from that service.
        block_->dispose();
        block_->release();
        env_.set(kEnvTextureService, nullptr);
        WidgetFixture::TearDown();
    }
    void draw() {
        ScissorStack scissor;
        block_->draw_content(&context_, &scissor, nullptr);
    }
    const std::vector<TextRenderBatch::Element>& runs() {
        // The static empty list gives the returned reference something lasting to point at when no
        // text batch was recorded.
        static const std::vector<TextRenderBatch::Element> none;
        return block_->draw_list->text_batch ? block_->draw_list->text_batch->elements() : none;
    }
    TestTextureService textures_;
    UiTextBlock* block_ = nullptr;
};

TEST_F(TextBlockTest, HeightFollowsTheBodyTextOrTheImage) {
    block_->set_text("one two three");  // one line of 24 within 450
    EXPECT_FLOAT_EQ(block_->body_text_height, 24.0f);
    EXPECT_FLOAT_EQ(block_->height(), 2 * 12.0f + 2 * 42.0f + 24.0f);
    // With the space between them the words need 550 px, more than the 450 available, so the line
    // breaks there and the body becomes 2 * 24 = 48 high.
    block_->set_text("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbb");  // 300 + 240 px: two lines
    EXPECT_FLOAT_EQ(block_->body_text_height, 48.0f);
    block_->extra_height = 5.0f;
    EXPECT_FLOAT_EQ(block_->height(), 2 * 12.0f + 2 * 42.0f + 48.0f + 5.0f);

    // With an image the margin drops from 42 to 32 on each side and the image height stands in for
    // the text height: 24 + 64 + 80 + 5 = 173.
    block_->set_body_image("badge", 80.0f);
    EXPECT_FLOAT_EQ(block_->height(), 2 * 12.0f + 2 * 32.0f + 80.0f + 5.0f);
    // The content height is 12 less than the natural height and leaves out extra_height: 168 - 12
    // = 156.
    EXPECT_FLOAT_EQ(block_->content_height(), 2 * 12.0f + 2 * 32.0f + 80.0f - 12.0f);
    // The text keeps its measurement while the image replaces it: the first line's 30 characters
    // give 300.
    EXPECT_FLOAT_EQ(block_->body_width(), 300.0f) << "the widest body line";
}

TEST_F(TextBlockTest, RecordsFrameTitleAndBody) {
    // Passing true fits title_width to the text: seven characters make 70, plus the padding.
    block_->set_title("Innings", true);
    EXPECT_FLOAT_EQ(block_->title_width, 70.0f + kTextBlockTitlePadding);
    block_->set_text("Close of play");
    draw();
    const DrawList2D& dl = *block_->draw_list;
    const float H = block_->height();
    ASSERT_EQ(dl.element_count(), 3);
    const ElementBox outer = element_box(dl, 0), header = element_box(dl, 1), body = element_box(dl, 2);
    // The outer box reaches 10 px beyond the block at the left, top and right: 100 - 10 and 600 +
    // 10 across, 200 - 10 at the top.
    EXPECT_FLOAT_EQ(outer.x0, 90.0f);
    EXPECT_FLOAT_EQ(outer.y0, 190.0f);
    EXPECT_FLOAT_EQ(outer.x1, 610.0f);
    EXPECT_FLOAT_EQ(outer.y1, 190.0f + H + 48.0f + 10.0f * kTextBlockFrameFactor);
    EXPECT_FLOAT_EQ(header.y0, 200.0f);
    EXPECT_FLOAT_EQ(header.y1, 248.0f);
    EXPECT_FLOAT_EQ(body.y0, 248.0f + kTextBlockHeaderGap);
    EXPECT_FLOAT_EQ(body.x1 - body.x0, 500.0f);

    ASSERT_EQ(runs().size(), 2u);
    // Title centred within the margins: floor(100 + 10 + (480 - 70) / 2); band centre 200 + 12.
    EXPECT_EQ(runs()[0].text, "Innings");
    // Runs are stored as fractions of a 1920 x 1080 screen, so they are scaled back to pixels
    // before comparing.
    EXPECT_FLOAT_EQ(runs()[0].x * 1920.0f, 315.0f);
    EXPECT_NEAR(runs()[0].y * 1080.0f, 212.0f, 1e-3);
    EXPECT_EQ(runs()[0].colour[0], 41);
    // Body below the header band and its gap, centred like the title, in style 206.
    EXPECT_EQ(runs()[1].text, "Close of play");
    EXPECT_FLOAT_EQ(runs()[1].x * 1920.0f, 100.0f + (500.0f - 130.0f) * 0.5f);
    EXPECT_NEAR(runs()[1].y * 1080.0f, 268.0f, 1e-3);
    EXPECT_EQ(runs()[1].colour[0], 206 & 0xFF);

    // Right alignment and an own colour; a member write alone does not rebuild.
    block_->body_gap = 100.0f;
    // The new gap is stored but the cached list is still valid, so the body stays at 268 until the
    // setters below force a rebuild.
    draw();
    EXPECT_NEAR(block_->draw_list->text_batch->elements()[1].y * 1080.0f, 268.0f, 1e-3);
    block_->set_text_align(kTextBlockRight);
    block_->set_text_colour(0x101, 2, 3, 255);
    draw();
    // Both runs end at the block's right edge, 100 + 500 = 600, and each starts its own width
    // before it.
    EXPECT_FLOAT_EQ(runs()[0].x * 1920.0f, 600.0f - 70.0f);
    EXPECT_FLOAT_EQ(runs()[1].x * 1920.0f, 600.0f - 130.0f);
    EXPECT_EQ(runs()[1].colour[0], 1) << "the low byte only";
    EXPECT_EQ(runs()[1].colour[1], 2);
    EXPECT_EQ(runs()[1].colour[2], 3);
}

TEST_F(TextBlockTest, TitleWrapsToItsWidthAndCentresInItsBand) {
    // The width has to be set before the title, because set_title wraps to the value it finds. "ab
    // cd" needs 50 px against 40, so it breaks once, and passing false leaves title_width as it
    // was.
    block_->title_width = 40.0f + kTextBlockTitlePadding;
    block_->set_title("ab cd", false);
    // Wrapped (not fitted) to the title width less its padding: every line within 40 px.
    const std::string title = block_->title->c_str();
    EXPECT_NE(title, "ab cd");
    EXPECT_EQ(std::count(title.begin(), title.end(), '\n'), 1);
    EXPECT_FLOAT_EQ(block_->title_width, 40.0f + kTextBlockTitlePadding);
    block_->set_text_align(kTextBlockLeft);
    block_->show_frame = 0;
    draw();
    EXPECT_EQ(block_->draw_list->element_count(), 0);
    ASSERT_FALSE(runs().empty());
    EXPECT_NEAR(runs()[0].y * 1080.0f, 200.0f, 1e-3) << "two lines of 24 fill the 48 band";
    // Half size in a taller band: two lines of 12 centred in 60.
    block_->title_scale = 0.5f;
    block_->title_band_height = 60.0f;
    // The two members were written directly, so without this the draw would reuse the old list.
    // The title is now 24 high and starts at 200 + (60 - 24) / 2 = 218.
    block_->invalidate();
    draw();
    ASSERT_FALSE(runs().empty());
    EXPECT_NEAR(runs()[0].y * 1080.0f, 218.0f, 1e-3);
    EXPECT_FLOAT_EQ(runs()[0].size, 0.5f * 20.0f);
    // Size 0: the title has no height and still stands at the band's centre, 200 + 60 / 2.
    block_->title_scale = 0.0f;
    block_->invalidate();
    draw();
    ASSERT_FALSE(runs().empty());
    EXPECT_NEAR(runs()[0].y * 1080.0f, 230.0f, 1e-3);
}

TEST_F(TextBlockTest, ImageReplacesTheBodyOnceLoaded) {
    block_->set_text("hidden by the image");
    block_->show_frame = 0;
    block_->set_body_image("badge", 64.0f);
    draw();
    EXPECT_EQ(block_->draw_list->element_count(), 0) << "still loading: no body";
    // The cache must stay invalid while the image loads, or the next draw would repeat the empty
    // list and the image would never appear.
    EXPECT_FALSE(block_->is_cache_valid()) << "rebuilt again once loaded";
    auto* t = static_cast<TestTexture*>(textures_.textures["badge"].get());
    t->loaded = true;
    draw();
    EXPECT_TRUE(block_->is_cache_valid());
    ASSERT_EQ(block_->draw_list->element_count(), 1);
    for (const auto& r : runs())
        EXPECT_NE(r.text, "hidden by the image");
    // The single reference is the block's own, so replacing the image has to bring the count to 0.
    EXPECT_EQ(t->references, 1);
    block_->set_body_image("other", 10.0f);
    EXPECT_EQ(t->references, 0) << "the previous image is released";
}

TEST_F(TextBlockTest, ScriptClass) {
    run(R"(
        b = UiTextBlock(env)
        b:set_layout(0, 0, 0, 0, 0, 400, 0, 0)
        b:set_title('Scorecard', true)
        b:set_text('Stumps')
        b:set_text_align(UiTextBlockAlign.left)
        b:set_text_colour(1, 2, 3, 4)
        b.extra_height = 6
        b.image_blend = 2
    )");
    EXPECT_TRUE(truth("b.title_width == 90 + 32 and b.extra_height == 6 and b.show_frame == true"));
    // The 6 of extra_height is not part of content_height: 12 + 2 * 42 + 24 = 120. "Stumps" is six
    // characters, hence 60.
    EXPECT_TRUE(truth("b.content_height == 12 + 84 + 24 and math.abs(b:body_width() - 60) < 1e-4"));
    EXPECT_TRUE(truth("b.frame_sprite_width == 16 - 4"));
    auto* b = object<UiTextBlock>("b", g_ui_text_block_class);
    ASSERT_NE(b, nullptr);
    ScissorStack scissor;
    b->draw_content(&context_, &scissor, nullptr);
    // Script properties differ in what a write does: body_padding leaves the cache valid, while
    // show_frame and title_scale below invalidate it, so each of those is checked after a fresh
    // draw.
    run("b.body_padding = 50");
    EXPECT_TRUE(b->is_cache_valid()) << "a member write only stores";
    run("b.show_frame = false");
    EXPECT_FALSE(b->is_cache_valid());
    b->draw_content(&context_, &scissor, nullptr);
    run("b.title_scale = 2");
    EXPECT_FALSE(b->is_cache_valid());
    // Blend 2 was accepted above, and 3 is the first value past the range.
    EXPECT_NE(run_error("b.image_blend = 3").find("outside"), std::string::npos);
    EXPECT_NE(run_error("b:set_text_align(7)").find("outside"), std::string::npos);
    run("b:dispose(); b = nil");
}

}  // namespace
