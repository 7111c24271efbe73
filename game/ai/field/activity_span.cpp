/*
 * Records when a group of four conditions switches on and off, and exposes the record to Lua. The
 * rule lives in update, where start and end together encode the state: an end of -1 means the span
 * is open, and other values mean the next active call opens a new one. Scripts drive it through
 * update and can copy the whole record out to a table and back with to_table and from_table, which
 * share one list of key names. The fields themselves are bound read-only.
 */
#include "game/ai/field/activity_span.h"

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"


// One active flag is enough to keep the span open. Traced: active at 100 gives start 100 and end
// -1; active at 140 only refreshes cond; clear at 180 sets end to 180; clear at 200 changes
// nothing, since end is no longer -1.
void ActivitySpan::update(int64_t time, bool c1, bool c2, bool c3, bool c4) {
    if (c1 || c2 || c3 || c4) {
        cond[0] = c1;
        cond[1] = c2;
        cond[2] = c3;
        cond[3] = c4;
        // True for a closed span and also for a fresh one, whose end is kSpanTimeUnset, so both
        // open here. While the span is open the test fails and start keeps the time of the first
        // active call.
        if (end != -1) {
            start = time;
            end = -1;
        }
        return;
    }
    // cond is left alone on this path, so after closing it still holds the flags of the last
    // active call. The start test keeps a span that never opened from being given an end.
    if (start != -1 && end == -1) end = time;
}

namespace {

const char* const kSpanNames[6] = {"start", "end", "cond_1", "cond_2", "cond_3", "cond_4"};
ActivitySpan* span_self(lua_State* L) { return lua_self<ActivitySpan>(L, g_activity_span_class); }
void push_tick(lua_State* L, const int64_t& tick) {
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &tick);
}
int span_update(lua_State* L) {
    ActivitySpan* s = span_self(L);
    const int64_t time = lua_check_int64(L, 2);
    s->update(time, lua_toboolean(L, 3), lua_toboolean(L, 4), lua_toboolean(L, 5), lua_toboolean(L, 6));
    return 0;
}
int span_to_table(lua_State* L) {
    ActivitySpan* s = span_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    push_tick(L, s->start);
    lua_setfield(L, 2, kSpanNames[0]);
    push_tick(L, s->end);
    lua_setfield(L, 2, kSpanNames[1]);
    for (int i = 0; i < 4; ++i) {
        lua_pushboolean(L, s->cond[i]);
        lua_setfield(L, 2, kSpanNames[2 + i]);
    }
    return 0;
}
int span_from_table(lua_State* L) {
    ActivitySpan* s = span_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    int64_t* times[2] = {&s->start, &s->end};
    for (int i = 0; i < 6; ++i) {
        lua_getfield(L, 2, kSpanNames[i]);
        // A missing key leaves its field as it was, so a script can restore part of a record. The
        // first two names are times and the other four map to cond[i - 2].
        if (!lua_isnil(L, -1)) {
            if (i < 2) *times[i] = lua_check_int64(L, lua_gettop(L));
            else s->cond[i - 2] = lua_toboolean(L, -1) ? 1 : 0;
        }
        lua_pop(L, 1);
    }
    return 0;
}
void span_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("start", offsetof(ActivitySpan, start));
    b.add_tick_field_readonly("end", offsetof(ActivitySpan, end));
    for (int i = 0; i < 4; ++i) b.add_bool_field_readonly(kSpanNames[2 + i], static_cast<int32_t>(offsetof(ActivitySpan, cond) + i));
}
const LuaMethod kSpanMethods[] = {{"update", span_update}, {"to_table", span_to_table}, {"from_table", span_from_table}};
LuaBoundClass* const kTickPrerequisites[] = {&g_int64_value_class};

}  // namespace

constinit const LuaClassSpec kActivitySpanSpec{.name = "ActivitySpan",
                                               .bound = &g_activity_span_class,
                                               .size_of = lua_size_of<ActivitySpan>,
                                               .construct = lua_construct_default<ActivitySpan>,
                                               .value_size = sizeof(ActivitySpan),
                                               .methods = kSpanMethods,
                                               .members = span_members,
                                               .prerequisites = kTickPrerequisites,
                                               .size_method = true};
