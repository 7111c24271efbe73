/*
 * Describes TimedFlag to the script binding: two fields bound by byte offset and a copy method
 * that assigns one record to another. The exported spec ties them to g_timed_flag_class and names
 * the 64-bit value class as prerequisite; it is only defined here, not registered.
 */
#include "game/ai/field/timed_flag.h"

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"


namespace {

void timed_flag_members(LuaClassBuilder& b) {
    b.add_bool_field("update", offsetof(TimedFlag, update));
    b.add_value8_field("time", offsetof(TimedFlag, time));
}
int timed_flag_copy(lua_State* L) {
    TimedFlag* self = lua_self<TimedFlag>(L, g_timed_flag_class);
    // Argument 2 is converted through the same class descriptor, so the assignment copies one
    // TimedFlag to another, both fields at once.
    const auto* other = static_cast<const TimedFlag*>(LuaBinding::to_native(L, &g_timed_flag_class.descriptor, 2, nullptr));
    *self = *other;
    return 0;
}
const LuaMethod kTimedFlagMethods[] = {{"copy", lua_writes<timed_flag_copy>}};
LuaBoundClass* const kTickPrerequisites[] = {&g_int64_value_class};

}  // namespace

// constinit forces initialisation at compile time, so code that runs during static start-up
// already finds the spec complete.
constinit const LuaClassSpec kTimedFlagSpec{.name = "TimedFlag",
                                            .bound = &g_timed_flag_class,
                                            .size_of = lua_size_of<TimedFlag>,
                                            .construct = lua_construct_default<TimedFlag>,
                                            .value_size = sizeof(TimedFlag),
                                            .methods = kTimedFlagMethods,
                                            .members = timed_flag_members,
                                            .prerequisites = kTickPrerequisites,
                                            .size_method = true};
