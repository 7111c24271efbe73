// What new scroll lists, text nodes, list views and list items start from, and the typewriter
// text's reveal: one byte a step, whole characters only.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/widgets/ui_list_item.h"
#include "ui/widgets/ui_list_view.h"
#include "ui/widgets/ui_scroll_list.h"
#include "ui/widgets/ui_text.h"
#include "ui/widgets/ui_typewriter_text.h"

namespace {

using BaseConstruction = WidgetFixture;

// Takes the base type, so the same checks run on a plain scroll list and on a list view, which
// must not change any of these values in its own constructor.
void expect_scroll_list_defaults(const UiScrollList& list) {
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.wrap, 1);
    EXPECT_EQ(list.centre_selection, 1);
    EXPECT_EQ(list.accent_style, 107);
    EXPECT_EQ(list.alternate_style, 422);
    EXPECT_EQ(list.visible_rows, 10);
    EXPECT_EQ(list.row_height, 24.0f);
    EXPECT_EQ(list.secondary_size, -1.0f);
    EXPECT_EQ(list.scroll_key, -1);
    EXPECT_EQ(list.scroll_duration, 1.0f);
    EXPECT_EQ(list.scroll_easing, 2);
    EXPECT_EQ(list.highlight_element, -1);
    EXPECT_EQ(list.scroll_bar, nullptr);
    EXPECT_EQ(list.colour_variant_copy, 3);
    const Colour32 d = list.stripe_colour_even, e = list.stripe_colour_odd;
    // The channels are compared by their sum: 3 * 253 = 759 for the even stripe and 3 * 240 = 720
    // for the odd one.
    EXPECT_EQ(d.r + d.g + d.b, 3 * 253);
    EXPECT_EQ(e.r + e.g + e.b, 3 * 240);
    EXPECT_EQ(list.stripe_alpha, 1.0f);
}

TEST_F(BaseConstruction, ListsTextsAndItemsStartFromTheirDefaults) {
    UiScrollList sample;
    expect_scroll_list_defaults(sample);
    // The two numbers after the environment end up as the capacity and the layer of the draw list.
    UiListView view(&env_, 2048, 1024);
    expect_scroll_list_defaults(view);
    EXPECT_EQ(view.draw_list->elements.capacity, 2048);
    EXPECT_EQ(view.draw_list->layer, 1024);
    EXPECT_TRUE(view.columns.empty());
    EXPECT_TRUE(view.cell_layouts.empty());
    EXPECT_EQ(view.cursor_column, -1);
    EXPECT_EQ(view.sort_column, -1);
    EXPECT_EQ(view.home_column, -1);
    EXPECT_EQ(view.first_scrolled_column, -1);
    EXPECT_EQ(view.last_visible_column, -1);
    EXPECT_EQ(view.cell_padding, 20.0f);
    EXPECT_EQ(view.column_padding, 0.0f);
    EXPECT_EQ(view.show_leading_icon, 1);
    EXPECT_EQ(view.show_column_cursor, 1);
    EXPECT_EQ(view.view_width, 0.0f);
    EXPECT_EQ(view.list_mode, 4);
    EXPECT_EQ(view.sort_descending, 0);
    EXPECT_EQ(view.resource_service, nullptr);  // the environment holds no texture service
    view.dispose();

    UiText text(&env_);
    EXPECT_EQ(text.draw_list->elements.capacity, 8);
    EXPECT_EQ(text.draw_list->layer, 256);
    EXPECT_EQ(text.colour, 208);
    EXPECT_EQ(text.text_scale, 1.0f);
    // Compares pointers: a new text node refers to the shared empty name and not to null.
    EXPECT_EQ(text.text, g_empty_name);
    text.dispose();

    UiListItem* item = new UiListItem();
    EXPECT_EQ(item->item_code, 23);
    EXPECT_EQ(item->normal_style, 110);
    EXPECT_EQ(item->highlight_style, 111);
    EXPECT_EQ(item->enabled, 1);
    EXPECT_EQ(item->script_handle, kNoScriptHandle);
    // A disabled item has one text colour whether it is selected or not, so neither 110 nor 111
    // may come back below.
    item->enabled = 0;
    for (bool selected : {false, true}) {
        const Colour32 c = item->text_colour(&context_, selected);
        // Reads r and g as one number with r as the low byte, so 112 means r = 112 and g = 0.
        EXPECT_EQ(c.r | (c.g << 8), 112) << selected;
    }
    item->release();
}

// The visible text of every line of a typewriter text.
std::string shown(const UiTypewriterText& t) {
    // Each line is closed with a bar, so lines that are still empty show up too: "a||" is one
    // letter in the first of two lines.
    std::string s;
    for (const TextLine& line : t.lines.lines) s += line.text + "|";
    return s;
}

TEST_F(BaseConstruction, TypewriterRevealsOneByteAStepAndIsDoneAtTheFourth) {
    UiTypewriterText t(&env_);
    EXPECT_EQ(t.interval, 0.055f);
    t.set_text("abc");
    t.update(0.05f);  // not above the interval yet
    EXPECT_EQ(t.layouts, 0u);
    // The first step shows a prefix of no bytes, so three letters take four steps, and done is set
    // in the same step that shows the last letter.
    const char* expected[] = {"|", "a|", "ab|", "abc|"};
    for (int step = 0; step < 4; ++step) {
        t.update(0.056f);
        EXPECT_EQ(shown(t), expected[step]) << step;
        EXPECT_EQ(t.done, step == 3 ? 1 : 0) << step;
    }
    // A long frame reveals no more than one byte; once done, steps stop.
    const uint32_t layouts = t.layouts;
    t.update(1.0f);
    EXPECT_EQ(t.layouts, layouts);
    t.dispose();
}

TEST_F(BaseConstruction, TypewriterNeverShowsHalfACharacterAndFinishShowsEverything) {
    UiTypewriterText t(&env_);
    // The first line is four bytes long: a, the two bytes of one character, and z. Its prefixes of
    // 0 to 4 bytes take steps 0 to 4, and step 5 shows the first byte of the second line.
    t.set_text("a\xc3\xa9z\nxy");
    // The half of the two-byte character shows the last whole prefix; the step that completes a
    // line also starts the next one.
    const char* expected[] = {"||", "a||", "a||", "a\xc3\xa9||", "a\xc3\xa9z||", "a\xc3\xa9z|x|"};
    for (int step = 0; step < 6; ++step) {
        t.update(0.06f);
        EXPECT_EQ(shown(t), expected[step]) << step;
    }
    // The y of the second line has not been revealed yet.
    EXPECT_EQ(t.done, 0);

    t.set_text("first\nsecond");
    // finish moves the reveal past the last line but leaves done at 0, so it takes one more step
    // to set it.
    t.finish();
    t.update(0.06f);
    EXPECT_EQ(shown(t), "first|second|");
    EXPECT_EQ(t.done, 1);

    // An empty text is done at its first step.
    t.set_text("");
    // A new text starts the reveal again, so done falls back to 0 even after a finished one.
    EXPECT_EQ(t.done, 0);
    t.update(0.06f);
    EXPECT_EQ(t.done, 1);
    t.dispose();
}

TEST_F(BaseConstruction, TypewriterRevealsLongLinesOnlyUpToItsBuffer) {
    UiTypewriterText t(&env_);
    const std::string line(600, 'q');
    t.set_text(line.c_str());
    // Moves the reveal to its limit without running the steps. The next step ends the line there
    // instead of taking a longer prefix, so the last 600 - 512 = 88 bytes appear at once.
    t.char_count = kTypewriterPrefixCapacity;  // as after 512 steps
    t.update(0.06f);
    EXPECT_EQ(t.done, 1);
    EXPECT_EQ(t.lines.lines.at(0).text.size(), 600u);  // the whole line once its reveal ends
    t.dispose();
}

TEST(Utf8Valid, AcceptsWholeTextOnly) {
    struct Case {
        const char* text;
        bool complete;
    };
    // The rejected texts are a lead byte alone, three- and four-byte characters cut one byte
    // short, a slash spelled in two bytes instead of one, half of a surrogate pair, a continuation
    // byte alone, and good text with a cut character at its end.
    const Case cases[] = {{"", true},           {"abc", true},          {"\xc3\xa9", true},     {"\xc3", false},
                          {"\xe2\x82\xac", true}, {"\xe2\x82", false},    {"\xf0\x9f\x98\x80", true},
                          {"\xf0\x9f\x98", false}, {"\xc0\xaf", false},    {"\xed\xa0\x80", false},
                          {"\x80", false},         {"a\xc3\xa9\xc3", false}};
    for (const Case& c : cases)
        EXPECT_EQ(utf8_is_valid(c.text, std::strlen(c.text)), c.complete) << c.text;
}

TEST_F(BaseConstruction, TypewriterScriptClass) {
    run("t = UiTypewriterText(env) t:set_text('hi') t.user_flag_a = true");
    auto* t = object<UiTypewriterText>("t", g_ui_typewriter_text_class);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->full_text->c_str(), "hi");
    EXPECT_EQ(t->user_flag_a, 1);  // the text node's members come along
    EXPECT_TRUE(truth("t.done == false"));
    // Scripts can write done as well as read it; the set_text that follows resets it.
    run("t.done = true");
    EXPECT_EQ(t->done, 1);
    run("t:set_text('again') t:finish()");
    EXPECT_EQ(t->done, 0);
    // After finish the index stands one past the last line, which is how the next step knows that
    // nothing is left to reveal.
    EXPECT_EQ(t->line_index, static_cast<int32_t>(t->lines.lines.size()));
    EXPECT_NE(run_error("t:set_text({})").find("string"), std::string::npos);
    EXPECT_NE(run_error("UiTypewriterText(3)").find("ServiceEnvironment"), std::string::npos);
    run("t = nil");
}

}  // namespace
