// The Fixture script class: a planned match that scripts create and fill, and the TeamSet
// enumeration of its default team ids.
#include <cstring>
#include <new>

#include "game/ai/team_player_database_script.h"
#include "game/ai/teams/fixture.h"
#include "game/data/defs/script_args.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_season_state_class;
extern LuaBoundClass g_season_match_class;

LuaBoundClass g_fixture_class;
LuaBoundClass g_team_set_enum;

namespace {

bool given(lua_State* L, int arg) { return lua_type(L, arg) > LUA_TNIL; }

// A team member: a TeamRecord reference, nil when none; nil clears it. The fixture keeps the
// record's owner (a career) under the member.
int set_team(lua_State* L, int arg, void* field) {
    auto** team = static_cast<const TeamRecord**>(field);
    *team = given(L, arg)
                ? static_cast<const TeamRecord*>(LuaBinding::to_native(L, &g_team_record_class.descriptor, arg, nullptr))
                : nullptr;
    keep_team_owner(L, 1, field, *team);
    return 0;
}
// The team read keeps the record's owner, not the fixture, whose member may be set again.
int push_team(lua_State* L, const void* field) {
    const TeamRecord* team = *static_cast<const TeamRecord* const*>(field);
    if (!team) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_team_record_class.descriptor, team, push_team_record_owner(L, 1, team));
}

// An optional object of class C: a pointer followed by its present byte; nil clears it.
template <LuaBoundClass& C>
int set_optional_object(lua_State* L, int arg, void* field) {
    auto* bytes = static_cast<uint8_t*>(field);
    void* object = given(L, arg) ? LuaBinding::to_native(L, &C.descriptor, arg, nullptr) : nullptr;
    std::memcpy(bytes, &object, sizeof object);
    bytes[sizeof object] = object ? 1 : 0;
    return 0;
}
template <LuaBoundClass& C>
int push_optional_object(lua_State* L, const void* field) {
    const auto* bytes = static_cast<const uint8_t*>(field);
    void* object;
    std::memcpy(&object, bytes, sizeof object);
    if (!bytes[sizeof object] || !object) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &C.descriptor, object);
}

// An optional int32 followed by its present byte.
int set_optional_int32(lua_State* L, int arg, void* field) {
    auto* bytes = static_cast<uint8_t*>(field);
    const bool present = given(L, arg);
    const int32_t v = present ? lua_check_member<int32_t>(L, arg) : 0;
    std::memcpy(bytes, &v, 4);
    bytes[4] = present ? 1 : 0;
    return 0;
}
int push_optional_int32(lua_State* L, const void* field) {
    const auto* bytes = static_cast<const uint8_t*>(field);
    if (!bytes[4]) {
        lua_pushnil(L);
        return 1;
    }
    int32_t v;
    std::memcpy(&v, bytes, 4);
    lua_pushinteger(L, v);
    return 1;
}
// An optional small integer followed by its present byte.
int set_optional_uint8(lua_State* L, int arg, void* field) {
    auto* bytes = static_cast<uint8_t*>(field);
    const bool present = given(L, arg);
    bytes[0] = present ? lua_check_member<uint8_t>(L, arg) : 0;
    bytes[1] = present ? 1 : 0;
    return 0;
}
int push_optional_uint8(lua_State* L, const void* field) {
    const auto* bytes = static_cast<const uint8_t*>(field);
    if (!bytes[1]) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, bytes[0]);
    return 1;
}

// The team set: a TeamSet value or an integer; any nonzero set counts as the second.
int set_team_set(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) =
        static_cast<uint8_t>(check_enum_arg(L, arg, g_team_set_enum, 256, "team set out of range (0 to 255)"));
    return 0;
}
int push_team_set(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &g_team_set_enum.descriptor, *static_cast<const uint8_t*>(field) ? 1 : 0);
}

void members(LuaClassBuilder& b) {
    b.add_member("first_team", &Fixture::first_team, set_team, push_team)
        .add_member("second_team", &Fixture::second_team, set_team, push_team)
        .add_member("season", &Fixture::season, set_optional_object<g_season_state_class>,
                    push_optional_object<g_season_state_class>)
        .add_member("scheduled_match", &Fixture::scheduled_match, set_optional_object<g_season_match_class>,
                    push_optional_object<g_season_match_class>)
        .add_member("requested_team_id", &Fixture::requested_team_id, set_optional_int32,
                    push_optional_int32)
        .add_member("requested_side", &Fixture::requested_side, set_optional_uint8, push_optional_uint8)
        .add_member("team_set", &Fixture::team_set, set_team_set, push_team_set)
        .field("use_own_team", &Fixture::use_own_team)
        .field("own_team_first", &Fixture::own_team_first);
}

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(Fixture));
}

const LuaEnumValue kTeamSets[] = {{"Standard", 0}, {"Alternate", 1}};
const LuaClassSpec kTeamSetSpec{.name = "TeamSet", .bound = &g_team_set_enum, .storage = kLuaStorageEnum,
                                .alignment = 1, .enum_values = kTeamSets, .enum_default = &kTeamSets[0]};
LUA_REGISTER_CLASS(kTeamSetSpec);

const LuaClassSpec kFixtureSpec{.name = "Fixture",
                                .bound = &g_fixture_class,
                                .alignment = 8,
                                .size_of = lua_size_of<Fixture>,
                                .construct = construct,
                                .members = members};
LUA_REGISTER_CLASS(kFixtureSpec);

}  // namespace
