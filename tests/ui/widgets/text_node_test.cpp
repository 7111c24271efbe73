// The text node: setting an equal text changes nothing, another lays the lines out again and
// invalidates; fitting picks the size that fits and makes it the node's scale.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_text.h"

namespace {

using TextNodeTest = WidgetFixture;

TEST_F(TextNodeTest, SetTextAndFit) {
    UiText node(&env_);
    node.set_width(0, 100);
    NameHandle* a = StringPool::instance().intern("hello world");
    node.set_text(a, 1.0f);
    EXPECT_EQ(node.layouts, 1u);
    ASSERT_EQ(node.lines.lines.size(), 2u) << "110 px of text in 100: two lines";
    node.cache_valid = 1;
    NameHandle* same = StringPool::instance().intern("hello world");
    node.set_text(same, 1.0f);
    EXPECT_EQ(node.layouts, 1u);
    EXPECT_TRUE(node.is_cache_valid());
    NameHandle* b = StringPool::instance().intern("abc");
    node.set_text(b, 1.0f);
    EXPECT_EQ(node.layouts, 2u);
    EXPECT_FALSE(node.is_cache_valid());
    EXPECT_STREQ(node.text->c_str(), "abc");
    // Fitting: 20 characters (200 px at size 1) into 100 px.
    NameHandle* wide = StringPool::instance().intern("abcdefghijklmnopqrst");
    node.set_text_fit(wide, nullptr, 1.0f, 0.2f, 0.2f);
    EXPECT_LT(node.scale, 0.5f);
    EXPECT_GE(node.scale, 0.2f);
    EXPECT_STREQ(node.text->c_str(), "abcdefghijklmnopqrst");
    for (NameHandle* n : {a, same, b, wide}) name_release(n);

    run("t = UiText(env); t:set_width(0, 300); t:set_text('abc'); t.align_x = TextAlign.Right");
    EXPECT_TRUE(truth("t.text == 'abc' and t.align_x == TextAlign.Right"));
    EXPECT_NE(run_error("t:set_text({})").find("string"), std::string::npos);
    run("t:dispose(); t = nil");
    node.dispose();
}

}  // namespace
