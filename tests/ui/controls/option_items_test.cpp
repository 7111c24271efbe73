// Option menu rows: the choice row's pointer answers, title fitting down to the minimum size and
// the two-line fallback, the value row's formatted value, and the slider row's option names,
// marker formatting, track answers and empty range.
#include "ui/controls/option_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_list_item_kinds.h"
#include "ui/widgets/ui_widget_constants.h"

namespace {

namespace oi = option_items;

class OptionItemsTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Arrow sprite 20 x 10 pixels at scale 1.
        context_.atlas[oi::kArrowSprite] = {0.0f, 0.0f, 20.0f / kAtlasPixelScale, 10.0f / kAtlasPixelScale};
    }
    // A row at the origin, w wide and 40 high, with scales of 1 and an inset of 40. It draws into
    // the fixture's list, so the drawing can be inspected afterwards.
    UiItemRow row(float w = 400.0f) { return UiItemRow{nullptr, &list_, &context_, 0.0f, 0.0f, w, 40.0f, 1.0f, 1.0f, 40.0f}; }
    // The pointer answer as "left,right" / "icon" / "" (nothing).
    std::string press(UiChoiceItem& item, float px, bool selected = true, bool pressed = true) {
        PointerEventState e{px, 20.0f, false, false, pressed, 0, false};
        uint8_t custom = 0;
        const int top = lua_gettop(L);
        const int32_t n = item.handle_input(L, &e, &custom, selected, row());
        // The returned number must match what was really left on the Lua stack, otherwise the
        // script caller would read wrong results.
        EXPECT_EQ(lua_gettop(L), top + n);
        if (n == 0) return "";
        std::string out;
        for (const char* k : {oi::kLeftKey, oi::kRightKey, oi::kIconKey}) {
            lua_getfield(L, -1, k);
            // A missing key is left out while a false one is written as "=0", so "left=1 right=0 "
            // differs from an answer without a right key.
            if (!lua_isnil(L, -1)) out += std::string(k) + "=" + (lua_toboolean(L, -1) ? "1" : "0") + " ";
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return out;
    }
    DrawList2D list_{64, 0};
};

TEST_F(OptionItemsTest, ChoicePointerAnswers) {
    UiChoiceItem item;
    NameHandle* v = StringPool::instance().intern("On");
    // The item owns a reference to its value text, so the old one is released before the new
    // handle takes its place. The item then owns the new reference, and the test does not release
    // it.
    name_release(item.value_text);
    item.value_text = v;  // value mode: X = 400 - 40, arrows from B = 366, R = 380
    item.shows_arrows = 1;
    item.offers_action = 1;
    // The arrows are 20 wide and react up to 10 beyond their outer sides: from 366 - 10 = 356 to
    // 380 + 20 + 10 = 410, both ends included. Their areas overlap, so 383 answers left and right
    // together.
    struct {
        float px;
        const char* want;
    } cases[] = {{355.0f, "icon=1 "},           {356.0f, "left=1 right=0 "}, {383.0f, "left=1 right=1 "},
                 {410.0f, "left=0 right=1 "},   {411.0f, "icon=1 "},         {100.0f, "icon=1 "}};
    for (const auto& c : cases) EXPECT_EQ(press(item, c.px), c.want) << c.px;
    item.offers_action = 0;
    EXPECT_EQ(press(item, 100.0f), "") << "off the arrows without the icon: nothing";
    EXPECT_EQ(press(item, 383.0f, false), "") << "a row that is not selected answers nothing";
    EXPECT_EQ(press(item, 383.0f, true, false), "") << "nor without a press";
    // With the arrows off, the same 383 that hit both of them now falls through to the icon
    // answer.
    item.shows_arrows = 0;
    item.offers_action = 1;
    EXPECT_EQ(press(item, 383.0f), "icon=1 ");
}

TEST_F(OptionItemsTest, TitleFitsDownToTheMinimumThenWrapsToTwoLines) {
    // "ab" is 2 x 10 x 2 = 40 wide and keeps its size of 2. The longer titles do not fit on one
    // line even at the minimum size and are wrapped between words; what does not fit on the second
    // line, such as "eeeeee", is dropped.
    struct {
        const char* title;
        float width;
        float size;
        const char* text;
    } cases[] = {
        {"ab", 90.0f, 2.0f, "ab"},
        {"aaaaaa bbbbbb cccccc", 90.0f, oi::kMinSize, "aaaaaa bbbbbb\ncccccc"},
        {"aaaaaa bbbbbb cccccc dddddd eeeeee", 90.0f, oi::kMinSize, "aaaaaa bbbbbb\ncccccc dddddd"},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a size that was never written would fail the
        // comparison.
        float size = -1.0f;
        EXPECT_EQ(option_fit_title(&context_, c.title, 5, c.width, 2.0f, &size), c.text) << c.title;
        EXPECT_NEAR(size, c.size, 1e-4) << c.title;
    }
    // A title of 9 characters is 9 x 10 x size wide: under 90 first at the step below 1.
    float size = 0.0f;
    option_fit_title(&context_, "abcdefghi", 5, 90.0f, 2.0f, &size);
    EXPECT_LT(size, 1.0f);
    EXPECT_GT(size, 0.9f);

    UiChoiceItem item;
    NameHandle* t = StringPool::instance().intern("aaaaaa bbbbbb cccccc");
    name_release(item.name);
    item.name = t;
    item.draw(row(100.0f), false);  // width (0 + 100) - 40 inset: one word a line, the third cut
    ASSERT_NE(list_.text_batch, nullptr);
    EXPECT_EQ(list_.text_batch->elements().back().text, "aaaaaa\nbbbbbb");
}

TEST_F(OptionItemsTest, ScriptClassesAndSliderRows) {
    run("c = UiChoiceItem(); v = UiValueItem(); s = UiSliderItem()");
    // The default icon is compared with a fresh lookup for input code 56, so the test holds
    // whatever number that lookup gives.
    EXPECT_TRUE(truth("c.value_wide == false and c.right_title == false and c.icon == " +
                      std::to_string(ui_input_code_icon(56))));
    run("v.value = 'x'");
    EXPECT_EQ(text("v.value"), "x");
    run("v.format_value = true; v.value = 'x'; v.icon_right = true");
    EXPECT_EQ(text("v.value"), "< x >");
    // A marker of -1 is the default and stands for no marker; the track checks below set it back
    // to that.
    EXPECT_TRUE(truth("s.bar_width == 161 and s.marker == -1 and s.show_title and not s.from_minimum"));

    auto* s = object<UiSliderItem>("s", g_ui_slider_item_class);
    ASSERT_NE(s, nullptr);
    run("s.show_value = true; s.value = 0.5; s.marker = 0.5; s.maximum = 2");
    EXPECT_EQ(s->value_text(), "0.5 / 2") << "a marker equal to the value formats without it";
    // With a marker that differs from the value, the text runs marker, value, maximum: "1 > 0.5 /
    // 2".
    run("s.marker = 1");
    EXPECT_EQ(s->value_text(), "1 > 0.5 / 2");

    // The track answers 0 left of it and the maximum past its end.
    run("s.marker = -1");
    const UiItemRow r = row();
    // Works out the track's left edge from the row's right side: less the inset, the track, the
    // room for the value text and 3 more. The rounding down comes before the 3 is added back, so
    // the order matters for the exact edge.
    const float left = std::floor(r.x + r.w - r.inset - s->track_length() - kValueTextRoom - 3.0f) + 3.0f;
    // The last point lies a quarter along a track that runs from 0 to 2, which gives 0.25 x 2 =
    // 0.5. The other two lie outside it and are held to the ends.
    for (const auto& c : {std::pair<float, float>{left - 50.0f, 0.0f}, {left + s->track_length() + 5.0f, 2.0f},
                          {left + s->track_length() * 0.25f, 0.5f}}) {
        PointerEventState e{c.first, 20.0f, false, false, true, 0, false};
        uint8_t custom = 0;
        ASSERT_EQ(s->handle_input(L, &e, &custom, true, r), 1);
        lua_getfield(L, -1, "value");
        EXPECT_NEAR(lua_tonumber(L, -1), c.second, 1e-5) << c.first;
        // Removes the number and the answer table beneath it, so the next round starts with the
        // stack as it was.
        lua_pop(L, 2);
    }

    // An empty range draws the track with empty fills and a percentage of 0.
    run("s.minimum = 2; s.from_minimum = true; s.value = 2; s.show_value = false; s.show_percent = true");
    EXPECT_EQ(s->value_text(), "0");
    // Empties the list so that the count below covers this one drawing only.
    list_.clear();
    s->draw(r, false);
    int32_t empty = 0;
    for (int32_t i = 0; i < list_.element_count(); ++i) {
        const ElementBox b = element_box(list_, i);
        if (b.x1 == b.x0) ++empty;
    }
    EXPECT_EQ(empty, 2) << "the total and value fills are 0 wide";
    run("c = nil; v = nil; s = nil");
}

}  // namespace
