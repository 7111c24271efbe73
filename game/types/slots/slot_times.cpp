// Script classes of the slot time values.
#include "game/types/slots/slot_times.h"

#include <new>

#include "platform/input/cue_code.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"


namespace {

// Builds a fresh T over the given storage without destroying what was there, which is fine for
// TimedCode and TimeMark because they hold nothing but integers.
template <typename T>
void reset_default(uintptr_t, void* object) {
    new (object) T();
}
// Assigns the type's own defaults, so "clear" does not mean zero throughout: a TimedCode becomes
// time 0 with code 31, a TimeMark becomes -1. Changing a default initialiser in the header changes
// this method as well.
template <typename T, LuaBoundClass& C>
int clear_method(lua_State* L) {
    *lua_self<T>(L, C) = T();
    return 0;
}

// TimedCode.
void timed_code_members(LuaClassBuilder& b) {
    b.add_value8_field("time", offsetof(TimedCode, time));
    b.add_value_field<g_cue_code_enum>("code", offsetof(TimedCode, code));
}
const LuaMethod kTimedCodeMethods[] = {{"clear", lua_writes<clear_method<TimedCode, g_timed_code_class>>}};
// The code member is typed by the cue code enumeration and the time member is an 8-byte value,
// hence these two classes.
LuaBoundClass* const kTimedCodePrerequisites[] = {&g_cue_code_enum, &g_int64_value_class};

// TimeMark.
void time_mark_members(LuaClassBuilder& b) { b.add_value8_field("time", offsetof(TimeMark, time)); }
const LuaMethod kTimeMarkMethods[] = {{"clear", lua_writes<clear_method<TimeMark, g_time_mark_class>>}};
LuaBoundClass* const kTickPrerequisites[] = {&g_int64_value_class};

}  // namespace

// Constant initialisation makes both specs complete before any start-up code runs. The
// registrations sit in another file, and without it they could read a spec that is not yet built.
// Only the address of the bound class is used here, and that is a constant even before the object
// itself is initialised.
constinit const LuaClassSpec kTimedCodeSpec{.name = "TimedCode",
                                            .bound = &g_timed_code_class,
                                            .size_of = lua_size_of<TimedCode>,
                                            .construct = lua_construct_default<TimedCode>,
                                            .init_default = reset_default<TimedCode>,
                                            .value_size = sizeof(TimedCode),
                                            .methods = kTimedCodeMethods,
                                            .members = timed_code_members,
                                            .prerequisites = kTimedCodePrerequisites,
                                            .size_method = true};
constinit const LuaClassSpec kTimeMarkSpec{.name = "TimeMark",
                                           .bound = &g_time_mark_class,
                                           .size_of = lua_size_of<TimeMark>,
                                           .construct = lua_construct_default<TimeMark>,
                                           .init_default = reset_default<TimeMark>,
                                           .value_size = sizeof(TimeMark),
                                           .methods = kTimeMarkMethods,
                                           .members = time_mark_members,
                                           .prerequisites = kTickPrerequisites,
                                           .size_method = true};
