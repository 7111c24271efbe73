/*
 * Makes CandidateEntry available to Lua as a value class with an entity and a read-only cost. A
 * new object starts with entity 128, the mark for none, which scripts read as nil instead of a
 * number.
 */
#include "game/ai/candidate_entry.h"

#include <new>

LuaBoundClass g_candidate_entry_class;

namespace {

int push_candidate_entity(lua_State* L, const void* field) {
    const uint8_t e = *static_cast<const uint8_t*>(field);
    if (e == 128) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
void candidate_members(LuaClassBuilder& b) {
    b.add_member("entity", int32_t(offsetof(CandidateEntry, entity)), nullptr, push_candidate_entity)
        .add_float_field_readonly("cost", int32_t(offsetof(CandidateEntry, cost)));
}
void construct_candidate(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Builds in storage the caller supplies; the padding is zeroed as well.
    new (object) CandidateEntry{128, {}, 0.0f};
}
const LuaClassSpec kCandidateEntrySpec = lua_value_class<CandidateEntry>(
    {.name = "CandidateEntry",
     .bound = &g_candidate_entry_class,
     .alignment = 4,
     .construct = construct_candidate,
     .members = candidate_members});
LUA_REGISTER_CLASS(kCandidateEntrySpec);

}  // namespace
