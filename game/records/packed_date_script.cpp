// The script classes of a packed date and of the time-of-day codes.
#include <cstring>

#include "game/records/match_record.h"
#include "game/records/time_of_day.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_time_of_day_code_enum;
LuaBoundClass g_packed_date_class;

namespace {

// The code itself is the index, so the order must match kCodes. Values are hours with a decimal
// fraction: code 3 gives 13.25, that is 13:15, and code 5 gives 19.75, that is 19:45.
constexpr float kHours[kTimeOfDayCodeCount] = {0.0f, 10.5f, 12.0f, 13.25f, 14.5f, 19.75f};

const LuaEnumValue kCodes[kTimeOfDayCodeCount] = {{"Midnight", 0}, {"Morning", 1},   {"Noon", 2},
                                                  {"Lunch", 3},    {"Afternoon", 4}, {"Evening", 5}};
// The default points at entry 2 of kCodes, "Noon", whose 12.0 hours is also what time_of_day_hours
// returns for an unknown code.
const LuaClassSpec kCodeSpec{.name = "TimeOfDayCode", .bound = &g_time_of_day_code_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kCodes, .enum_default = &kCodes[2]};
LUA_REGISTER_CLASS(kCodeSpec);

// The year: a signed 16-bit member.
int set_year(lua_State* L, int arg, void* field) {
    const int16_t y = lua_check_member<int16_t>(L, arg);
    // The field arrives as an untyped pointer, so exactly two bytes are copied, matching the
    // int16_t year.
    std::memcpy(field, &y, 2);
    return 0;
}
int push_year(lua_State* L, const void* field) {
    int16_t y;
    std::memcpy(&y, field, 2);
    lua_pushinteger(L, y);
    return 1;
}
void members(LuaClassBuilder& b) {
    b.add_member("year", &PackedDate::year, set_year, push_year)
        .field("month", &PackedDate::month)
        .field("day", &PackedDate::day)
        .field("hour", &PackedDate::hour)
        .field("minute", &PackedDate::minute);
}
// Script arguments are ignored: this and init_default both run PackedDate::init, so both ways
// start from the same date.
void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<PackedDate*>(object)->init(); }
void init_default(uintptr_t, void* object) { static_cast<PackedDate*>(object)->init(); }

const LuaClassSpec kDateSpec = lua_value_class<PackedDate>(
    {.name = "PackedDate",
     .bound = &g_packed_date_class,
     .alignment = 2,
     .construct = construct,
     .init_default = init_default,
     .members = members});
LUA_REGISTER_CLASS(kDateSpec);

}  // namespace

// Negative codes and codes from kTimeOfDayCodeCount up never reach the table; -1 gives 12.0.
float time_of_day_hours(int32_t code) { return code >= 0 && code < kTimeOfDayCodeCount ? kHours[code] : 12.0f; }
