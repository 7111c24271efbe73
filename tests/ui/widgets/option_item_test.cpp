// The option row: value column share and text placement, label alignments and shortening, the
// selector's arrows and texts, the arrow hit boxes of a press, and the script class.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_option_item.h"
#include "ui/widgets/ui_widget_constants.h"

namespace {

class OptionItemTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        list_ = std::make_unique<DrawList2D>(64, 0);
        // Natural sizes in pixels: arrows 16x24, icon arrows 20x20, hit arrow 16 wide, keyed sprite 12x12.
        context_.atlas[715] = {0.0f, 0.0f, 16.0f / kAtlasPixelScale, 24.0f / kAtlasPixelScale};
        context_.atlas[6] = {0.0f, 0.0f, 20.0f / kAtlasPixelScale, 20.0f / kAtlasPixelScale};
        context_.atlas[5] = {0.0f, 0.0f, 16.0f / kAtlasPixelScale, 8.0f / kAtlasPixelScale};
        context_.atlas[716] = {0.0f, 0.0f, 12.0f / kAtlasPixelScale, 12.0f / kAtlasPixelScale};
    }
    // Row x 100, y 200, 1000 x 40, text size 1, margin 44. The fixed font is 10 pixels a character, 24 high.
    UiItemRow row() { return UiItemRow{nullptr, list_.get(), &context_, 100, 200, 1000, 40, 1.0f, 1.0f, 44.0f}; }
    static void set_name(UiOptionItem& item, const char* text) {
        name_release(item.name);
        item.name = StringPool::instance().intern(text);
    }
    const TextRenderBatch::Element& run_at(size_t i) { return list_->text_batch->elements()[i]; }
    float run_x(size_t i) { return run_at(i).x * 1920.0f; }
    size_t runs() { return list_->text_batch ? list_->text_batch->elements().size() : 0; }
    void fresh() { list_ = std::make_unique<DrawList2D>(64, 0); }
    std::unique_ptr<DrawList2D> list_;
};

TEST_F(OptionItemTest, ValueColumnShareAndPlacement) {
    struct Case {
        const char* value;
        int32_t alignment;
        bool half_margin, half_left;
        float label_x, value_x;
    };
    const std::string forty(40, 'v');
    // "Volume" is 60 wide. "Loud" (40): share max(110, 280) / 1000, value column 280 from x 820.
    // Forty characters (400): share 470 / 1000, column from x 630.
    const Case cases[] = {
        {"Loud", 0, false, false, 144, 820 + 44 + (280 - 88 - 40) * 0.5f},
        {"Loud", 1, false, false, std::floor(100 + 940 * 0.5f), 820 + 44 + (280 - 88 - 40) * 0.5f},
        {"Loud", 3, false, false, 100 + 1000 - 60 - 44, 820 + 44 + (280 - 88 - 40) * 0.5f},
        {"Loud", 0, false, true, 122, 820 + 44 + (280 - 88 - 40) * 0.5f},
        {"Loud", 0, true, false, 122, 820 + 22 + (280 - 44 - 40) * 0.5f},
        {"Loud", 3, true, false, 100 + 1000 - 60 - 22, 820 + 22 + (280 - 44 - 40) * 0.5f},
        {forty.c_str(), 0, false, false, 144, 630 + 44 + (470 - 88 - 400) * 0.5f},
    };
    for (const Case& c : cases) {
        fresh();
        UiOptionItem item;
        set_name(item, "Volume");
        item.set_value(c.value);
        item.alignment = c.alignment;
        item.half_margin = c.half_margin;
        item.half_left_margin = c.half_left;
        EXPECT_TRUE(item.draw(row(), false));
        ASSERT_EQ(runs(), 2u);
        EXPECT_FLOAT_EQ(run_x(0), c.label_x) << c.value << " " << c.alignment;
        EXPECT_FLOAT_EQ(run_x(1), c.value_x) << c.value << " " << c.alignment;
        EXPECT_FLOAT_EQ(run_at(1).y * 1080.0f, 208.0f);
        EXPECT_EQ(run_at(0).text, "Volume");
    }
}

TEST_F(OptionItemTest, HiddenEmptyShortenedAndDimmedValues) {
    UiOptionItem item;
    set_name(item, "Volume");
    // An empty value is not shown unless asked; a hidden one never.
    item.draw(row(), false);
    EXPECT_EQ(runs(), 1u);
    fresh();
    item.set_value("Loud");
    item.hide_value = 1;
    item.draw(row(), false);
    ASSERT_EQ(runs(), 1u);
    EXPECT_EQ(run_at(0).text, "Volume");
    fresh();
    item.show_label = 0;
    item.draw(row(), false);
    EXPECT_EQ(runs(), 0u);

    // A value of 80 characters takes the largest share (0.6: 600 of the row) and, wider than the
    // 400-pixel label column, is cut to it less the margin.
    fresh();
    UiOptionItem wide;
    set_name(wide, "Volume");
    wide.set_value(std::string(80, 'w').c_str());
    wide.draw(row(), false);
    ASSERT_EQ(runs(), 2u);
    const std::string& cut = run_at(1).text;
    EXPECT_LT(cut.size(), 80u);
    const float cut_w = context_.measure_text(cut.c_str(), wide.font, 1.0f);
    EXPECT_LE(cut_w, 400.0f - 44.0f + 40.0f) << cut;  // the cut mark may run a little over
    EXPECT_FLOAT_EQ(run_x(1), 500 + 44 + (600 - 88 - cut_w) * 0.5f);

    // A long label is shortened to the row less the margin and the truncation margin.
    fresh();
    UiOptionItem label;
    set_name(label, std::string(150, 'n').c_str());
    label.draw(row(), false);
    ASSERT_EQ(runs(), 1u);
    EXPECT_LT(run_at(0).text.size(), 150u);
    EXPECT_EQ(run_at(0).text.compare(0, 90, std::string(90, 'n')), 0);

    // A dimmed row draws at the centring share of the opacity.
    fresh();
    UiOptionItem dim;
    set_name(dim, "Volume");
    dim.dimmed = 1;
    dim.draw(row(), false);
    ASSERT_EQ(runs(), 1u);
    EXPECT_NEAR(run_at(0).colour[3], 127, 1);
}

TEST_F(OptionItemTest, SelectorArrowsAndTexts) {
    struct Case {
        bool icon_arrows, highlighted, hide, centred;
        float left, right, top;
    };
    // Value "Loud": column 280 from x 820. Arrows 16 wide: left at x0 + 16, right at x0 + 280 - 22 - 16.
    const Case cases[] = {
        {false, false, false, false, 836, 1062, 208},
        {false, true, false, false, 836 + 5, 1062 - 7, 208},
        // A hidden value with a centred label starts the column under the label: floor(100 + 940 / 2).
        {false, false, true, true, 586, 570 + 280 - 22 - 16, 208},
        {true, true, false, false, 130, 1100 - 30 - 20, 210},
    };
    for (const Case& c : cases) {
        fresh();
        UiOptionItem item;
        set_name(item, "Volume");
        item.set_value("Loud");
        item.shows_arrows = 1;
        item.icon_arrows = c.icon_arrows;
        item.arrow_offset = 30;
        item.hide_value = c.hide;
        item.alignment = c.centred ? 1 : 0;
        item.draw_overlay(row(), 5, -7, c.highlighted);
        ASSERT_EQ(list_->element_count(), 2);
        const ElementBox l = element_box(*list_, 0), r = element_box(*list_, 1);
        EXPECT_FLOAT_EQ(l.x0, c.left) << c.icon_arrows << c.highlighted << c.hide;
        EXPECT_FLOAT_EQ(r.x0, c.right) << c.icon_arrows << c.highlighted << c.hide;
        EXPECT_FLOAT_EQ(l.y0, c.top);
        EXPECT_FLOAT_EQ(l.x1 - l.x0, c.icon_arrows ? 20 : 16);
        EXPECT_EQ(l.r, c.highlighted ? 0xFF : 0xA0);
        // The left arrow is the right one mirrored.
        const DrawElement2D& le = list_->element(0);
        const DrawElement2D& re = list_->element(1);
        EXPECT_FLOAT_EQ(le.vertices[0].u, re.vertices[1].u);
        EXPECT_NE(le.vertices[0].u, re.vertices[0].u);
        EXPECT_EQ(runs(), 0u);
    }
    // The alternative text is centred in the value column; the keyed text replaces it with its sprite.
    fresh();
    UiOptionItem item;
    item.set_value("Loud");
    name_release(item.alt_text);
    item.alt_text = StringPool::instance().intern("Off");
    item.draw_overlay(row(), 0, 0, false);
    ASSERT_EQ(runs(), 1u);
    EXPECT_EQ(run_at(0).text, "Off");
    EXPECT_FLOAT_EQ(run_x(0), 820 + 44 + (280 - 88 - 30) * 0.5f);
    fresh();
    item.spare_flag = 1;
    item.draw_overlay(row(), 0, 0, false);
    ASSERT_EQ(runs(), 1u);
    ASSERT_EQ(list_->element_count(), 1);
    EXPECT_FLOAT_EQ(element_box(*list_, 0).x0, 1100 - 22 - 12);
    // The keyed text comes through the text table (a missing key shows as such).
    const std::string& keyed = run_at(0).text;
    EXPECT_EQ(keyed.compare(keyed.size() - 9, 9, "ui_option"), 0) << keyed;
}

TEST_F(OptionItemTest, PressReportsArrowsOrIcon) {
    struct Case {
        const char* value;
        int32_t alignment;
        bool icon;
        float x;
        int32_t result;  // 0 none, 1 left, 2 right, 3 icon
    };
    // With a value the anchor is 1100 - 44 = 1056; arrows 16 wide, tolerance 20, offset -120:
    // left box 916..952, right box 1072..1108. Without one, left-aligned: anchor 144, left box
    // 82..118, right 238..274; centred: anchor floor(100 + 940 / 2) = 570, left box 508..544.
    const Case cases[] = {
        {"Loud", 0, false, 916, 1}, {"Loud", 0, false, 952, 1}, {"Loud", 0, false, 953, 0},
        {"Loud", 0, false, 915, 0}, {"Loud", 0, false, 1072, 2}, {"Loud", 0, false, 1108, 2},
        {"Loud", 0, false, 1109, 0}, {"Loud", 0, true, 1109, 3}, {"", 0, false, 82, 1},
        {"", 0, false, 274, 2},     {"", 0, false, 150, 0},      {"", 1, false, 508, 1},
        {"", 1, false, 82, 0},
    };
    for (const Case& c : cases) {
        UiOptionItem item;
        set_name(item, "Volume");
        item.set_value(c.value);
        item.alignment = c.alignment;
        item.shows_arrows = 1;
        item.offers_action = c.icon;
        const PointerEventState press{c.x, 0, false, false, true, 0, false};
        uint8_t custom = 0;
        const int32_t n = item.handle_input(L, &press, &custom, true, row());
        ASSERT_EQ(n, c.result == 0 ? 0 : 1) << c.value << " " << c.x;
        if (n == 0) continue;
        lua_setglobal(L, "report");
        const char* expect = c.result == 1   ? "report.left_pressed == true and report.right_pressed == false"
                             : c.result == 2 ? "report.left_pressed == false and report.right_pressed == true"
                                             : "report.icon_pressed == true and report.left_pressed == nil";
        EXPECT_TRUE(truth(expect)) << c.value << " " << c.x;
    }
    // Only a press on the pressed item counts; without arrows a press on an icon row is the icon's.
    UiOptionItem item;
    item.shows_arrows = 1;
    item.offers_action = 1;
    const PointerEventState press{916, 0, false, false, true, 0, false};
    const PointerEventState hover{916, 0, false, false, false, 0, false};
    uint8_t custom = 0;
    EXPECT_EQ(item.handle_input(L, &press, &custom, false, row()), 0);
    EXPECT_EQ(item.handle_input(L, &hover, &custom, true, row()), 0);
    item.shows_arrows = 0;
    ASSERT_EQ(item.handle_input(L, &press, &custom, true, row()), 1);
    lua_setglobal(L, "report");
    EXPECT_TRUE(truth("report.icon_pressed == true"));
}

TEST_F(OptionItemTest, ScriptClass) {
    run(R"(
        item = UiOptionItem()
        item.value_text = "Hard"
        item.align_right = false
        item.text_scale = 1.5
        item.hide_value = true
    )");
    EXPECT_TRUE(truth("item.value_text == 'Hard'"));
    EXPECT_TRUE(truth("item.align_right and not item.align_left and item.alignment == 3"));
    run("item.align_centre = 0");
    EXPECT_EQ(number("item.alignment"), 1);
    run("item.align_left = nil");
    EXPECT_TRUE(truth("item.align_left and not item.align_centre"));
    EXPECT_TRUE(truth("item.enabled and item.show_label and not item.format_value"));
    auto* item = object<UiOptionItem>("item", g_ui_option_item_class);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->text_scale, 1.5f);
    EXPECT_TRUE(item->hide_value);
    EXPECT_EQ(item->input_icon, ui_input_code_icon(56));
    EXPECT_EQ(item->value_align, 4);
    // Setting the same value keeps the same name.
    NameHandle* before = item->value();
    run("item.value_text = 'Hard'");
    EXPECT_EQ(item->value(), before);
    // The value format writes into a 261-character buffer: longer texts are cut to 260.
    run("item.format_value = true; item.value_text = string.rep('x', 400)");
    EXPECT_EQ(item->value()->length(), 260u);
    EXPECT_NE(run_error("item.value_align = 9").find("outside"), std::string::npos);
    EXPECT_NE(run_error("item.value_text = {}").find("string"), std::string::npos);
}

}  // namespace
