// Script class of the event ring.
#include <cstring>

#include "game/types/event_ring.h"
#include "script/binding/member_kinds.h"

// Exposes EventRing to Lua scripts. Both ways of creating a ring go through EventRing::init,
// ring_arg turns a script argument back into a native pointer, and kRingSpec ties the callbacks,
// methods and fields together for registration. Scripts read the two times and positions as
// read-only fields, walk the records with a generic for loop, and change an existing ring through
// copy_from.
LuaBoundClass g_event_ring_class;

namespace {

using namespace member_kinds;

EventRing* ring_arg(lua_State* L, int arg) {
    return static_cast<EventRing*>(LuaBinding::to_native(L, &g_event_ring_class.descriptor, arg, nullptr));
}

int ring_copy_from(lua_State* L) {
    EventRing* a = ring_arg(L, 1);
    const EventRing* b = ring_arg(L, 2);
    // memcpy must not be given overlapping ranges, so copying a ring onto itself is skipped.
    if (a != b) std::memcpy(a, b, sizeof *a);
    return 0;
}

// (ring, column, t): column an EndChoice value (1 = end 1, anything else end 2), t a tick time.
int ring_average_delay(lua_State* L) {
    const EventRing* r = ring_arg(L, 1);
    int32_t column = 0;
    g_end_choice_enum.descriptor.to_native(L, &g_end_choice_enum.descriptor, 2, &column);
    const auto* t = static_cast<const Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, 3, nullptr));
    lua_pushnumber(L, static_cast<double>(r->average_delay(column, t->value)));
    return 1;
}

// Iterator step: (ring, i) -> i - 1 (wrapping 0 to 63) and record i's end-1 time; nil once the
// ring is unused or i is the slot after the head.
int ring_records_step(lua_State* L) {
    const EventRing* r = ring_arg(L, 1);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (!r->valid || i < 0 || i >= event_ring_constants::kRecords || i == ((r->head + 1) & 63)) {
        lua_pushnil(L);
        return 1;
    }
    // Record i is delivered along with the index for the next step, so the loop variable is one
    // below the record it arrives with. With head 5 the walk gives records 5 down to 0, then 63
    // down to 7, and stops on 6, which makes 63 records.
    lua_pushinteger(L, (i - 1) & 63);
    const Int64Value t{r->records[i].end1};
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &t);
    return 2;
}
// Returns the three values Lua's generic for expects: the step function, the ring as its state and
// the head as first control value, so the first step delivers the head record.
int ring_records(lua_State* L) {
    const EventRing* r = ring_arg(L, 1);
    lua_pushcfunction(L, ring_records_step);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, r->head);
    return 3;
}

// Constructor arguments are ignored: a ring built with arguments starts in the same state as a
// default one.
void construct_ring(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    EventRing::init(static_cast<EventRing*>(object));
}
void default_ring(uintptr_t, void* object) { EventRing::init(static_cast<EventRing*>(object)); }

void ring_members(LuaClassBuilder& b) {
    add_value8_field_readonly(b, offsetof(EventRing, end1_time), "end1_time");
    add_value_field_b_readonly(b, offsetof(EventRing, end1_position), "end1_position");
    add_value8_field_readonly(b, offsetof(EventRing, end2_time), "end2_time");
    add_value_field_b_readonly(b, offsetof(EventRing, end2_position), "end2_position");
}

const LuaMethod kRingMethods[] = {
    {"copy_from", lua_writes<ring_copy_from>}, {"average_delay", ring_average_delay}, {"records", ring_records}};
LuaBoundClass* const kRingPrerequisites[] = {&g_end_choice_enum, &g_int64_value_class, &g_float4_value_class};
const LuaClassSpec kRingSpec{.name = "EventRing",
                             .bound = &g_event_ring_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<EventRing>,
                             .construct = construct_ring,
                             .init_default = default_ring,
                             .methods = kRingMethods,
                             .members = ring_members,
                             .prerequisites = kRingPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kRingSpec);

}  // namespace
