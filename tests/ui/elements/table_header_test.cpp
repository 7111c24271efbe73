// The table header: the frame's defaults it reads, captions shrunk to their columns, the four
// alignments, captions without widths, and the table-valued script properties.
#include "ui/elements/table_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/widgets/widget_fixture.h"

namespace {

class TableHeaderTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        run("h = UiTableHeader(env)");
        header_ = object<UiTableHeader>("h", g_ui_table_header_class);
        ASSERT_NE(header_, nullptr);
    }
    void TearDown() override {
        run("h = nil");
        WidgetFixture::TearDown();
    }
    // Invalidating first makes the draw pick up fields that a test has written directly. The
    // elements are returned as copies, so a result stays usable after a later draw.
    std::vector<TextRenderBatch::Element> captions() {
        ScissorStack scissor;
        header_->invalidate();
        header_->draw_content(&context_, &scissor, nullptr);
        std::vector<TextRenderBatch::Element> out;
        if (header_->draw_list->text_batch)
            for (const auto& e : header_->draw_list->text_batch->elements())
                if (!e.hidden) out.push_back(e);
        return out;
    }
    // Held by the script global h, and valid only until TearDown clears it.
    UiTableHeader* header_ = nullptr;
};

TEST_F(TableHeaderTest, FrameDefaultsTheHeaderReads) {
    EXPECT_FLOAT_EQ(header_->table_width, 1732.0f);
    EXPECT_FLOAT_EQ(header_->header_height, 40.0f);
    EXPECT_FLOAT_EQ(header_->header_left, 135.0f);
    EXPECT_FLOAT_EQ(header_->frame_left, 100.0f);
    EXPECT_EQ(header_->band_colour_a, 0xFFE2E6E5u);
    EXPECT_EQ(header_->frame_mode, 3);
    EXPECT_EQ(header_->frame_index, -1);
    // Four different bytes are used so that swapped channels would show: the input is read as
    // alpha, red, green, blue from the top byte down.
    const Colour32 c = ui_colour_from_argb(0xFF112233u);
    EXPECT_EQ(c.r, 0x11);
    EXPECT_EQ(c.g, 0x22);
    EXPECT_EQ(c.b, 0x33);
    EXPECT_EQ(c.a, 0xFF);
}

TEST_F(TableHeaderTest, CaptionsFitAndAlignInTheirColumns) {
    // Widths as shares of 1732: columns of 200 and 20 pixels, then 100 for each alignment test.
    const float a = 200.0f / 1732.0f, b = 20.0f / 1732.0f, c = 100.0f / 1732.0f;
    header_->table_width = 1732.0f;
    run("h.column_names = {'ab', 'abcd', 'x', 'xy', 'q', 'z'}");
    // The sixth caption has no width and is left out. The column left edges add up from
    // header_left: 135, 335, 355, 455 and 555.
    header_->column_widths = {a, b, c, c, c};
    // 3 aligns right, 0 left, 1 and 2 centre, and -1 falls back to left.
    header_->column_aligns = {3, 0, 1, 2, -1};
    const auto runs = captions();
    ASSERT_EQ(runs.size(), 5u) << "six captions and five widths draw five";
    // 'ab' at size 1 is 20 wide: right-aligned in 135..335.
    EXPECT_FLOAT_EQ(runs[0].x * 1920.0f, 135.0f + 200.0f - 20.0f);
    // 'abcd' is 40 wide at size 1, twice its 20-pixel column: drawn at size 0.5, line 12 high.
    EXPECT_FLOAT_EQ(runs[1].x * 1920.0f, 335.0f);
    // Captions are centred on half the 40-pixel header height. A line is 24 high at size 1, so its
    // top is at 8; at size 0.5 it is 12 high and starts at 14. Batch positions are canvas
    // fractions, hence the factor 1080, and 1920 for x.
    EXPECT_NEAR(runs[1].y * 1080.0f, 20.0f - 6.0f, 1e-3);
    EXPECT_NEAR(runs[0].y * 1080.0f, 20.0f - 12.0f, 1e-3);
    // Alignments 1 and 2 centre; below 0 is left.
    EXPECT_FLOAT_EQ(runs[2].x * 1920.0f, 355.0f + (100.0f - 10.0f) * 0.5f);
    // Two characters are 20 wide, which leaves 80 of the 100 pixels and puts the caption at 455 +
    // 40 = 495.
    EXPECT_FLOAT_EQ(runs[3].x * 1920.0f, 455.0f + (100.0f - 20.0f) * 0.5f);
    EXPECT_FLOAT_EQ(runs[4].x * 1920.0f, 555.0f);
    EXPECT_LT(runs[1].size, runs[0].size);

    // The widths and alignments from above stay set, so it is the missing names alone that leave
    // nothing to draw.
    run("h.column_names = {}");
    EXPECT_TRUE(captions().empty()) << "an empty table clears the captions";
}

TEST_F(TableHeaderTest, TablePropertiesFromScripts) {
    run("h.column_widths = {0.25, 0.5}; h.column_aligns = {TextAlign.Centre, 3}; h.column_names = {'One', 'Two'}");
    // 0.25 and 0.5 are exact in binary, so the vectors can be compared without a tolerance.
    EXPECT_EQ(header_->column_widths, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(header_->column_aligns, (std::vector<int32_t>{1, 3}));
    // Reading a property back gives a Lua table counted from 1, so names[2] is the second caption.
    EXPECT_TRUE(truth("#h.column_names == 2 and h.column_names[2] == 'Two' and h.column_widths[1] == 0.25"));
    run("h.text_colour = Colour32(1, 2, 3, 4)");
    EXPECT_EQ(header_->caption_colour.g, 2);
    // A wrong element type inside the table raises a script error, as does a plain number given in
    // place of a table.
    EXPECT_NE(run_error("h.column_widths = {'x'}"), "");
    EXPECT_NE(run_error("h.column_names = 5"), "");
    EXPECT_TRUE(truth("h.table_width == 1732 and h.header_left == 135"));
}

}  // namespace
