// The time of day and the environment a sky reads, with their script classes.
#include "render/sky_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The sun stands this far from the vertical at noon on the equinoxes, and the seasons move it by
// up to 23.44 degrees either way.
constexpr float kNoonTilt = 40.0f * kPi / 180.0f;
constexpr float kSeasonTilt = 23.44f * kPi / 180.0f;
// Twilight spans the sun's elevation from -12 to +12 degrees.
constexpr float kTwilightHalfWidth = 12.0f * kPi / 180.0f;

}  // namespace

// Hours outside the day wrap into it. fmod keeps the sign of its argument, so 27 gives 3, while -3
// stays -3 until 24 is added and it becomes 21.
void SkyTimeOfDay::set_hours(float value) {
    float h = std::fmod(value, kHoursPerDay);
    if (h < 0.0f) h += kHoursPerDay;
    // fmod of an infinity or a NaN is NaN, which also fails the comparison above, so such input
    // ends up as noon.
    hours = std::isfinite(h) ? h : 12.0f;
    // The direction is stored rather than worked out on reading, so each change of hour has to
    // refresh it.
    update_sun();
}

void SkyTimeOfDay::update_sun() {
    // The hour angle turns the sun through the east-west plane; the season tilts that plane.
    const float a = (hours - 6.0f) / 12.0f * kPi;
    // On day 81 the sine is 0 and the tilt is 40 degrees. On day 172 the sine is almost 1, leaving
    // about 16.6 degrees and a high sun; near day 355 it is almost -1, giving about 63.4 degrees.
    const float tilt = kNoonTilt - kSeasonTilt * std::sin(2.0f * kPi * (day - 81.0f) / 365.0f);
    // At 6 the angle is 0 (across 1, up 0), at 12 it is a quarter turn (across 0, up 1), and at
    // midnight up is -1, which puts the sun below the horizon.
    const float up = std::sin(a), across = std::cos(a);
    sun_direction[0] = across;
    // Splitting `up` by the cosine and sine of one angle keeps the vector at unit length, which
    // the curves rely on when they read the y component as the sine of the elevation.
    sun_direction[1] = up * std::cos(tilt);
    sun_direction[2] = up * std::sin(tilt);
    sun_direction[3] = 0.0f;
}

float SkyTimeOfDay::curve_a() const { return std::clamp(sun_direction[1], 0.0f, 1.0f); }

float SkyTimeOfDay::curve_b() const {
    // Rounding can push the component slightly past 1, where asin would return NaN, hence the
    // clamp.
    const float elevation = std::asin(std::clamp(sun_direction[1], -1.0f, 1.0f));
    // A sun 6 degrees above or below the horizon gives 1 - 6/12 = 0.5.
    return std::clamp(1.0f - std::fabs(elevation) / kTwilightHalfWidth, 0.0f, 1.0f);
}

float SkyTimeOfDay::curve_c() const { return 1.0f - curve_a(); }

// ---- Script classes ----

LuaBoundClass g_sky_time_of_day_class;
LuaBoundClass g_sky_environment_class;

namespace {

SkyTimeOfDay* time_self(lua_State* L) { return lua_self<SkyTimeOfDay>(L, g_sky_time_of_day_class); }

int time_get_hours(lua_State* L) {
    lua_pushnumber(L, time_self(L)->hours);
    return 1;
}
int time_set_hours(lua_State* L) {
    SkyTimeOfDay* t = time_self(L);
    // luaL_checknumber raises a Lua error for an argument that is not a number, before the object
    // is changed.
    t->set_hours(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int time_get_day(lua_State* L) {
    lua_pushnumber(L, time_self(L)->day);
    return 1;
}
// A new day of the year turns the sun with the season.
int time_set_day(lua_State* L) {
    SkyTimeOfDay* t = time_self(L);
    // The day is stored as given. The season repeats every 365 days, so day 446 tilts the sun
    // exactly as day 81 does. It must be stored before update_sun, which reads it.
    t->day = static_cast<float>(luaL_checknumber(L, 2));
    t->update_sun();
    return 0;
}
int time_sun_direction(lua_State* L) {
    const SkyTimeOfDay* t = time_self(L);
    const Float4ValueA v{t->sun_direction[0], t->sun_direction[1], t->sun_direction[2], t->sun_direction[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int time_curves(lua_State* L) {
    const SkyTimeOfDay* t = time_self(L);
    lua_pushnumber(L, t->curve_a());
    lua_pushnumber(L, t->curve_b());
    lua_pushnumber(L, t->curve_c());
    return 3;
}
void construct_time(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* t = new (object) SkyTimeOfDay();
    // The field default points straight up; this replaces it with the direction for hour 12 of day
    // 172, roughly (0, 0.96, 0.29).
    t->update_sun();
}
// update_sun does not read these three date fields, so scripts can write them directly without
// turning the sun. The hour and `day` need setters for that reason.
void time_members(LuaClassBuilder& b) {
    b.field("year", &SkyTimeOfDay::year)
        .field("month", &SkyTimeOfDay::month)
        .field("day_of_month", &SkyTimeOfDay::day_of_month);
}

void construct_environment(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SkyEnvironment(); }
void environment_members(LuaClassBuilder& b) {
    b.field("cloud_cover", &SkyEnvironment::cloud_cover);
    const char* const speeds[2] = {"wind_a_speed", "wind_b_speed"};
    const char* const angles[2] = {"wind_a_angle", "wind_b_angle"};
    for (int i = 0; i < 2; ++i) {
        // A member pointer cannot name an element of an array, so the wind fields are registered
        // by byte offset: the start of record i plus the place of the float within it.
        const auto at = static_cast<int32_t>(offsetof(SkyEnvironment, winds) + i * sizeof(SkyWind));
        b.add_float_field(speeds[i], at + static_cast<int32_t>(offsetof(SkyWind, speed)));
        b.add_float_field(angles[i], at + static_cast<int32_t>(offsetof(SkyWind, angle)));
    }
}

const LuaMethod kTimeMethods[] = {{"sun_direction", time_sun_direction}, {"curves", time_curves}};
const LuaProperty kTimeProperties[] = {{"hours", time_get_hours, time_set_hours}, {"day", time_get_day, time_set_day}};
LuaBoundClass* const kTimePrerequisites[] = {&g_float4_value_class};

const LuaClassSpec kTimeSpec{.name = "SkyTimeOfDay",
                             .bound = &g_sky_time_of_day_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<SkyTimeOfDay>,
                             .construct = construct_time,
                             .trivial = true,
                             .methods = kTimeMethods,
                             .properties = kTimeProperties,
                             .members = time_members,
                             .prerequisites = kTimePrerequisites};
const LuaClassSpec kEnvironmentSpec{.name = "SkyEnvironment",
                                    .bound = &g_sky_environment_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 16,
                                    .size_of = lua_size_of<SkyEnvironment>,
                                    .construct = construct_environment,
                                    .trivial = true,
                                    .members = environment_members};
LUA_REGISTER_CLASS(kTimeSpec);
LUA_REGISTER_CLASS(kEnvironmentSpec);

}  // namespace
