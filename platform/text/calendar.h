#pragma once
// Gregorian calendar helpers, the local date-and-time text of a Unix time, and single UTF-8 code
// points (decoding for text entry, encoding into bounded buffers).
#include <cstdint>

#include "host/os/time.h"
#include "platform/text/text_buffer.h"
#include "script/binding/name_handle.h"

constexpr int32_t kReplacementCharacter = 0xFFFD;

// -1 when month is not 1 to 12.
int32_t days_in_month(int32_t year, int32_t month);
bool is_leap_year(int32_t year);
// The month (1-12) holding day week * 7 of the year (1 January is day 0); 0 for a negative day.
int32_t month_of_week(int32_t week, int32_t year);
// 0 = Monday to 6 = Sunday.
int32_t weekday_of_date(int32_t year, int32_t month, int32_t day);

// Filled at start-up, with the name tables: two 16-byte constants and three interned names that
// other modules read (the last one, kCalendarGlobalNameTexts[2], by the vector graphics).
struct CalendarVector {
    float x, y, z, w;
};
static_assert(sizeof(CalendarVector) == 16);
constexpr CalendarVector kCalendarGlobalVectors[2] = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
constexpr const char* kCalendarGlobalNameTexts[3] = {"WeekdayNames", "MonthsOfYear", "DateTimeFormat"};
extern CalendarVector g_calendar_vectors[2];
extern NameHandle* g_calendar_names[3];

// Interned names, index 0 = Monday / January; null outside the tables.
NameHandle** weekday_name(int32_t index);
NameHandle** month_name(int32_t index);

// Day, month, year, 12-hour dial hour (midnight shows 0), minute and the day-half marker.
constexpr const char* kLocalTimeFormat = "%d/%d/%d %d:%02d %s";
constexpr const char* kDayHalfMarkers[2] = {"AM", "PM"};
NameHandle* unix_time_to_local_text(int64_t seconds);
// The text of already converted calendar fields.
NameHandle* local_time_text(const host::SystemTime& local);

// Decodes the code point whose lead byte `first_byte` is at *cursor; the cursor moves past the
// bytes used. Malformed forms give U+FFFD (the cursor stays on a bad continuation byte, so it is
// read again as a lead byte); the end of the text inside a sequence gives 0.
int32_t utf8_decode_next(const char** cursor, int32_t first_byte);
// Appends the 1-4 byte form while the buffer has room; returns the form's length, 0 above 0x1FFFFF.
int32_t utf8_append_codepoint(TextBuffer1025& buffer, uint32_t code_point);
int32_t utf8_append_codepoint(PathString& buffer, uint32_t code_point);
