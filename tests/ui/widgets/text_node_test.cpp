// The text node: an equal text does no layout, the natural size follows the lines, get_text is
// bounded, fitting falls back to the alternative and keeps the chosen size as the node's scale.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_text.h"

namespace {

using TextNodeTest = WidgetFixture;

TEST_F(TextNodeTest, SetTextLayoutAndNaturalSize) {
    UiText node(&env_);
    EXPECT_FLOAT_EQ(node.height(), context_.set_font_size(0, 1.0f)) << "no lines: one line of the font";
    EXPECT_GT(node.height(), 0.0f);
    node.set_width(0, 100);
    node.wrap_mode = static_cast<int32_t>(TextWrapMode::Wrap);
    NameHandle* a = StringPool::instance().intern("hello world");
    node.set_text(a, 1.0f);
    EXPECT_EQ(node.layouts, 1u);
    ASSERT_EQ(node.lines.lines.size(), 2u) << "110 px of text in 100: two lines";
    node.cache_valid = 1;
    node.set_text("hello world", 1.0f);
    node.set_text(a, 1.0f);
    EXPECT_EQ(node.layouts, 1u) << "the same text (characters or name) does no layout";
    EXPECT_TRUE(node.is_cache_valid());
    node.set_text("abc", 1.0f);
    EXPECT_EQ(node.layouts, 2u);
    EXPECT_FALSE(node.is_cache_valid());

    // Without an explicit size the node follows its lines.
    node.set_width(0, 0);
    node.wrap_mode = 0;
    node.set_text("abcdef", 1.0f);
    EXPECT_FLOAT_EQ(node.width(), 60.0f);
    node.set_text("ab\ncd", 1.0f);
    EXPECT_FLOAT_EQ(node.height(), 2.0f * context_.set_font_size(0, 1.0f));
    NameHandle* joined = node.joined_text();
    EXPECT_STREQ(joined->c_str(), "ab\ncd");
    name_release(joined);

    // get_text stops at 261 characters.
    const std::string long_text(300, 'x');
    node.set_text(long_text.c_str(), 1.0f);
    joined = node.joined_text();
    EXPECT_EQ(joined->length(), 261);
    name_release(joined);
    name_release(a);
    node.dispose();
}

TEST_F(TextNodeTest, FitFallbackKeepsItsScaleAndCopyFrom) {
    UiText node(&env_);
    node.set_width(0, 100);
    // 20 characters are 200 px at size 1: even 0.6 is too wide, so the 5-letter alternative is
    // chosen at the largest size that fits (100 / 50 = 2, capped at the start 1.0).
    NameHandle* wide = StringPool::instance().intern("abcdefghijklmnopqrst");
    NameHandle* alt = StringPool::instance().intern("abcde");
    node.set_text_fit(wide, alt, 1.0f, 0.6f, 0.5f);
    EXPECT_STREQ(node.text->c_str(), "abcde");
    EXPECT_FLOAT_EQ(node.scale, 1.0f);
    node.set_text_fit(wide, nullptr, 1.0f, 0.2f, 0.2f);
    EXPECT_STREQ(node.text->c_str(), "abcdefghijklmnopqrst");
    EXPECT_LE(node.scale, 0.5f) << "the fitting size becomes the node's own scale";
    EXPECT_GE(node.scale, 0.2f);
    name_release(wide);
    name_release(alt);

    UiText copy(&env_);
    node.halign = 2;
    node.use_custom_colour = 1;
    node.custom_colour = {1, 2, 3, 4};
    node.has_alpha_override = 1;
    node.alpha_override = 0.25f;
    name_release(node.name);
    node.name = StringPool::instance().intern("score");
    copy.copy_from(node);
    EXPECT_EQ(copy.name, node.name) << "the whole node layout, its name included";
    EXPECT_EQ(copy.text, node.text) << "shares the text name";
    EXPECT_EQ(copy.lines.lines.size(), node.lines.lines.size());
    EXPECT_EQ(copy.halign, 2);
    EXPECT_FLOAT_EQ(copy.scale, node.scale);
    EXPECT_FLOAT_EQ(copy.width_offset, 100.0f);
    EXPECT_TRUE(copy.has_alpha_override);
    EXPECT_FLOAT_EQ(copy.alpha_override, 0.25f);
    // Text that is not well-formed UTF-8 is refused and the shown text stays.
    node.set_text("ab\xC3", 1.0f);
    EXPECT_STREQ(node.text->c_str(), "abcdefghijklmnopqrst");
    copy.dispose();
    node.dispose();
}

TEST_F(TextNodeTest, ScriptClass) {
    run("t = UiText(env); t:set_width(0, 300); t:set_text('abc'); t.halign = TextAlign.Right");
    EXPECT_TRUE(truth("t.text == 'abc' and t:get_text() == 'abc' and t:line_count() == 1 and t.halign == TextAlign.Right"));
    EXPECT_TRUE(truth("t.text_width == 30 and t.text_scale == 1 and t.alpha_override == nil"));
    run("t.text_scale = 2; t.alpha_override = 0.5; t:set_text_at('a\\nb', 1)");
    EXPECT_TRUE(truth("t.text_scale == 2 and t.alpha_override == 0.5 and t:line_count() == 2"));
    run("u = UiText(env); u:copy_from(t)");
    EXPECT_TRUE(truth("u:get_text() == 'a\\nb' and u.alpha_override == 0.5"));
    EXPECT_NE(run_error("t:set_text({})").find("string"), std::string::npos);
    EXPECT_NE(run_error("t:copy_from(5)").find("UiText"), std::string::npos);
    run("t:dispose(); u:dispose(); t = nil; u = nil");
}

}  // namespace
