/*
 * Measures match-world tick windows in seconds and exposes them to scripts. The three time queries
 * share one conversion helper. The script wrappers fetch the native window first, then read a tick
 * argument where they need one, and push a single number or boolean. Script construction and the
 * script reset go through the same initialiser, so a new window and a reset one hold the same
 * state.
 */
#include "game/sim/geom/time_window.h"

#include <cstring>

#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"

namespace {
// Each end converted to seconds on its own, then subtracted.
float seconds_between(int64_t from, int64_t to) {
    // The products are computed in double and narrowed to float before the subtraction, so the
    // result carries the float rounding of both ends. Subtracting the ticks first could give
    // slightly different values.
    return static_cast<float>(static_cast<double>(to) * kSecondsPerTick) -
           static_cast<float>(static_cast<double>(from) * kSecondsPerTick);
}
}  // namespace

void TimeWindow::init(TimeWindow* w) {
    // Clearing the whole object also zeroes the flags, the attached values and the reserved bytes,
    // so the ends must be set afterwards. With both ends equal the half-open range is empty and
    // contains() is false for every t.
    std::memset(static_cast<void*>(w), 0, sizeof *w);
    w->begin = kTimeWindowUnset;
    w->end = kTimeWindowUnset;
}

float TimeWindow::remaining_in(int64_t t) const { return contains(t) ? seconds_between(t, end) : 0.0f; }
// Unlike remaining_in, this also counts time before the window opens. For the window [100, 200)
// and t = 50, remaining_in gives 0 while this gives the seconds of 150 ticks; at t = 200 both give
// 0.
float TimeWindow::remaining(int64_t t) const { return t < end ? seconds_between(t, end) : 0.0f; }
// There is no clamp: an end before the begin gives a negative duration, and an unset window gives
// 0.
float TimeWindow::duration() const { return seconds_between(begin, end); }

LuaBoundClass g_time_window_class;

namespace {

TimeWindow* self(lua_State* L) { return lua_self<TimeWindow>(L, g_time_window_class); }
int64_t time_arg(lua_State* L, int arg) {
    return lua_check_int64(L, arg);
}
int window_reset(lua_State* L) {
    TimeWindow::init(self(L));
    return 0;
}
int window_remaining_in(lua_State* L) {
    TimeWindow* w = self(L);
    lua_pushnumber(L, w->remaining_in(time_arg(L, 2)));
    return 1;
}
int window_duration(lua_State* L) {
    lua_pushnumber(L, self(L)->duration());
    return 1;
}
int window_remaining(lua_State* L) {
    TimeWindow* w = self(L);
    lua_pushnumber(L, w->remaining(time_arg(L, 2)));
    return 1;
}
int window_contains(lua_State* L) {
    TimeWindow* w = self(L);
    lua_pushboolean(L, w->contains(time_arg(L, 2)));
    return 1;
}
void construct_window(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    TimeWindow::init(static_cast<TimeWindow*>(object));
}
void window_members(LuaClassBuilder& b) {
    b.add_value8_field("begin", offsetof(TimeWindow, begin))
        .add_value8_field("end", offsetof(TimeWindow, end))
        .field("flag_a", &TimeWindow::flag_a)
        .field("flag_b", &TimeWindow::flag_b)
        .add_value_field<g_float4_value_class>("value", offsetof(TimeWindow, value))
        .add_value_field<g_float2_value_class>("vector", offsetof(TimeWindow, vector));
}
const LuaMethod kWindowMethods[] = {{"reset", window_reset},
                                    {"remaining_in", window_remaining_in},
                                    {"duration", window_duration},
                                    {"remaining", window_remaining},
                                    {"contains", window_contains}};
const LuaClassSpec kWindowSpec = lua_value_class<TimeWindow>(
    {.name = "TimeWindow",
     .bound = &g_time_window_class,
     .alignment = 8,
     .construct = construct_window,
     .methods = kWindowMethods,
     .members = window_members,
     .size_method = true});
LUA_REGISTER_CLASS(kWindowSpec);

}  // namespace
