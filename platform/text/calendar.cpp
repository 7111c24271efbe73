/*
 * Works out Gregorian dates with integer arithmetic, keeps interned weekday and month names,
 * writes local times as text and converts single code points to and from UTF-8. A static object
 * fills the name tables and the exported globals while the program's statics are initialised. The
 * name getters run the same once-only fill, so they also work when another module's initialiser
 * calls them first. Weekdays come from a day count relative to 1970-01-01, while the month of a
 * week is found by walking the month lengths back from December.
 */
#include "platform/text/calendar.h"

CalendarVector g_calendar_vectors[2];
// Null until this module's static initialisation has run; the order between modules is not fixed,
// so another module's static initialiser may still read null here.
NameHandle* g_calendar_names[3];

namespace {

constexpr const char* kWeekdayTexts[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* kMonthTexts[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

NameHandle* g_weekday_names[7];
NameHandle* g_month_names[12];

// Interns the names on the first call and keeps the handles from then on. The tables have no
// initialiser that runs later, so an early fill is not wiped.
void fill_tables() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < 7; ++i) g_weekday_names[i] = StringPool::instance().intern(kWeekdayTexts[i]);
    for (int i = 0; i < 12; ++i) g_month_names[i] = StringPool::instance().intern(kMonthTexts[i]);
}

// The start-up work: the name tables, then the globals other modules read.
struct CalendarStartup {
    CalendarStartup() {
        fill_tables();
        for (int i = 0; i < 2; ++i) g_calendar_vectors[i] = kCalendarGlobalVectors[i];
        for (int i = 0; i < 3; ++i) g_calendar_names[i] = StringPool::instance().intern(kCalendarGlobalNameTexts[i]);
    }
};

// Days from 1970-01-01 to the date (proleptic Gregorian), for any year.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, which puts the leap day last: January and February belong to
    // the year before, so 2024-02-29 is worked out in 2023.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first: -1 gives -400 / 400 =
    // -1, and yoe becomes 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March is month 0 here and February 11. (153 * m + 2) / 5 is the number of days before the
    // month: 31 for April (1), 61 for May (2).
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 itself: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Builds the bytes first, then copies what fits: 0x20AC becomes E2 82 AC and gives 3. The storage
// needs one byte beyond `capacity`, because the closing 0 lands at data[capacity] when the buffer
// is full.
int32_t append_bytes(char* data, int32_t& length, int32_t capacity, uint32_t cp) {
    unsigned char bytes[4];
    int32_t n;
    if (cp <= 0x7F) {
        bytes[0] = static_cast<unsigned char>(cp);
        n = 1;
    } else if (cp <= 0x7FF) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp <= 0xFFFF) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 3;
    } else if (cp <= 0x1FFFFF) {
        bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 4;
    } else {
        // Too large for four bytes: the buffer is left as it was.
        return 0;
    }
    for (int32_t i = 0; i < n && length < capacity; ++i) data[length++] = static_cast<char>(bytes[i]);
    data[length] = 0;
    return n;
}

const CalendarStartup s_calendar_startup;

}  // namespace

bool is_leap_year(int32_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int32_t days_in_month(int32_t year, int32_t month) {
    switch (month) {
        case 2: return is_leap_year(year) ? 29 : 28;
        case 4: case 6: case 9: case 11: return 30;
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
        default: return -1;
    }
}

// `start` begins as the year's length and, after each subtraction, is the first day of month m.
// Week 5 of 2023 is day 35: March starts at 59, February at 31, so the answer is 2. A day past the
// year's end gives 12.
int32_t month_of_week(int32_t week, int32_t year) {
    const int64_t day = static_cast<int64_t>(week) * 7;
    if (day < 0) return 0;
    int64_t start = is_leap_year(year) ? 366 : 365;
    for (int32_t m = 12; m >= 1; --m) {
        start -= days_in_month(year, m);
        if (start <= day) return m;
    }
    return 1;
}

int32_t weekday_of_date(int32_t year, int32_t month, int32_t day) {
    // 1970-01-01 was a Thursday (3 when Monday is 0).
    const int64_t w = (days_from_civil(year, month, day) + 3) % 7;
    // The remainder keeps the sign for dates before 1970: 1969-12-28 is day -4, so w is -1 and
    // becomes 6, a Sunday.
    return static_cast<int32_t>(w < 0 ? w + 7 : w);
}

// The result points into the table itself, so a write through it would change the name for later
// callers.
NameHandle** weekday_name(int32_t index) {
    fill_tables();
    return (index >= 0 && index < 7) ? &g_weekday_names[index] : nullptr;
}

NameHandle** month_name(int32_t index) {
    fill_tables();
    return (index >= 0 && index < 12) ? &g_month_names[index] : nullptr;
}

NameHandle* local_time_text(const host::SystemTime& local) {
    const int hour = local.hour;
    PathString text;
    text.init();
    // Hours 1 to 12 stay as they are and 13 to 23 lose 12: 13:07 on 5 March 2024 reads "5/3/2024
    // 1:07 PM".
    text.format(kLocalTimeFormat, local.day, local.month, local.year, hour > 12 ? hour - 12 : hour, local.minute,
                kDayHalfMarkers[hour >= 12 ? 1 : 0]);
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

NameHandle* unix_time_to_local_text(int64_t seconds) {
    const int64_t utc = host::unix_seconds_to_file_time(seconds);
    int64_t local = utc;
    host::SystemTime fields{};
    // When either conversion fails the fields are cleared, and the text reads "0/0/0 0:00 AM".
    if (!host::file_time_utc_to_local(utc, &local) || !host::file_time_to_system_time(local, &fields)) fields = {};
    return local_time_text(fields);
}

int32_t utf8_decode_next(const char** cursor, int32_t first_byte) {
    // The mask undoes sign extension: a lead byte passed as the signed char -30 becomes 0xE2
    // again.
    const uint32_t b0 = static_cast<uint32_t>(first_byte) & 0xFF;
    *cursor += 1;
    if (b0 < 0x80) return static_cast<int32_t>(b0);
    int32_t extra;
    uint32_t value;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        value = b0 & 0x07;
    } else if ((b0 & 0xFC) == 0xF8) {
        extra = 4;
        value = b0 & 0x03;
    } else if ((b0 & 0xFE) == 0xFC) {
        extra = 5;
        value = b0 & 0x01;
    } else {
        // A continuation byte or 0xFE or 0xFF in the lead position uses up just itself.
        return kReplacementCharacter;
    }
    for (int32_t i = 0; i < extra; ++i) {
        const uint32_t b = static_cast<unsigned char>(**cursor);
        // The cursor stays on the terminator, so the caller's next read still finds the end.
        if (b == 0) return 0;
        if ((b & 0xC0) != 0x80) return kReplacementCharacter;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (b & 0x3F);
        *cursor += 1;
    }
    static constexpr uint32_t kSmallest[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    // Refuses a value written in more bytes than it needs: C0 80 decodes to 0, below 0x80, and
    // must not pass for the end of the text.
    if (value < kSmallest[extra]) return kReplacementCharacter;
    // Only the three-byte form can reach these values, as longer forms of them were refused above.
    if (extra == 2 && ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF))
        return kReplacementCharacter;
    return static_cast<int32_t>(value);
}

int32_t utf8_append_codepoint(TextBuffer1025& buffer, uint32_t code_point) {
    return append_bytes(buffer.data, buffer.length, buffer.capacity, code_point);
}

int32_t utf8_append_codepoint(PathString& buffer, uint32_t code_point) {
    return append_bytes(buffer.data, buffer.length, buffer.capacity, code_point);
}
