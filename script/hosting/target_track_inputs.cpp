// Script classes of the two shared inputs of the target-track jobs: the profile table, which
// scripts fill with per-profile heading rates and extra values, and the 23,552-byte block.
#include <cstring>
#include <new>

#include "game/types/track_inputs.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/hosting/target_track.h"

LuaBoundClass g_track_profile_table_class;
LuaBoundClass g_track_shared_block_class;

namespace {

void construct_profiles(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(ProfileTable));
}
// set(id, maxHeadingRate, extra): adds or replaces the profile; false when the table is full.
int profiles_set(lua_State* L) {
    auto* table = lua_self<ProfileTable>(L, g_track_profile_table_class);
    TrackProfileRecord r{};
    r.id = static_cast<uint32_t>(lua_check_bits32(L, 2));
    r.max_heading_rate = static_cast<float>(luaL_checknumber(L, 3));
    float extra[4];
    g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, 4, extra);
    std::memcpy(r.extra, extra, sizeof r.extra);
    lua_pushboolean(L, table->set(r));
    return 1;
}
void profile_members(LuaClassBuilder& b) {
    b.field_readonly("count", &ProfileTable::count);
}
void construct_block(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(SharedObject23552));
}

constexpr LuaMethod kProfileMethods[] = {{"set", lua_writes<profiles_set>}};
LuaBoundClass* const kProfilePrerequisites[] = {&g_float4_value_class};
const LuaClassSpec kProfilesSpec{.name = "ProfileTable", .bound = &g_track_profile_table_class,
                                 .storage = kLuaStorageObject, .alignment = 8, .size_of = lua_size_of<ProfileTable>,
                                 .construct = construct_profiles, .methods = kProfileMethods,
                                 .members = profile_members, .prerequisites = kProfilePrerequisites,
                                 .size_method = true};
const LuaClassSpec kBlockSpec{.name = "SharedObject23552", .bound = &g_track_shared_block_class,
                              .storage = kLuaStorageObject, .alignment = 8, .size_of = lua_size_of<SharedObject23552>,
                              .construct = construct_block, .size_method = true};
LUA_REGISTER_CLASS(kProfilesSpec);
LUA_REGISTER_CLASS(kBlockSpec);

}  // namespace
