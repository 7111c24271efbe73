// The list item base's colour rule and input answer, and the item kinds: aligned text, swatch,
// icon label content, divider and header rows, the slider's bars and value text, the stepper's
// label, and the track-to-value answer of both number rows.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_list_item_kinds.h"

namespace {

// Draws item kinds straight into a bare DrawList2D, with no UiItemList around them, so the tests
// can read back plain element boxes and text runs. Drawing appends to list_; a test that wants its
// indices to start at 0 again replaces the list before the next draw.
class KindsTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        list_ = std::make_unique<DrawList2D>(64, 0);
    }
    // The default row spans x 100 to 700 and y 200 to 240, so its middle lies at x 400 and y 220,
    // and the trailing 44 is the side inset. The row takes the raw pointer of the current list_,
    // so build it after list_ has been replaced; a row kept from before would point at a destroyed
    // list.
    UiItemRow row(float x = 100, float y = 200, float w = 600, float h = 40) {
        return UiItemRow{nullptr, list_.get(), &context_, x, y, w, h, 1.0f, 1.0f, 44.0f};
    }
    // Dereferences text_batch unchecked, and the batch may be null when no text was drawn. Assert
    // runs() first, which answers 0 in that case.
    const TextRenderBatch::Element& run_at(size_t i) { return list_->text_batch->elements()[i]; }
    // Runs store x as a fraction of a 1920-pixel width, y likewise of 1080, so positions are
    // scaled back before they are compared with row pixels.
    float run_x(size_t i) { return run_at(i).x * 1920.0f; }
    size_t runs() { return list_->text_batch ? list_->text_batch->elements().size() : 0; }
    std::unique_ptr<DrawList2D> list_;
};

TEST_F(KindsTest, TextColourRuleAndBaseInput) {
    struct Case {
        bool enabled, custom, own, highlighted;
        int32_t style;  // -1: the custom colour
    };
    const Case cases[] = {{true, false, false, false, 110}, {true, false, false, true, 111},
                          {false, false, false, true, 112}, {false, true, false, true, -1},
                          {false, true, false, false, 112}, {true, false, true, false, 300},
                          {true, false, true, true, 301},   {false, false, true, true, 112}};
    // Enabled entries take 110 or 111, or their own 300 or 301 when own styles are on. A disabled
    // entry falls to 112 even with own styles; the custom colour replaces that while it is
    // highlighted, but not otherwise.
    for (const Case& c : cases) {
        UiListItem item;
        item.enabled = c.enabled;
        item.use_custom_colour = c.custom;
        item.use_own_styles = c.own;
        item.normal_style = 300;
        item.highlight_style = 301;
        item.custom_colour = {1, 2, 3, 4};
        const Colour32 got = item.text_colour(&context_, c.highlighted);
        if (c.style < 0) {
            EXPECT_EQ(got.r, 1);
            EXPECT_EQ(got.a, 4);
        } else {
            // The style number is read back from the two low colour bytes: style 300 arrives as r
            // 44 and g 1, and 44 + 256 = 300.
            EXPECT_EQ(got.r | (got.g << 8), c.style) << c.enabled << c.custom << c.own << c.highlighted;
        }
    }
    UiListItem item;
    // Despite the name, this sets the action flag (fifth field) and leaves the button (third
    // field) up; the base item's answer depends on the action.
    const PointerEventState press{0, 0, false, false, true, 0, false};
    const PointerEventState hover{0, 0, false, false, false, 0, false};
    uint8_t custom = 0;
    // A report needs three things together: offers_action, a true fourth argument and the action
    // flag. The calls below drop one at a time and expect 0 before the complete set gives 1.
    EXPECT_EQ(item.handle_input(L, &press, &custom, true, row()), 0) << "offers no action";
    item.offers_action = 1;
    EXPECT_EQ(item.handle_input(L, &press, &custom, false, row()), 0);
    EXPECT_EQ(item.handle_input(L, &hover, &custom, true, row()), 0);
    // Must be an ASSERT: lua_setglobal pops the report table, and without a result there would be
    // nothing of this call's to pop.
    ASSERT_EQ(item.handle_input(L, &press, &custom, true, row()), 1);
    lua_setglobal(L, "report");
    EXPECT_TRUE(truth("report.action == true"));
}

TEST_F(KindsTest, AlignedTextPlacement) {
    struct Case {
        bool centre, right, half;
        float x;
    };
    // name "abcd" is 40 wide; row x 100, width 600, inset 44.
    const Case cases[] = {{false, false, false, 144}, {false, false, true, 122}, {false, true, false, 100 + 600 - 40 - 44},
                          {false, true, true, 100 + 600 - 40 - 22}, {true, true, false, 100 + 300 - 20}};
    // Left text starts at 100 + 44 = 144, or 122 with the half inset of 22. Right text ends at the
    // inset, so it starts at 700 - 40 - 44 = 616, or 638 with the half inset. With centre and
    // right both set, centre wins: 400 - 20 = 380.
    for (const Case& c : cases) {
        list_ = std::make_unique<DrawList2D>(64, 0);
        UiLabelItem label;
        // The item already holds a name from construction, so it is released before the pointer is
        // overwritten and lost.
        name_release(label.name);
        label.name = StringPool::instance().intern("abcd");
        // The field order here is centre, half, right, unlike Case, which lists right before half.
        label.place = {static_cast<uint8_t>(c.centre), static_cast<uint8_t>(c.half), static_cast<uint8_t>(c.right)};
        EXPECT_TRUE(label.draw(row(), false));
        ASSERT_EQ(runs(), 1u);
        EXPECT_FLOAT_EQ(run_x(0), c.x) << c.centre << c.right << c.half;
        // The text top is 12 pixels above the row's middle, 220 - 12 = 208, whatever the
        // horizontal placement.
        EXPECT_FLOAT_EQ(run_at(0).y * 1080.0f, std::floor(200 + 20 - 12.0f));
    }
    // The swatch moves with the half inset; its colour bytes are the swatch's, alpha 255.
    list_ = std::make_unique<DrawList2D>(64, 0);
    UiColourSwatchItem swatch;
    swatch.place.half_inset = 1;
    swatch.swatch = {9, 8, 7};
    swatch.draw(row(), false);
    ASSERT_EQ(list_->element_count(), 2);
    const ElementBox b = element_box(*list_, 1);
    EXPECT_FLOAT_EQ(b.x1, 100 + 600 - 22);
    EXPECT_FLOAT_EQ(b.x1 - b.x0, 40 * kSwatchFraction);
    EXPECT_EQ(b.r, 9);
    EXPECT_EQ(b.a, 255);
}

TEST_F(KindsTest, ScriptKindsContentDividersAndHeaders) {
    // Gives sprite 12 a size of 32 by 16 pixels; the icon label's layout below depends on that
    // width.
    context_.atlas[12] = {0.0f, 0.0f, 32.0f / kAtlasPixelScale, 16.0f / kAtlasPixelScale};
    run(R"(
        icon = UiIconLabelItem()
        icon:set_content({sprite = 12, prefix = "ab", suffix = "xyz"})
        divider = UiDividerItem()
        header = UiHeaderItem()
        label = UiLabelItem(); label.value = 7; label.centre_text = true
        swatch = UiColourSwatchItem(); swatch.value = ColourRgb(1, 2, 3)
    )");
    EXPECT_TRUE(truth("not divider.enabled and not header.enabled and label.enabled"));
    EXPECT_TRUE(truth("header.header_kind == UiHeaderKind.kind_27 and header.colour == UiStyleId[344]"));
    EXPECT_EQ(number("label.value"), 7);
    EXPECT_EQ(number("ColourRgb(1, 2, 3).g"), 2);
    EXPECT_EQ(number("swatch.value.g"), 2);
    EXPECT_NE(run_error("swatch.value = 5").find("ColourRgb"), std::string::npos);
    EXPECT_NE(run_error("icon:set_content(5)").find("table"), std::string::npos);
    // The script global keeps the item alive while this raw pointer is used, and later script
    // calls on icon change the same object.
    auto* icon = object<UiIconLabelItem>("icon", g_ui_icon_label_item_class);
    ASSERT_NE(icon, nullptr);
    icon->draw(row(), false);
    ASSERT_EQ(runs(), 2u);
    // Prefix, sprite and suffix follow one another without gaps: "ab" covers 144 to 164 at 10
    // pixels a letter, the sprite 164 to 196, and "xyz" starts at 196.
    EXPECT_FLOAT_EQ(run_x(0), 144);
    const ElementBox sprite = element_box(*list_, 0);
    EXPECT_FLOAT_EQ(sprite.x0, 144 + 20);
    EXPECT_FLOAT_EQ(sprite.x1 - sprite.x0, 32);
    EXPECT_FLOAT_EQ(run_x(1), 144 + 20 + 32);
    // A table without sprite keeps it; without texts clears them.
    run("icon:set_content({})");
    EXPECT_EQ(icon->sprite, 12);
    EXPECT_EQ(icon->prefix->length(), 0u);
    list_ = std::make_unique<DrawList2D>(64, 0);
    icon->draw(row(), false);
    EXPECT_EQ(runs(), 0u);
    // With the prefix gone the sprite moves back to the left inset.
    EXPECT_FLOAT_EQ(element_box(*list_, 0).x0, 144);
    // A sprite outside 0-833 (a new icon label) draws nothing.
    UiIconLabelItem fresh;
    list_ = std::make_unique<DrawList2D>(64, 0);
    fresh.draw(row(), false);
    EXPECT_EQ(list_->element_count(), 0);

    // Divider: a 2-pixel line centred on the row between the insets.
    list_ = std::make_unique<DrawList2D>(64, 0);
    UiDividerItem divider;
    // Both insets come off the width, 600 - 88 = 512, so the line runs from 144 to 656, one pixel
    // either side of y 220.
    divider.draw(row(), true);
    const ElementBox line = element_box(*list_, 0);
    EXPECT_FLOAT_EQ(line.x0, 144);
    EXPECT_FLOAT_EQ(line.x1, 144 + 600 - 88);
    EXPECT_FLOAT_EQ(line.y0, 219);
    EXPECT_FLOAT_EQ(line.y1, 221);
    // Header: a band in its style, its caption in style 171 even when highlighted.
    list_ = std::make_unique<DrawList2D>(64, 0);
    UiHeaderItem header;
    name_release(header.name);
    header.name = StringPool::instance().intern("ab");
    header.draw(row(), true);
    EXPECT_EQ(element_style(*list_, 0), 344);
    // Style 171 fits in one byte, so the red byte is enough to identify it.
    EXPECT_EQ(run_at(0).colour[0], 171);
    // The uncentred caption uses half the inset, 100 + 22.
    EXPECT_FLOAT_EQ(run_x(0), 122);
    header.centre = 1;
    // Drawn into the same list, so the centred caption is run 1 and starts at 400 - 10 = 390.
    header.draw(row(), true);
    EXPECT_FLOAT_EQ(run_x(1), 100 + 300 - 10);
}

TEST_F(KindsTest, SliderBarsValueTextAndTrackInput) {
    UiSliderItem slider;
    slider.value = 1.0f;  // value = maximum fills track_width
    slider.draw(row(), false);
    ASSERT_EQ(list_->element_count(), 3);
    // The track is the 161-pixel fill plus 3 pixels on either side. Its left edge is 700 - 44 -
    // 167 - 3 = 486. Element 0 is the track, 1 the cap bar and 2 the fill.
    const float T = 161 + 6;
    const float tx = std::floor(100 + 600 - 44 - T - 3);
    const ElementBox track = element_box(*list_, 0);
    EXPECT_EQ(element_style(*list_, 0), 172);
    EXPECT_FLOAT_EQ(track.x0, tx);
    EXPECT_FLOAT_EQ(track.x1 - track.x0, T);
    EXPECT_FLOAT_EQ(element_box(*list_, 1).x1 - element_box(*list_, 1).x0, 0) << "cap 0: no cap bar";
    const ElementBox fill = element_box(*list_, 2);
    EXPECT_EQ(element_style(*list_, 2), 174);
    EXPECT_FLOAT_EQ(fill.x1 - fill.x0, 161);

    // Highlighted and centred styles, compare bars.
    list_ = std::make_unique<DrawList2D>(64, 0);
    slider.compare_value = 1.0f;
    slider.centre = 1;
    slider.draw(row(), true);
    EXPECT_EQ(element_style(*list_, 2), 175);
    EXPECT_EQ(element_style(*list_, 3), 179);

    // Value texts.
    struct Case {
        bool show_value, with_name, percent;
        float value, cap, compare;
        const char* expected;
    };
    const Case cases[] = {{true, false, false, 0.25f, 0, -1, "0.25 / 1"},
                          {true, false, false, 3, 4, -1, "3 / 4"},
                          {true, false, false, 3, 4, 2, "2 > 3 / 4"},
                          {true, true, false, 3, 4, 3, "sl 3 / 4"},
                          {false, false, true, 0.5f, 0, -1, "50"},
                          {false, false, true, 0.289f, 0, -1, "28"},
                          {false, false, false, 0.5f, 0, -1, ""}};
    // A cap of 0 shows the maximum after the slash, while a cap of 4 takes its place. A compare
    // value of 2 against 3 is put in front as "2 > 3"; -1, or one equal to the value, adds
    // nothing. Percent truncates, so 0.289 gives 28, and has no sign. With neither flag the text
    // is empty.
    for (const Case& c : cases) {
        UiSliderItem s;
        name_release(s.name);
        s.name = StringPool::instance().intern("sl");
        s.show_value = c.show_value;
        s.value_with_name = c.with_name;
        s.show_percent = c.percent;
        s.value = c.value;
        s.cap_value = c.cap;
        s.compare_value = c.compare;
        EXPECT_EQ(s.value_text(), c.expected);
    }
    // A range of zero width fills nothing.
    list_ = std::make_unique<DrawList2D>(64, 0);
    UiSliderItem flat;
    // Dividing 3 by this range would give infinity, so the bar width must not come from a plain
    // division.
    flat.maximum = 0.0f;
    flat.value = 3.0f;
    flat.draw(row(), false);
    EXPECT_FLOAT_EQ(element_box(*list_, 2).x1 - element_box(*list_, 2).x0, 0);

    // Presses: left of the track 0, past it maximum, between the share; the first button holds.
    UiSliderItem input;
    input.maximum = 10.0f;
    // Pointer positions are measured from 486 + 3 = 489 across the full 167 pixels, not the fill's
    // 161: half of 167 past 489 gives 5 of 10. Positions beyond either end are clamped to 0 or 10.
    const float left = std::floor(100 + 600 - 44 - T - 3) + 3;
    struct Press {
        float x;
        bool button, action;
        int results;
        double value;
        uint8_t custom;
    };
    const Press presses[] = {{left - 50, false, true, 1, 0.0, 0},
                             {left + T + 10, true, false, 1, 10.0, 1},
                             {left + T / 2, false, true, 1, 5.0, 0},
                             {left + 10, false, false, 0, 0.0, 0}};
    for (const Press& p : presses) {
        // Starts at a value no case expects, which shows that handle_input writes the flag even
        // when it reports nothing: 1 while the button is held, else 0.
        uint8_t custom = 7;
        const PointerEventState e{p.x, 210, p.button, false, p.action, 0, false};
        ASSERT_EQ(input.handle_input(L, &e, &custom, true, row()), p.results);
        EXPECT_EQ(custom, p.custom);
        // With 0 results no table was pushed, so there is none to pop into the global.
        if (p.results) {
            lua_setglobal(L, "report");
            EXPECT_NEAR(number("report.value"), p.value, 1e-4);
            EXPECT_TRUE(truth("report.changed == true"));
        }
    }
}

TEST_F(KindsTest, StepperLabelBadgeAndTrack) {
    UiStepperItem stepper;
    EXPECT_EQ(stepper.badge_number, -1.0f);
    stepper.draw(row(), false);
    // Runs: badge number, (empty name and detail draw nothing), the label with value + 1.
    ASSERT_EQ(runs(), 2u);
    // The badge's initial -1 is drawn as text like any other number, not treated as hidden.
    EXPECT_EQ(run_at(0).text, "-1");
    EXPECT_NE(run_at(1).text.find(" 1"), std::string::npos);
    EXPECT_EQ(list_->element_count(), 1) << "no bar without a caption";
    name_release(stepper.bar_caption);
    stepper.bar_caption = StringPool::instance().intern("cap");
    stepper.bar_fraction = 0.5f;
    list_ = std::make_unique<DrawList2D>(64, 0);
    stepper.draw(row(), false);
    // The caption adds two elements to the earlier one. The last is the filled part: the bar is a
    // quarter of the row, 150 pixels, and half of it is 75.
    ASSERT_EQ(list_->element_count(), 3);
    EXPECT_FLOAT_EQ(element_box(*list_, 2).x1 - element_box(*list_, 2).x0, 600 * 0.25f * 0.5f);

    stepper.maximum = 4.0f;
    const float T = 261 + kItemGap;
    // The stepper's track has its own width and a margin of 2 where the slider has 3, so the
    // slider's left edge can't be reused here.
    const float left = std::floor(100 + 600 - 44 - T - 2) + 2;
    uint8_t custom = 0;
    const PointerEventState e{left + T * 0.25f, 210, true, false, false, 0, false};
    ASSERT_EQ(stepper.handle_input(L, &e, &custom, true, row()), 1);
    lua_setglobal(L, "report");
    // A quarter of the way along a range of 4 reports 1. The report carries the raw value, without
    // the + 1 that the label shows.
    EXPECT_NEAR(number("report.value"), 1.0, 1e-4);
    EXPECT_EQ(custom, 1);
}

}  // namespace
