#pragma once
// Texts of match dates and times: a date with the hour and minute of a time of day, printed day
// and month (in either order), year and a twelve-hour time with its marker.
#include <cstdint>

#include "game/records/match_record.h"
#include "script/binding/name_handle.h"

struct SeasonState;

namespace DateText {
constexpr float kMinutesPerHour = 60.0f;
constexpr const char* kMarkerBeforeNoon = "AM";
constexpr const char* kMarkerAfterNoon = "PM";

// The date with the hour and minute of the time-of-day code.
PackedDate with_time(PackedDate date, int32_t time_code);
// "d/m/yyyy h:mm AM" (month first: "m/d/yyyy ..."); false when the text was cut.
bool format(const PackedDate& date, bool month_first, PathString& out);
// The date of a match without a season: the default date.
PackedDate default_match_date(int32_t arg);
// The date moved into the months lo to hi (0 to 11): a date outside goes to the first day of lo.
PackedDate restrict_date_to_months(PackedDate date, int32_t lo, int32_t hi);
// The month range of a period code and its flag.
void period_months(int32_t period, bool flag, int32_t* lo, int32_t* hi);
// The date of a season's next match, or the default date without a season.
PackedDate season_date(const SeasonState* season, int32_t arg);
// The date of a period: the season's, else the default date moved into the period's months.
PackedDate period_date(int32_t period, bool flag, const SeasonState* season, int32_t arg);
}  // namespace DateText
