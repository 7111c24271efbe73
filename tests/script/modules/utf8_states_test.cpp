// On/off state enumerations and the UTF-8 text library, through their script tables.
#include <gtest/gtest.h>

#include "script/modules/utf8_text.h"
#include "tests/support/script_fixture.h"

namespace {

class Utf8ScriptTest : public ScriptFixture {};

TEST_F(Utf8ScriptTest, SubCountsCharacters) {
    // "aé€" : 'a' (1 byte), 'é' (2 bytes), '€' (3 bytes)
    run("s = 'a\\195\\169\\226\\130\\172'");
    // Positions count characters from 1, both ends are included, and negative ones count back from
    // the end. Positions beyond the text are pulled in: -5 of three characters starts at the
    // first, and 2 to 9 stops at the last. A start past the last character or past the stop gives
    // an empty string.
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"Utf8.sub(s, 1)", "a\xC3\xA9\xE2\x82\xAC"},
        {"Utf8.sub(s, 2, 2)", "\xC3\xA9"},
        {"Utf8.sub(s, 3, 3)", "\xE2\x82\xAC"},
        {"Utf8.sub(s, -1)", "\xE2\x82\xAC"},
        {"Utf8.sub(s, -2, -1)", "\xC3\xA9\xE2\x82\xAC"},
        {"Utf8.sub(s, -5)", "a\xC3\xA9\xE2\x82\xAC"},
        {"Utf8.sub(s, 2, -2)", "\xC3\xA9"},
        {"Utf8.sub(s, 4)", ""},
        {"Utf8.sub(s, 3, 2)", ""},
        {"Utf8.sub(s, 1, 0)", ""},
        {"Utf8.sub(s, 2, 9)", "\xC3\xA9\xE2\x82\xAC"},
        {"Utf8.sub('ab', 1, -1)", "ab"},
        {"Utf8.sub('ab', 3)", ""},
        {"Utf8.sub('ab', -5)", "ab"},
        {"Utf8.sub('', 1)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.call), c.expected) << c.call;
}

TEST_F(Utf8ScriptTest, LenAndTruncate) {
    EXPECT_EQ(number("Utf8.len('')"), 0);
    EXPECT_EQ(number("Utf8.len('\\226\\130\\172')"), 1);
    EXPECT_EQ(number("Utf8.len('a\\195\\169\\226\\130\\172')"), 3);
    EXPECT_EQ(number("Utf8.len('ab\\0cd')"), 2) << "counting stops at the first zero byte";

    // The result must stay shorter than n bytes, and a character is kept whole or dropped. The
    // text takes 1 + 2 + 3 = 6 bytes, so n = 7 keeps it all, n = 6 drops the last character, and n
    // = 3 leaves only the a because the first two characters already take 3.
    struct Case {
        int n;
        const char* expected;
    } cases[] = {{7, "a\xC3\xA9\xE2\x82\xAC"}, {100, "a\xC3\xA9\xE2\x82\xAC"}, {6, "a\xC3\xA9"},
                 {4, "a\xC3\xA9"},            {3, "a"},                     {2, "a"},
                 {1, ""},                     {0, ""},                      {-3, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(text("Utf8.truncate('a\\195\\169\\226\\130\\172', " + std::to_string(c.n) + ")"), c.expected) << c.n;
    EXPECT_NE(run_error("Utf8.len({})").find("string"), std::string::npos);
}

TEST_F(Utf8ScriptTest, StateConversions) {
    EXPECT_TRUE(truth("StateOps.state_not(BinaryState.state_1) == BinaryState.state_0"));
    EXPECT_TRUE(truth("StateOps.state_not(BinaryState.state_0) == BinaryState.state_1"));
    EXPECT_TRUE(truth("StateOps.state_to_ternary(BinaryState.state_1) == TernaryState.state_1"));
    EXPECT_TRUE(truth("StateOps.state_to_binary(TernaryState.state_1) == BinaryState.state_1"));
    // A ternary 2 passes through as a binary value holding 2, which is neither listed value and
    // still counts as on.
    run("local b = StateOps.state_to_binary(TernaryState.state_2) "
        "assert(b ~= BinaryState.state_0 and b ~= BinaryState.state_1) "
        "assert(StateOps.state_to_ternary(b) == TernaryState.state_1) "
        "assert(StateOps.state_not(b) == BinaryState.state_0)");
    // The two enumerations are distinct types to the bindings, so a ternary value is refused where
    // a binary one is expected.
    EXPECT_NE(run_error("StateOps.state_not(TernaryState.state_1)").find("BinaryState"), std::string::npos);
}

// The third argument is a byte position counted from 1, the fourth a number of characters to move.
// Position 5 is one past the 4 bytes, so -1 from it reaches z at s + 3. Landing exactly on the end
// is valid, but moving further either way returns null.
TEST(Utf8Offset, StopsAtEitherEnd) {
    const char s[] = "a\xC3\xA9z";
    const char* end = s + 4;
    EXPECT_EQ(utf8_offset(s, end, 1, 1), s + 1);
    EXPECT_EQ(utf8_offset(s, end, 1, 2), s + 3);
    EXPECT_EQ(utf8_offset(s, end, 1, 3), end);
    EXPECT_EQ(utf8_offset(s, end, 1, 4), nullptr);
    EXPECT_EQ(utf8_offset(s, end, 5, -1), s + 3);
    EXPECT_EQ(utf8_offset(s, end, 5, -2), s + 1);
    EXPECT_EQ(utf8_offset(s, end, 5, -4), nullptr);
}

}  // namespace
