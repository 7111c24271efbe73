#include "online/platform/text_scrambler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/script_fixture.h"

namespace {

// Undoes the byte expansion independently of the scrambler: 1-121 stand alone, others come as
// 0xC0|high two bits, 0x80|low six bits. Fails the test on anything else.
std::vector<uint32_t> words_of(const std::string& s) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b >= 1 && b <= 121) {
            bytes.push_back(b);
            continue;
        }
        EXPECT_TRUE(b >= 0xC0 && b <= 0xC3 && i + 1 < s.size()) << "bad lead byte at " << i;
        if (i + 1 >= s.size()) break;
        const auto n = static_cast<uint8_t>(s[++i]);
        EXPECT_EQ(n & 0xC0, 0x80);
        const uint8_t value = static_cast<uint8_t>(((b & 0x3) << 6) | (n & 0x3F));
        EXPECT_TRUE(value == 0 || value > 121) << "byte " << int(value) << " should stand alone";
        bytes.push_back(value);
    }
    EXPECT_EQ(bytes.size() % 4, 0u);
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24);
    return words;
}

class TextScramblerTest : public ::testing::Test {
protected:
    void SetUp() override { set_keys(0x13572468, 0x13572468); }
    void TearDown() override { set_keys(0, 0); }
    static void set_keys(int32_t scramble, int32_t unscramble) {
        scrambler_set_scramble_key(scramble);
        scrambler_set_unscramble_key(unscramble);
    }
};

TEST_F(TextScramblerTest, EmptyTextIsTwoChainedWords) {
    const auto w = words_of(scramble_text("", 0));
    ASSERT_EQ(w.size(), 2u);
    // Word 1 is word 0 plus nothing, XORed with the key again.
    EXPECT_EQ(w[0] ^ w[1], 0x13572468u);
}

TEST_F(TextScramblerTest, WordsAreLittleEndianAndAddedIntoTheChain) {
    // "ABCD" is one word 0x44434241 and two zero words follow: word 2 = word 0 + the text word.
    const auto w = words_of(scramble_text("ABCD", 4));
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[2] - w[0], 0x44434241u);
    EXPECT_EQ(words_of(scramble_text("ABC", 4)).size(), 2u);
    EXPECT_EQ(words_of(scramble_text(std::string(9, 'x'), 4)).size(), 4u);
}

TEST_F(TextScramblerTest, RoundTripsWithEqualKeys) {
    const std::string texts[] = {"", "a", "abc", "abcd", "Hello, world!", "caf\xc3\xa9 \xe2\x82\xac",
                                 std::string(200, '\x7f') + "\x01\xff"};
    for (int32_t offset : {0, 8, 60}) {
        for (const std::string& t : texts) {
            const std::string s = scramble_text(t, offset);
            EXPECT_EQ(s.find('\0'), std::string::npos);
            words_of(s);  // checks the expansion
            auto back = unscramble_text(s, offset);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->text, t);
            EXPECT_EQ(back->check, scrambler_mask());
        }
    }
    EXPECT_NE(scramble_text("same", 0), scramble_text("same", 4));
}

TEST_F(TextScramblerTest, OtherKeysChangeTextAndCheck) {
    const std::string s = scramble_text("secret text", 12);
    scrambler_set_unscramble_key(0x13572469);
    auto back = unscramble_text(s, 12);
    ASSERT_TRUE(back.has_value());
    EXPECT_NE(back->check, scrambler_mask());
    EXPECT_NE(back->text, "secret text");
}

TEST_F(TextScramblerTest, MalformedInputIsRefused) {
    for (const char* bad : {"", "abc", "\xff" "abc", "ab\xc1", "\xc1zzzz", "\xe2\x82\xac" "a"})
        EXPECT_FALSE(unscramble_text(bad, 0).has_value()) << bad;
}

TEST(TextScramblerOffsetTest, OnlyWholeEntriesAreOffsets) {
    EXPECT_TRUE(scrambler_offset_valid(0));
    EXPECT_TRUE(scrambler_offset_valid((kScramblerTableEntries - 1) * 4));
    for (int64_t bad : {int64_t{-4}, int64_t{2}, int64_t{7}, int64_t{kScramblerTableEntries} * 4}) EXPECT_FALSE(scrambler_offset_valid(bad));
}

class TextScramblerScriptTest : public ScriptFixture {};

TEST_F(TextScramblerScriptTest, ScriptsScrambleAndCheck) {
    run("TextScrambler.set_scramble_key(99) TextScramblerKeys.set_unscramble_key(99)");
    run("local s = TextScrambler.scramble('player one', 4) "
        "text_back, check = TextScrambler.unscramble(s, 4)");
    EXPECT_EQ(text("text_back"), "player one");
    EXPECT_EQ(static_cast<uint32_t>(number("check")), scrambler_mask());
    run("bad, why = TextScrambler.unscramble('\\255', 0)");
    EXPECT_TRUE(truth("bad == nil and type(why) == 'string'"));
    EXPECT_NE(run_error("TextScrambler.scramble('x', 3)").find("offset"), std::string::npos);
    EXPECT_NE(run_error("TextScrambler.unscramble('x', 4096)").find("offset"), std::string::npos);
    run("TextScrambler.set_scramble_key(0) TextScramblerKeys.set_unscramble_key(0)");
}

}  // namespace
