/*
 * Converts between file times, broken-down times and local time by way of days and seconds counted
 * from 1970. The calendar arithmetic is done here, and the C library supplies only the clock, the
 * zone offset and file times. Both functions that break down the current time start from
 * file_time_now, so a fixed clock set through the hook governs them too, while path_write_time is
 * unaffected by it.
 */
#include "host/os/time.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>

#include "host/os/os_hooks.h"

namespace host {

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The 153/5 term gives the days before a month counted from March: 0 for March, 31 for April,
    // 306 for January. For 1970-01-01 the era is 4, yoe 369 and doe 135080, and 4 * 146097 +
    // 135080 - 719468 is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365, so the last day of an era,
    // 146096, still gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yy + (*m <= 2);
}

// Division rounding down, where the language rounds toward zero: one second before 1970 falls on
// day -1 at second 86399, not on day 0 at second -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t local_offset_seconds(time_t at) {
    tm local;
    if (!localtime_r(&at, &local)) return 0;
    return local.tm_gmtoff;
}

}  // namespace

namespace {
std::atomic<int64_t> g_fixed_file_time{0};
}  // namespace

void os_hooks::set_fixed_file_time(int64_t file_time) { g_fixed_file_time.store(file_time, std::memory_order_relaxed); }

int64_t file_time_now() {
    if (const int64_t fixed = g_fixed_file_time.load(std::memory_order_relaxed)) return fixed;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kFileTimeTicksPerSecond + ts.tv_nsec / 100 + kFileTimeUnixEpoch;
}

bool file_time_to_system_time(int64_t ft, SystemTime* out) {
    if (ft < 0) return false;
    int64_t ticks = ft - kFileTimeUnixEpoch;
    int64_t secs = floor_div(ticks, kFileTimeTicksPerSecond);
    int64_t rem_ticks = ticks - secs * kFileTimeTicksPerSecond;
    int64_t days = floor_div(secs, 86400);
    int64_t sod = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    civil_from_days(days, &y, &m, &d);
    if (y > 30827) return false;
    out->year = static_cast<uint16_t>(y);
    out->month = static_cast<uint16_t>(m);
    out->day = static_cast<uint16_t>(d);
    // The added 7 keeps the remainder positive before 1970: day -1 gives (-1 + 7 + 4) % 7 = 3, a
    // Wednesday.
    out->day_of_week = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    out->hour = static_cast<uint16_t>(sod / 3600);
    out->minute = static_cast<uint16_t>(sod / 60 % 60);
    out->second = static_cast<uint16_t>(sod % 60);
    out->milliseconds = static_cast<uint16_t>(rem_ticks / 10000);
    return true;
}

bool system_time_to_file_time(const SystemTime& st, int64_t* out) {
    if (st.year < 1601 || st.year > 30827 || st.month < 1 || st.month > 12 || st.day < 1 || st.day > 31 ||
        st.hour > 23 || st.minute > 59 || st.second > 59 || st.milliseconds > 999)
        return false;
    int64_t days = days_from_civil(st.year, st.month, st.day);
    int64_t secs = days * 86400 + st.hour * 3600 + st.minute * 60 + st.second;
    *out = secs * kFileTimeTicksPerSecond + static_cast<int64_t>(st.milliseconds) * 10000 + kFileTimeUnixEpoch;
    return true;
}

bool file_time_utc_to_local(int64_t utc, int64_t* local) {
    // The offset is the one in force at the converted moment, not today's, so summer and winter
    // times each get their own.
    time_t at = static_cast<time_t>(file_time_to_unix_seconds(utc));
    *local = utc + local_offset_seconds(at) * kFileTimeTicksPerSecond;
    return true;
}

bool file_time_local_to_utc(int64_t local, int64_t* utc) {
    time_t guess = static_cast<time_t>(file_time_to_unix_seconds(local));
    int64_t offset = local_offset_seconds(guess);
    // The first offset treats the local time as UTC and can land on the wrong side of a clock
    // change, so it is looked up again at the corrected moment. If a zone goes from +1 to +2 hours
    // at 01:00 UTC, local 01:30 first finds +2, then +1 at 23:30 UTC, giving 00:30 UTC.
    offset = local_offset_seconds(guess - offset);
    *utc = local - offset * kFileTimeTicksPerSecond;
    return true;
}

void system_time_utc_now(SystemTime* out) { file_time_to_system_time(file_time_now(), out); }

void system_time_local_now(SystemTime* out) {
    int64_t local;
    file_time_utc_to_local(file_time_now(), &local);
    file_time_to_system_time(local, out);
}

bool path_write_time(const char* path, int64_t* out) {
    struct stat st;
    // stat follows symbolic links, so a link yields the time of the file it names.
    if (stat(path, &st) != 0) return false;
    *out = static_cast<int64_t>(st.st_mtim.tv_sec) * kFileTimeTicksPerSecond + st.st_mtim.tv_nsec / 100 +
           kFileTimeUnixEpoch;
    return true;
}

}  // namespace host
