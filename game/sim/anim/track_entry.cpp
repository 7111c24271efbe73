/*
 * Describes TrackEntry48 to the script binding as a set of read-only fields located by offset or
 * member pointer. The direction goes out as its packed 32-bit word, not as a vector.
 */
#include "game/sim/anim/track_entry.h"

#include <cstddef>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_track_entry48_class;

namespace {
void entry_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("time", offsetof(TrackEntry48, time))
        .add_member("direction", &TrackEntry48::direction, nullptr, push_uint32_field)
        .field_readonly("code", &TrackEntry48::code)
        .add_value_field_readonly<g_float4_value_class>("position", offsetof(TrackEntry48, position))
        .field_readonly("weight", &TrackEntry48::weight)
        .field_readonly("flags", &TrackEntry48::flags);
}
// The position member is pushed through this class.
LuaBoundClass* const kEntryPrerequisites[] = {&g_float4_value_class};
// Gives neither a size nor a construct function, matching entries that live inside their record.
const LuaClassSpec kEntrySpec{.name = "TrackEntry48",
                              .bound = &g_track_entry48_class,
                              .alignment = 16,
                              .members = entry_members,
                              .prerequisites = kEntryPrerequisites};
LUA_REGISTER_CLASS(kEntrySpec);
}  // namespace
