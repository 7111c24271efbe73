// Texts of match dates and times.
#include "game/ai/teams/date_text.h"

#include "game/ai/teams/season.h"
#include "game/records/time_of_day.h"

PackedDate DateText::with_time(PackedDate date, int32_t time_code) {
    const float hours = time_of_day_hours(time_code);
    // Both casts cut toward zero: 14.5 hours gives hour 14, and the remaining 0.5 times 60 gives
    // minute 30. The minute is worked out from the hour just stored, so the hour must be set
    // first.
    date.hour = static_cast<uint8_t>(static_cast<int32_t>(hours));
    date.minute = static_cast<uint8_t>(static_cast<int32_t>((hours - static_cast<float>(date.hour)) * kMinutesPerHour));
    return date;
}

bool DateText::format(const PackedDate& d, bool month_first, PathString& out) {
    const unsigned first = month_first ? d.month : d.day;
    const unsigned second = month_first ? d.day : d.month;
    // Hours 13 to 23 drop by twelve, so 15 prints as 3 PM, while 12 stays 12 and gets the PM
    // marker.
    const unsigned hour12 = d.hour > 12 ? d.hour - 12u : d.hour;
    return out.format("%u/%u/%d %u:%02u %s", first, second, static_cast<int>(d.year), hour12,
                      static_cast<unsigned>(d.minute), d.hour < 12 ? kMarkerBeforeNoon : kMarkerAfterNoon);
}

PackedDate DateText::default_match_date(int32_t) {
    PackedDate d;
    d.init();
    return d;
}

PackedDate DateText::restrict_date_to_months(PackedDate date, int32_t lo, int32_t hi) {
    // Stored months count from 1 but lo and hi count from 0. With lo 9 and hi 11, a March date
    // gives m = 2 and becomes 1 October; a date already inside keeps its day.
    const int32_t m = static_cast<int32_t>(date.month) - 1;
    if (m < lo || m > hi) {
        date.month = static_cast<uint8_t>(lo + 1);
        date.day = 1;
    }
    return date;
}

void DateText::period_months(int32_t period, bool flag, int32_t* lo, int32_t* hi) {
    // Codes 0 to 2 pick a three-month block, and the flag moves it by half a year: period 2 gives
    // 9 to 11 without the flag and 3 to 5 with it. Other codes return early with the whole year.
    switch (period) {
        case 0: *lo = flag ? 6 : 0; break;
        case 1: *lo = flag ? 9 : 3; break;
        case 2: *lo = flag ? 3 : 9; break;
        default: *lo = 0; *hi = 11; return;
    }
    *hi = *lo + 2;
}

PackedDate DateText::season_date(const SeasonState* season, int32_t arg) {
    return season ? season->current_date(arg) : default_match_date(arg);
}

PackedDate DateText::period_date(int32_t period, bool flag, const SeasonState* season, int32_t arg) {
    // A season's date is returned as it is; period and flag only shape the default date.
    if (season) return season->current_date(arg);
    int32_t lo = 0, hi = 11;
    period_months(period, flag, &lo, &hi);
    return restrict_date_to_months(default_match_date(arg), lo, hi);
}
