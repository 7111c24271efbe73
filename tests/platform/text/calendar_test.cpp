/*
 * Compares calendar and UTF-8 functions with tables of expected results, so a new case is one more
 * row. Weekdays get a second check from a formula worked out here. Name handles that a test
 * receives are released after their text has been copied or checked.
 */
#include <gtest/gtest.h>

#include <utility>

#include <cstring>
#include <string>

#include "platform/text/calendar.h"

namespace {

// A month outside 1 to 12 yields -1. Years below zero follow the same remainders as the others:
// -400 is leap, -100 is not, -4 is.
TEST(Calendar, MonthLengthsAndLeapYears) {
    struct Case {
        int y, m, days;
    } cases[] = {{1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2023, 13, -1}, {2023, 0, -1},
                 {2023, 4, 30}, {2023, 12, 31}, {-400, 2, 29}, {-100, 2, 28}, {-4, 2, 29}};
    for (const Case& c : cases) EXPECT_EQ(days_in_month(c.y, c.m), c.days) << c.y << "-" << c.m;
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_TRUE(is_leap_year(2024));
}

TEST(Calendar, MonthOfWeek) {
    // Weeks count from 0. The expected month agrees with the one holding zero-based day 7 * week:
    // week 9 of 2024 starts at day 63, past the 60 days of January and February, so it is March.
    struct Case {
        int week, year, month;
    } cases[] = {{0, 2023, 1}, {52, 2023, 12}, {9, 2024, 3}, {8, 2023, 2}, {-1, 2023, 0}, {4, 2023, 1}, {5, 2023, 2}};
    for (const Case& c : cases) EXPECT_EQ(month_of_week(c.week, c.year), c.month) << c.week << "/" << c.year;
}

// Monday is day 0; the reference dates are checked against Zeller's congruence below.
int zeller_monday0(int y, int m, int d) {
    // January and February count as months 13 and 14 of the year before. For 2000-01-01, m = 13, k
    // = 99 and j = 19, so the sum is 1 + 36 + 99 + 24 + 4 + 95 = 259, h is 0 (Saturday) and the
    // result is 5.
    if (m < 3) m += 12, y -= 1;
    int k = y % 100, j = y / 100;
    // 5 * j equals the formula's -2 * j modulo 7 and keeps the sum from going negative, which %
    // would pass on.
    int h = (d + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 = Saturday
    return (h + 5) % 7;
}

TEST(Calendar, WeekdaysMatchAnIndependentFormula) {
    EXPECT_EQ(weekday_of_date(2000, 1, 1), 5);
    EXPECT_EQ(weekday_of_date(2022, 5, 16), 0);
    EXPECT_EQ(weekday_of_date(1601, 1, 1), 0);
    EXPECT_EQ(weekday_of_date(2401, 1, 1), 0);
    for (int y = 1583; y < 2500; y += 7)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= days_in_month(y, m); d += 5) ASSERT_EQ(weekday_of_date(y, m, d), zeller_monday0(y, m, d));
}

TEST(Calendar, NameTables) {
    EXPECT_STREQ((*weekday_name(0))->c_str(), "Monday");
    EXPECT_STREQ((*weekday_name(6))->c_str(), "Sunday");
    EXPECT_STREQ((*month_name(8))->c_str(), "September");
    EXPECT_EQ(weekday_name(7), nullptr);
    EXPECT_EQ(month_name(-1), nullptr);
}

// Start-up left the tables filled and the globals set, before anything asked for them: the raw
// globals are read, not the lookups that would fill the tables.
TEST(Calendar, StartUpGlobals) {
    const std::pair<const char*, size_t> names[3] = {{"WeekdayNames", 12}, {"MonthsOfYear", 12}, {"DateTimeFormat", 14}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(g_calendar_names[i], nullptr) << i;
        EXPECT_STREQ(g_calendar_names[i]->c_str(), names[i].first);
        EXPECT_EQ(g_calendar_names[i]->length(), names[i].second);
        NameHandle* again = StringPool::instance().intern(names[i].first);
        EXPECT_EQ(again, g_calendar_names[i]);  // interned: the pool's one record of the text
        name_release(again);
    }
    EXPECT_EQ(g_calendar_vectors[0].w, 1.0f);
    EXPECT_EQ(g_calendar_vectors[0].x, 0.0f);
    EXPECT_EQ(g_calendar_vectors[1].x, 1.0f);
    EXPECT_EQ(std::memcmp(g_calendar_vectors, kCalendarGlobalVectors, sizeof g_calendar_vectors), 0);
}

TEST(Calendar, LocalTimeText) {
    auto text = [](uint16_t h, uint16_t min) {
        host::SystemTime t{};
        t.year = 1970, t.month = 1, t.day = 1, t.hour = h, t.minute = min;
        NameHandle* n = local_time_text(t);
        // The text belongs to the handle, so it is copied before the release.
        std::string s = n->c_str();
        name_release(n);
        return s;
    };
    // Midnight prints hour 0, not 12, while noon stays 12 and 23 becomes 11.
    EXPECT_EQ(text(0, 0), "1/1/1970 0:00 AM");
    EXPECT_EQ(text(12, 5), "1/1/1970 12:05 PM");
    EXPECT_EQ(text(23, 59), "1/1/1970 11:59 PM");
    NameHandle* now = unix_time_to_local_text(0);
    EXPECT_GT(now->length(), 0u);
    name_release(now);
}

struct Decoded {
    int32_t code;
    ptrdiff_t consumed;
};
Decoded decode(const char* bytes) {
    const char* cursor = bytes;
    int32_t c = utf8_decode_next(&cursor, static_cast<unsigned char>(*cursor));
    return {c, cursor - bytes};
}

TEST(Utf8, Decoding) {
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9. An overlong form or a surrogate is consumed whole before
    // 0xFFFD comes back, but a broken sequence stops at the byte that broke it.
    struct Case {
        const char* bytes;
        int32_t code;
        ptrdiff_t consumed;
    } cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xC0\x80", 0xFFFD, 2},              // overlong
        {"\xE0\x80\xAF", 0xFFFD, 3},          // overlong three-byte
        {"\xED\xA0\x80", 0xFFFD, 3},          // surrogate
        {"\xEF\xBF\xBE", 0xFFFD, 3},          // U+FFFE
        {"\xE2\x28\xA1", 0xFFFD, 1},          // bad continuation: the cursor stays on 0x28
        {"\xF4\x90\x80\x80", 0x110000, 4},    // beyond U+10FFFF, returned as decoded
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80", 0xFFFD, 1},                  // a continuation byte as lead
        {"\xFF", 0xFFFD, 1},
        {"\xE2\x82", 0, 2},                   // the text ends inside the sequence
        {"\xF8\x88\x80\x80\x80", 0x200000, 5},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.code, c.code) << std::hex << static_cast<int>(static_cast<unsigned char>(c.bytes[0]));
        EXPECT_EQ(d.consumed, c.consumed) << std::hex << static_cast<int>(static_cast<unsigned char>(c.bytes[0]));
    }
}

TEST(Utf8, Encoding) {
    // Surrogates are encoded like other three-byte values. 0x1FFFFF fills the 21 bits of the
    // four-byte form; the next value has no form and returns 0.
    struct Case {
        uint32_t cp;
        const char* bytes;
        int32_t n;
    } cases[] = {{0x24, "\x24", 1},          {0xE9, "\xC3\xA9", 2},          {0x20AC, "\xE2\x82\xAC", 3},
                 {0xD800, "\xED\xA0\x80", 3}, {0x10348, "\xF0\x90\x8D\x88", 4}, {0x1FFFFF, "\xF7\xBF\xBF\xBF", 4},
                 {0x200000, "", 0}};
    for (const Case& c : cases) {
        TextBuffer1025 b;
        EXPECT_EQ(utf8_append_codepoint(b, c.cp), c.n);
        EXPECT_STREQ(b.c_str(), c.bytes);
    }
    // A nearly full buffer takes what fits and still reports the form's length.
    PathString p;
    // After 260 characters one byte is free, so the first of three is stored and the terminator
    // lands at 261.
    p.init();
    p.append(std::string(260, 'a').c_str());
    EXPECT_EQ(utf8_append_codepoint(p, 0x20AC), 3);
    EXPECT_EQ(p.length, 261);
    EXPECT_EQ(p.data[261], 0);
}

}  // namespace
