#pragma once
// What drives a sky: the time of day (the hour, the sun's direction that follows it, the day of
// the year and the date) and the environment (the cloud cover and two wind records between which
// the wind and the cloud maps are blended). Scripts make both and attach them to a sky feature,
// which reads them every frame; the three curves of the time of day shape the light and the haze.
#include <cstdint>

struct alignas(16) SkyTimeOfDay {
    static constexpr float kHoursPerDay = 24.0f;

    float hours = 12.0f;  // first word: the time of day, 0 to 24
    float pad[3] = {};
    float sun_direction[4] = {0.0f, 1.0f, 0.0f, 0.0f};  // unit vector towards the sun
    float day = 172.0f;  // day of the year (1 to 366)
    int32_t year = 2024, month = 6, day_of_month = 21;

    // Sets the hour (wrapped into 0 to 24) and turns the sun to it: it rises in +x at 6, stands
    // highest at noon (tilted towards +z by the season of `day`) and sets in -x at 18.
    void set_hours(float value);
    void update_sun();

    // Daylight: 0 while the sun is below the horizon, 1 with the sun straight up (the sine of its
    // elevation).
    float curve_a() const;
    // Twilight: 1 with the sun on the horizon, falling to 0 some 12 degrees above or below it.
    float curve_b() const;
    // Night: 1 - daylight.
    float curve_c() const;
    // The day as a fraction (0 at midnight, 0.5 at noon).
    float day_fraction() const { return hours / kHoursPerDay; }
    // The sum of the three date fields: the seed of the sky's large cloud map.
    int32_t date_seed() const { return year + month + day_of_month; }
};

struct SkyWind {
    float speed = 0.0f;  // world units a second
    float angle = 0.0f;  // degrees about the vertical, 0 towards +x
};

struct alignas(16) SkyEnvironment {
    float cloud_cover = 0.5f;  // 0 clear to 1 overcast
    SkyWind winds[2];          // the wind of the day's start and of its end
};

struct LuaBoundClass;
extern LuaBoundClass g_sky_time_of_day_class;
extern LuaBoundClass g_sky_environment_class;
