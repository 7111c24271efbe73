// Script access to the calendar: the Weekday enumeration, the DatePart enumeration, the
// CalendarValue class, the Calendar module and the CalendarConstants table.
#include <cstring>

#include "platform/text/calendar.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_weekday_enum_class;
LuaBoundClass g_date_part_enum_class;
LuaBoundClass g_calendar_value_class;

namespace {

// Four zero words with no meaning attached here. The type itself needs only 4-byte alignment; the
// 16 is asked for in its class spec.
struct CalendarValue {
    uint32_t words[4] = {0, 0, 0, 0};
};
static_assert(sizeof(CalendarValue) == 16);

// A null slot pointer means an index outside the table, a null handle a name not filled in; both
// push nil. Lua copies the text, so the script holds no reference to the name.
void push_name(lua_State* L, NameHandle** name) {
    if (name && *name) lua_pushlstring(L, (*name)->c_str(), (*name)->length());
    else lua_pushnil(L);
}

// A month outside 1 to 12 reaches the script as -1, not as nil or an error.
int calendar_days_in_month(lua_State* L) {
    lua_pushinteger(L, days_in_month(lua_check_int32(L, 1), lua_check_int32(L, 2)));
    return 1;
}
int calendar_is_leap_year(lua_State* L) {
    lua_pushboolean(L, is_leap_year(lua_check_int32(L, 1)));
    return 1;
}
// The week is passed on as given and counts from 0, unlike the positions of the name functions:
// week 0 is 1 to 7 January.
int calendar_month_of_week(lua_State* L) {
    lua_pushinteger(L, month_of_week(lua_check_int32(L, 1), lua_check_int32(L, 2)));
    return 1;
}
// Numbers outside 1-7 and 1-12 give nil (the tables are never indexed outside their bounds).
int calendar_weekday_name(lua_State* L) {
    push_name(L, weekday_name(lua_check_position(L, 1)));
    return 1;
}
int calendar_month_name(lua_State* L) {
    push_name(L, month_name(lua_check_position(L, 1)));
    return 1;
}

const LuaMethod kCalendarFunctions[] = {
    {"days_in_month", calendar_days_in_month}, {"is_leap_year", calendar_is_leap_year},
    {"month_of_week", calendar_month_of_week}, {"weekday_name", calendar_weekday_name},
    {"month_name", calendar_month_name},
};

// Counts from 0 as weekday_of_date does, while the module's weekday_name takes 1 to 7: Sunday is 6
// here and 7 there.
const LuaEnumValue kWeekdayValues[] = {{"Monday", 0},   {"Tuesday", 1},  {"Wednesday", 2}, {"Thursday", 3},
                                       {"Friday", 4},   {"Saturday", 5}, {"Sunday", 6}};
const LuaEnumValue kDatePartValues[] = {{"Day", 0}, {"Month", 1}, {"Year", 2}};

const LuaClassSpec kWeekdaySpec{.name = "Weekday",
                                .bound = &g_weekday_enum_class,
                                .storage = kLuaStorageEnum,
                                .alignment = 4,
                                .enum_values = kWeekdayValues,
                                .enum_default = &kWeekdayValues[0]};
const LuaClassSpec kDatePartSpec{.name = "DatePart",
                                 .bound = &g_date_part_enum_class,
                                 .storage = kLuaStorageEnum,
                                 .alignment = 4,
                                 .enum_values = kDatePartValues,
                                 .enum_default = &kDatePartValues[0]};
const LuaClassSpec kCalendarValueSpec = lua_constructible_value_class<CalendarValue>(
    {.name = "CalendarValue",
     .bound = &g_calendar_value_class,
     .alignment = 16});
// The module has functions and no objects, so there is no bound class to fill.
const LuaClassSpec kCalendarModuleSpec{.name = "Calendar", .bound = nullptr, .module = "Calendar",
                                       .module_functions = kCalendarFunctions};

struct CalendarConstant {
    const char* name;
    double value;
};
const CalendarConstant kCalendarConstants[] = {{"days_per_week", 7},    {"months_per_year", 12},
                                               {"hours_per_day", 24},   {"minutes_per_hour", 60},
                                               {"seconds_per_minute", 60}, {"first_weekday", 0}};

// The constants table: a plain table of values, not a class.
void register_calendar_constants(LuaRegistrationContext* context) {
    // Expects the table that receives the constants on top of the stack, and leaves the stack as
    // it found it.
    lua_State* L = context->L;
    // Room for the six numbers and monday_first. This is a size hint: Lua grows the table when
    // more are added.
    lua_createtable(L, 0, 7);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "monday_first");
    for (const CalendarConstant& c : kCalendarConstants) {
        lua_pushnumber(L, c.value);
        // Pops the value just pushed; the new table lies under it, at -2.
        lua_setfield(L, -2, c.name);
    }
    // The constants table is now on top, so -2 is the table that the caller left there.
    lua_setfield(L, -2, "CalendarConstants");
}

LUA_REGISTER_CLASS(kWeekdaySpec);
LUA_REGISTER_CLASS(kDatePartSpec);
LUA_REGISTER_CLASS(kCalendarValueSpec);
int32_t g_calendar_module_slot = 0;
int32_t g_calendar_constants_slot = 0;
const LuaClassRegistration kCalendarModuleRegistration(&lua_registration_thunk<kCalendarModuleSpec>,
                                                       &g_calendar_module_slot);
// The constants have no class spec for the macro to take, so their function is registered
// directly, with a slot of its own.
const LuaClassRegistration kCalendarConstantsRegistration(&register_calendar_constants, &g_calendar_constants_slot);

}  // namespace
