// Script classes of the user's profile data: the base of persisted objects, the profile data
// and the enumeration of its progress flags.
#include <new>

#include "game/ai/teams/user_profile.h"
#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_persisted_object_class;
LuaBoundClass g_user_profile_data_class;
LuaBoundClass g_profile_flag_enum;
LuaBoundClass g_user_profile_class;

namespace {

// The profile data lives in an engine-heap block; collecting its script value frees it.
class ScriptUserProfileData final : public UserProfileData {
public:
    void on_script_released() override {
        this->~ScriptUserProfileData();
        engine_heap().free(this);
    }
};

UserProfileData* self(lua_State* L) { return lua_self<UserProfileData>(L, g_user_profile_data_class); }

// A flag argument: a ProfileFlag value or any integer (the bit is taken modulo 32).
int32_t flag_arg(lua_State* L, int arg) {
    // The low 32 bits keep the integer modulo 32; NaN, the infinities and what no 64-bit integer
    // holds are refused (they read as bit 0).
    if (lua_type(L, arg) == LUA_TNUMBER) return static_cast<int32_t>(lua_check_integer(L, arg));
    return *static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_profile_flag_enum.descriptor, arg, nullptr));
}

// profile:load(blob): the blob is a string of the saved bytes; false when it holds no profile
// record or was cut short (the profile as it was).
int profile_load(lua_State* L) {
    lua_pushboolean(L, self(L)->load(check_blob_argument(L, 2)));
    return 1;
}
// profile:save(): the saved form as a string, or nil when no buffer could be had.
int profile_save(lua_State* L) {
    UserProfileData* p = self(L);
    ByteBuffer out;
    out.init();
    const bool ok = p->save(out);
    return push_saved_bytes(L, out, ok);
}
int profile_set_flag(lua_State* L) {
    self(L)->set_flag(flag_arg(L, 2));
    return 0;
}
int profile_has_flag(lua_State* L) {
    lua_pushboolean(L, self(L)->has_flag(flag_arg(L, 2)));
    return 1;
}
int profile_all_flags(lua_State* L) {
    lua_pushboolean(L, self(L)->all_flags_set());
    return 1;
}
int profile_own_team(lua_State* L) {
    lua_pushinteger(L, self(L)->record.own_team_id);
    return 1;
}
int profile_home_team(lua_State* L) {
    lua_pushinteger(L, self(L)->record.home_team_id);
    return 1;
}
int profile_saved_size(lua_State* L) {
    lua_pushinteger(L, self(L)->saved_blob().size);
    return 1;
}

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ScriptUserProfileData(); }

int32_t profile_size() { return static_cast<int32_t>(sizeof(ScriptUserProfileData)); }

void members(LuaClassBuilder& b) { b.field("name", &UserProfileData::name); }

constexpr LuaMethod kMethods[] = {{"load", profile_load},         {"save", profile_save},
                                  {"set_flag", profile_set_flag}, {"has_flag", profile_has_flag},
                                  {"all_flags", profile_all_flags}};
constexpr LuaProperty kProperties[] = {{"own_team_id", profile_own_team, nullptr},
                                       {"home_team_id", profile_home_team, nullptr},
                                       {"saved_size", profile_saved_size, nullptr}};

const LuaClassSpec kPersistedSpec{.name = "PersistedObject", .bound = &g_persisted_object_class,
                                  .storage = kLuaStorageAbstract};
LUA_REGISTER_CLASS(kPersistedSpec);

const LuaClassSpec kProfileSpec{.name = "UserProfileData",
                                .bound = &g_user_profile_data_class,
                                .base = &g_persisted_object_class,
                                .storage = kLuaStorageFrameworkRef,
                                .alignment = 8,
                                .size_of = profile_size,
                                .bound_part_offset = lua_bound_part_offset<ScriptUserProfileData>(),
                                .construct = construct,
                                .identity = LuaTypeIdentity::kFromInstance,
                                .read_identity = lua_instance_identity<ScriptUserProfileData>,
                                .methods = kMethods,
                                .properties = kProperties,
                                .members = members};
LUA_REGISTER_CLASS(kProfileSpec);

const LuaEnumValue kProfileFlags[] = {{"Flag0", 0}, {"Flag1", 1}, {"Flag2", 2}, {"Flag3", 3}, {"Flag4", 4},
                                      {"Flag5", 5}, {"Flag6", 6}, {"Flag7", 7}, {"Flag8", 8}};
static_assert(sizeof(kProfileFlags) / sizeof(kProfileFlags[0]) == kProfileFlagCount);
const LuaClassSpec kProfileFlagSpec{.name = "ProfileFlag", .bound = &g_profile_flag_enum, .storage = kLuaStorageEnum,
                                    .alignment = 1, .enum_values = kProfileFlags, .enum_default = &kProfileFlags[0]};
LUA_REGISTER_CLASS(kProfileFlagSpec);

// UserProfile(): a user with new profile data and no identity; user.data is that data.
int push_user_data(lua_State* L, const void* field) {
    UserProfileData* data = *static_cast<UserProfileData* const*>(field);
    return g_user_profile_data_class.descriptor.push(L, &g_user_profile_data_class.descriptor, data);
}
void user_members(LuaClassBuilder& b) { b.add_member("data", &UserProfile::data, nullptr, push_user_data); }
int user_signed_in(lua_State* L) {
    lua_pushboolean(L, lua_self<UserProfile>(L, g_user_profile_class)->identity != nullptr);
    return 1;
}
constexpr LuaProperty kUserProperties[] = {{"signed_in", user_signed_in, nullptr}};
LuaBoundClass* const kUserPrerequisites[] = {&g_user_profile_data_class};
const LuaClassSpec kUserSpec{.name = "UserProfile",
                             .bound = &g_user_profile_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<UserProfile>,
                             .construct = lua_construct_default<UserProfile>,
                             .destruct = lua_destruct<UserProfile>,
                             .properties = kUserProperties,
                             .members = user_members,
                             .prerequisites = kUserPrerequisites};
LUA_REGISTER_CLASS(kUserSpec);

}  // namespace
