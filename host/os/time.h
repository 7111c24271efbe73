#pragma once
// Wall-clock time as file times (100 ns units since 1601-01-01 UTC), broken-down UTC and local
// times, and the conversions between them.
#include <cstdint>

namespace host {

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in file-time units
constexpr int64_t kFileTimeTicksPerSecond = 10000000LL;

struct SystemTime {
    uint16_t year;
    uint16_t month;        // 1-12
    uint16_t day_of_week;  // 0 = Sunday
    uint16_t day;          // 1-31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
static_assert(sizeof(SystemTime) == 16);

int64_t file_time_now();
constexpr int64_t file_time_to_unix_seconds(int64_t ft) { return (ft - kFileTimeUnixEpoch) / kFileTimeTicksPerSecond; }
constexpr int64_t unix_seconds_to_file_time(int64_t s) { return s * kFileTimeTicksPerSecond + kFileTimeUnixEpoch; }

// Broken-down form of a file time taken as UTC; false for times before 1601 or past 30827.
bool file_time_to_system_time(int64_t ft, SystemTime* out);
bool system_time_to_file_time(const SystemTime& st, int64_t* out);
// The local time zone's offset applied (UTC -> local and back), daylight saving included.
bool file_time_utc_to_local(int64_t utc, int64_t* local);
bool file_time_local_to_utc(int64_t local, int64_t* utc);
void system_time_utc_now(SystemTime* out);
void system_time_local_now(SystemTime* out);
// Modification time of a file as a file time; false when it cannot be read.
bool path_write_time(const char* path, int64_t* out);

}  // namespace host
