/*
 * Exercises language choice by region, the word filter that strips or finds words, and the text
 * check service built on such phrases. The language tests swap the platform callbacks and reset
 * the shared globals around each test. Word hashes are compared with a separate FNV-1a written
 * here, and the service tests take requests through creation, start, update and cancel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/language.h"
#include "platform/text/text_check.h"
#include "platform/text/word_filter.h"

namespace {

uint32_t g_fake_language_id = 9;
const char* g_fake_locale = nullptr;
uint32_t fake_language_id() { return g_fake_language_id; }
const char* fake_locale() { return g_fake_locale; }
bool sdk_yes() { return true; }

// The callbacks, region, platform kind and language table are globals of the whole program, so
// TearDown puts them back; otherwise one test's region would change the outcome of the next.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_language_platform;
        g_language_platform = {sdk_yes, fake_locale, fake_language_id};
        // Kind 0 asks for the numeric language id; tests that want the locale text set 1.
        g_platform_kind = 0;
        g_language.current = kLanguageNone;
    }
    void TearDown() override {
        g_language_platform = saved_;
        g_region = 0;
        g_platform_kind = 0;
        g_language.current = kLanguageNone;
        std::memset(g_language.available, 1, sizeof g_language.available);
    }
    LanguagePlatform saved_;
};

TEST_F(LanguageTest, RegionRulesAndDetection) {
    struct Case {
        uint8_t region;
        uint32_t system_language;  // platform primary language id
        uint8_t result;
    } cases[] = {
        {3, 7, 0},              // German excluded in region 3: the region default
        {5, 9, 0},              // English allowed in region 5
        {5, 0x400 | 17, 10},    // Japanese (sub-language bits ignored)
        {5, 12, 10},            // French excluded: region default 10
        {7, 99, 11},            // unknown language: region default
        {4, 4, 8},
        {0, 25, 6},
        {12, 18, 11},           // regions above 8 allow everything
        {8, 16, 0},
    };
    for (const Case& c : cases) {
        g_region = c.region;
        g_fake_language_id = c.system_language;
        // Clears the language the previous row selected, so that each row detects anew.
        g_language.current = kLanguageNone;
        EXPECT_EQ(init_language(), c.result) << int(c.region) << " " << c.system_language;
        EXPECT_EQ(get_language(), c.result);
    }
}

TEST_F(LanguageTest, AllowedSets) {
    struct Case {
        uint8_t region;
        // The position is the language number, so region 3's "110010010000" allows languages 0, 1,
        // 4 and 7.
        const char* allowed;  // one character per language, '1' allowed
    } cases[] = {{0, "111111111111"}, {1, "111111111101"}, {2, "111111111100"}, {3, "110010010000"},
                 {4, "100000001000"}, {5, "100000000010"}, {6, "100000001101"}, {7, "100000000001"},
                 {8, "100000000000"}, {9, "111111111111"}};
    for (const Case& c : cases) {
        g_region = c.region;
        init_language();
        for (int v = 0; v < 12; ++v)
            EXPECT_EQ(g_language.available[v], c.allowed[v] - '0') << int(c.region) << " language " << v;
    }
}

TEST_F(LanguageTest, SelectionAndDefaults) {
    g_region = 7;
    std::memset(g_language.available, 0, sizeof g_language.available);
    g_language.available[0] = g_language.available[11] = 1;
    // get_language reports the default without selecting it, which is why the East Asian check
    // below is still false although 11 passes that check once it is set.
    EXPECT_EQ(get_language(), 11);  // nothing selected yet: the region default
    EXPECT_FALSE(language_is_east_asian());
    EXPECT_FALSE(set_language(12));
    // In range, but its available flag is 0.
    EXPECT_FALSE(set_language(5));
    // 268 does not fit in a byte and would wrap to 12, so the range has to be checked at full
    // width.
    EXPECT_FALSE(set_language(268));
    EXPECT_TRUE(set_language(11));
    EXPECT_TRUE(language_is_east_asian());
    const uint8_t saved = 11;
    EXPECT_EQ(read_language(&saved, 1), 11);
    EXPECT_EQ(read_language(nullptr, 0), kLanguageNone);
}

TEST_F(LanguageTest, PlatformLocaleText) {
    g_platform_kind = 1;
    g_region = 0;
    // The locale is matched without regard to case.
    g_fake_locale = "JA";
    EXPECT_EQ(detect_language(), 10);
    g_fake_locale = "zh-TW";
    EXPECT_EQ(detect_language(), 9);
    g_fake_locale = "xx";
    EXPECT_EQ(detect_language(), kLanguageNone);
    g_fake_locale = nullptr;
    EXPECT_EQ(detect_language(), kLanguageNone);
}

bool sdk_no() { return false; }

TEST_F(LanguageTest, LocaleWithoutTheSdkIsFatal) {
    g_platform_kind = 1;
    g_language_platform.sdk_loaded = sdk_no;
    // The call runs in a child process, so the abort doesn't end the test program.
    EXPECT_DEATH(detect_language(), "");
}

// FNV-1a, bytes lower-cased and sign-extended, written out independently.
uint32_t reference_hash(const std::string& w) {
    uint32_t x = 2166136261u;
    for (char ch : w) {
        // tolower needs a value in the unsigned char range, while the hash wants the byte
        // sign-extended: 0xE9 goes in as 0xFFFFFFE9. Plain ASCII hashes the same either way.
        int c = static_cast<signed char>(std::tolower(static_cast<unsigned char>(ch)));
        x = (x ^ static_cast<uint32_t>(c)) * 16777619u;
    }
    return x;
}

class WordFilterTest : public ::testing::Test {
protected:
    void SetUp() override { filter.construct(); }
    std::string filtered(const char* text) {
        NameHandle* n = filter.filter_text(text);
        std::string s = n->c_str();
        name_release(n);
        return s;
    }
    WordFilter filter;
};

TEST_F(WordFilterTest, SetsAreBuiltSorted) {
    EXPECT_EQ(filter.large.count, 234);
    EXPECT_EQ(filter.small.count, 5);
    EXPECT_EQ(filter.large.capacity, 1024);
    EXPECT_EQ(filter.small.capacity, 256);
    // Neighbours may be equal, since a set does not remove duplicates.
    for (int i = 1; i < filter.large.count; ++i) EXPECT_LE(filter.large.hashes[i - 1], filter.large.hashes[i]);
    EXPECT_TRUE(filter.small.contains(reference_hash("The")));
    EXPECT_EQ(word_hash("AbC", 3), reference_hash("abc"));
    // Zero characters leave the FNV offset basis, 2166136261, untouched.
    EXPECT_EQ(word_hash("", 0), 0x811c9dc5u);
}

TEST_F(WordFilterTest, FilterText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"the a an", ""},
        {"THE Bowler", "Bowler"},
        {"King of the Hill", "King Hill"},
        {"big the", "big "},           // a dropped last word leaves the kept word's space
        {"a  b", " b"},                // an empty word stays
        {"", ""},
    };
    // A dropped word takes its following blank with it: "King of the Hill" keeps "King ", loses
    // "of " and "the ", and ends with "Hill".
    for (const Case& c : cases) EXPECT_EQ(filtered(c.in), c.out) << c.in;
    const std::string long_text(400, 'x');
    // Output stops at 261 characters; the rest of the 400 is cut off without an error.
    EXPECT_EQ(filtered(long_text.c_str()).size(), 261u);
}

TEST_F(WordFilterTest, FullSetRefusesInsertion) {
    WordHashSet<4> set;
    set.init();
    // Repeating a word still uses up a slot, so the same word four times fills a set of four.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(set.insert("w", 1));
    EXPECT_FALSE(set.insert("w", 1));
    EXPECT_EQ(set.count, 4);
}

TEST_F(WordFilterTest, MatchPhrase) {
    NameArg word;
    EXPECT_TRUE(filter.match_phrase("I am the ADMIN here", &word));
    // The word handed back is the filter's lower-case phrase, not the spelling found in the text.
    EXPECT_STREQ(word.c_str(), "admin");
    // Another phrase may match here, but not "admin", which must stand as a whole word. The word
    // is read after a match alone, as && stops otherwise.
    EXPECT_FALSE(filter.match_phrase("administration", &word) && std::string(word.c_str()) == "admin");
    EXPECT_TRUE(filter.match_phrase("visit WWW.example", &word));
    EXPECT_STREQ(word.c_str(), "www.");
    EXPECT_FALSE(filter.match_phrase("great cover drive", &word));
}

// The engine's text check: one finding per text that holds a reserved or contact phrase, done at
// the first update after the start; nothing is checked before the start, nor added after it.
TEST(TextCheckServiceTest, RequestsCountTheTextsThatHoldAPhrase) {
    const std::unique_ptr<TextCheckService> service = make_word_filter_check_service();
    struct Case {
        std::vector<const char*> texts;
        int32_t findings;
    } const cases[] = {
        {{"Final"}, 0},
        {{"Admin XI"}, 1},                            // a whole-word phrase, case ignored
        {{"administrators"}, 0},                      // not the whole word
        {{"see www.example"}, 1},                     // a phrase anywhere in the text
        {{"Final", "dm me", "game admin"}, 2},
        {{}, 0},
    };
    for (const Case& c : cases) {
        // The caller owns the request, hence the unique_ptr.
        std::unique_ptr<TextCheckRequest> r(service->create("match_name_check", 0));
        for (const char* t : c.texts) r->add_text(t);
        EXPECT_FALSE(r->update());  // not started
        EXPECT_EQ(r->state(), 0);
        r->start();
        r->add_text("admin");  // too late to be checked
        // The states seen in this test are 0 for new, 1 for started, 3 for finished and 4 for
        // cancelled.
        EXPECT_EQ(r->state(), 1);
        // update returns true once, on the call that does the checking; before the start and after
        // the end it returns false.
        EXPECT_TRUE(r->update());
        EXPECT_EQ(r->state(), 3);
        // Counts texts, not phrases: "Final", "dm me" and "game admin" give 2.
        EXPECT_EQ(r->findings(), c.findings) << (c.texts.empty() ? "(none)" : c.texts[0]);
        EXPECT_FALSE(r->update());
        EXPECT_FALSE(r->cancel());  // done: nothing to cancel
    }
    std::unique_ptr<TextCheckRequest> r(service->create("match_name_check", 0));
    r->add_text("admin");
    r->start();
    // Cancelled after the start but before an update, so the text is never checked and the
    // findings stay 0.
    EXPECT_TRUE(r->cancel());
    EXPECT_EQ(r->state(), 4);
    EXPECT_FALSE(r->update());
    EXPECT_EQ(r->findings(), 0);
}

}  // namespace
