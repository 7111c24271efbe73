/*
 * Builds the keyed record in place and exposes it to Lua as a value class. Script construction
 * zeroes the memory and then runs the same init that native code can call; scripts reach the
 * stamped block only through the magic method.
 */
#include "game/sim/plan/key_record.h"

#include <cstring>

#include "game/types/services/motion_planning.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"

// The header is built directly inside stamped, so a larger one would run into pair.
static_assert(kStampedHeaderBytes <= sizeof(Component864::stamped), "the header fits the record's block");

Component864* Component864::init(Component864* c) {
    c->key = 0;
    StampedRecord::construct_header_at(c->stamped);
    c->extra_time = 0;
    return c;
}

LuaBoundClass g_component864_class;

namespace {

void construct_record(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) {
    // Zeroing must come first: init leaves pair and the reserved bytes alone, and clearing
    // afterwards would wipe the header.
    std::memset(p, 0, sizeof(Component864));
    Component864::init(static_cast<Component864*>(p));
}
int record_magic(lua_State* L) {
    const auto* c = lua_self<Component864>(L, g_component864_class);
    uint64_t magic;
    // The magic is the first eight bytes of a byte array, hence the copy. A double holds integers
    // exactly up to 2^53.
    std::memcpy(&magic, c->stamped, sizeof magic);
    lua_pushnumber(L, static_cast<double>(magic));
    return 1;
}
void record_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    add_value8_field(b, offsetof(Component864, key), "key");
    b.add_value_field<g_value_pair16_class>("pair", offsetof(Component864, pair));
    add_value8_field(b, offsetof(Component864, extra_time), "extra_time");
}
const LuaMethod kRecordMethods[] = {{"magic", record_magic}};
LuaBoundClass* const kRecordPrerequisites[] = {&g_value_pair16_class, &g_int64_value_class};
const LuaClassSpec kRecordSpec = lua_value_class<Component864>(
    {.name = "Component864",
     .bound = &g_component864_class,
     .alignment = 16,
     .construct = construct_record,
     .init_default = nullptr,
     .methods = kRecordMethods,
     .members = record_members,
     .prerequisites = kRecordPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kRecordSpec);

}  // namespace
