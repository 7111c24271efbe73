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
    new (object) CandidateEntry{128, {}, 0.0f};
}
const LuaClassSpec kCandidateEntrySpec{.name = "CandidateEntry",
                                       .bound = &g_candidate_entry_class,
                                       .storage = kLuaStorageValue,
                                       .alignment = 4,
                                       .size_of = lua_size_of<CandidateEntry>,
                                       .to_native = lua_value_to_native<CandidateEntry>,
                                       .push = lua_value_push<CandidateEntry>,
                                       .construct = construct_candidate,
                                       .trivial = true,
                                       .members = candidate_members};
LUA_REGISTER_CLASS(kCandidateEntrySpec);

}  // namespace
