#pragma once
// The times of day a match may start at, as codes, and their fractional hours.
#include <cstdint>

constexpr int32_t kTimeOfDayCodeCount = 6;
// The fractional hours (0 to 24) of a time-of-day code; codes outside the list give noon.
float time_of_day_hours(int32_t code);

extern struct LuaBoundClass g_time_of_day_code_enum;
extern struct LuaBoundClass g_packed_date_class;
