/*
 * Checks that TextFilter accepts a text containing its pattern, ignoring case, first natively and
 * then through Lua.
 */
#include "platform/text/text_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/script_fixture.h"

TEST(TextFilter, AcceptsTextsHoldingThePatternWithoutCase) {
    struct Case {
        const char* pattern;
        const char* text;
        bool accepted;
    };
    // An empty pattern accepts a text with content, but an empty text is refused whatever the
    // pattern.
    const Case cases[] = {
        {"", "anything", true},   {"", "", false},          {"cov", "", false},
        {"COV", "Deep cover", true}, {"cover", "cove", false}, {"aab", "xaaab", true},  // match restarts past a false start
        {"leg", "Leg slip", true},   {"g s", "Leg slip", true}, {"1-", "Mid-off", false},
    };
    TextFilter f;
    f.construct();
    for (const Case& c : cases) {
        // One filter serves all cases, so each pattern must fully replace the last.
        f.set_pattern(c.pattern);
        EXPECT_EQ(f.test(c.text), c.accepted) << c.pattern << " / " << c.text;
    }
    // Patterns are cut to 63 characters.
    f.set_pattern(std::string(70, 'p').c_str());
    EXPECT_EQ(std::string(f.pattern), std::string(63, 'p'));
}

class TextFilterScript : public ScriptFixture {};

TEST_F(TextFilterScript, PatternMemberAndTest) {
    run("f = TextFilter()");
    EXPECT_EQ(text("f.pattern"), "");
    run("f.pattern = 'Point'");
    EXPECT_TRUE(truth("f:test('deep point') and not f:test('cover')"));
    // A table raises an error, both as text and as pattern.
    EXPECT_FALSE(run_error("f:test({})").empty());
    EXPECT_FALSE(run_error("f.pattern = {}").empty());
}
