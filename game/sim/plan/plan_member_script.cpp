/*
 * Exposes plan members and their state enumeration to Lua. Most fields are bound directly by
 * member pointer or byte offset, with push functions where the raw value needs translating. The
 * two name lists are properties instead, and each read builds a new table from the list's used
 * slots. Creation and destruction go through callbacks that keep the lists' counts and capacities
 * valid.
 */
#include "game/sim/plan/plan_member_script.h"

#include <cstring>

#include "game/sim/mask128_script.h"
#include "game/sim/plan/plan_member.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_plan_member_class;
LuaBoundClass g_plan_member_state_enum;

namespace {

// The numbers repeat PlanMemberState by hand, so a change to one must be made in the other. The
// default is picked by position, kStates[1], and agrees with the Waiting state that
// PlanMember::reset sets.
const LuaEnumValue kStates[] = {{"Idle", 0}, {"Waiting", 1}, {"Moving", 2}, {"Taken", 3}};
const LuaClassSpec kStateSpec{.name = "PlanMemberState",
                              .bound = &g_plan_member_state_enum,
                              .storage = kLuaStorageEnum,
                              .alignment = 4,
                              .to_native = value4_to_native,
                              .enum_values = kStates,
                              .enum_default = &kStates[1]};
LUA_REGISTER_CLASS(kStateSpec);

PlanMember* self(lua_State* L) { return lua_self<PlanMember>(L, g_plan_member_class); }

int push_state(lua_State* L, const void* field) {
    int32_t v;
    std::memcpy(&v, field, 4);
    return LuaBinding::push_enum_value(L, &g_plan_member_state_enum.descriptor, v);
}
// The callback gets only the address of extra, so it steps back by that field's offset to reach
// the record and its extra_present. It therefore works only for an extra that lies inside a real
// PlanMember.
int push_extra(lua_State* L, const void* field) {
    const auto* m = reinterpret_cast<const PlanMember*>(static_cast<const unsigned char*>(field) -
                                                        offsetof(PlanMember, extra));
    if (m->extra_present) {
        lua_pushnumber(L, m->extra);
    } else {
        lua_pushnil(L);
    }
    return 1;
}
// A new table of the counted names, keyed from 1; an empty slot leaves its key nil.
int push_names(lua_State* L, const PlanNameList& list) {
    const int32_t n = list.in_use();
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        const NameHandle* name = list.names[i];
        // Keys keep the slot positions: slots A, null, C give keys 1 and 3. Scripts that walk the
        // table with ipairs would stop before C.
        if (!name) continue;
        lua_pushlstring(L, name->c_str(), name->length());
        // The name is on top of the stack and the table just below it; rawseti pops the name,
        // leaving the table on top for the next round.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int member_candidate_keys(lua_State* L) { return push_names(L, self(L)->candidate_keys); }
int member_matched_keys(lua_State* L) { return push_names(L, self(L)->matched_keys); }
int member_is_active(lua_State* L) {
    lua_pushboolean(L, self(L)->is_active());
    return 1;
}
// Uses init, not reset, because only init sets the list capacities.
void construct_member(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PlanMember::init(static_cast<PlanMember*>(object));
}
// Only the counts are cleared; the name handles themselves are not released here.
void destruct_member(LuaClassDescriptor*, void* object) {
    auto* m = static_cast<PlanMember*>(object);
    m->candidate_keys.count = 0;
    m->matched_keys.count = 0;
}
void member_members(LuaClassBuilder& b) {
    b.add_member("time", &PlanMember::time, nullptr, push_ticktime_member)
        .add_value_field_readonly<g_float2_value_class>("position", offsetof(PlanMember, position))
        .add_value_field_readonly<g_float2_value_class>("facing", offsetof(PlanMember, facing))
        .field_readonly("value_a", &PlanMember::value_a)
        .field_readonly("value_b", &PlanMember::value_b)
        .field_readonly("value_c", &PlanMember::value_c)
        .field_readonly("value_d", &PlanMember::value_d)
        .add_value_field_readonly<g_float4_value_class>("vector_a", offsetof(PlanMember, vector_a))
        .add_value_field_readonly<g_float4_value_class>("vector_b", offsetof(PlanMember, vector_b))
        .add_member("key_b", &PlanMember::key_b, nullptr, push_ticktime_member)
        .add_member("key_a", &PlanMember::key_a, nullptr, push_ticktime_member)
        .add_member("state", &PlanMember::state, nullptr, push_state)
        .add_value_field_readonly<g_mask128_class>("tags", offsetof(PlanMember, tags))
        .add_bool_field_readonly("flag", offsetof(PlanMember, flag))
        .add_member("extra", &PlanMember::extra, nullptr, push_extra);
}
const LuaMethod kMemberMethods[] = {{"is_active", member_is_active}};
const LuaProperty kMemberProperties[] = {{"candidate_keys", member_candidate_keys, nullptr},
                                         {"matched_keys", member_matched_keys, nullptr}};
// The state member is pushed through the enumeration and tags through the mask class, so the
// member class depends on both.
LuaBoundClass* const kMemberPrerequisites[] = {&g_plan_member_state_enum, &g_mask128_class};
const LuaClassSpec kMemberSpec = lua_value_class<PlanMember>(
    {.name = "PlanMember",
     .bound = &g_plan_member_class,
     .alignment = 8,
     .construct = construct_member,
     .destruct = destruct_member,
     .methods = kMemberMethods,
     .properties = kMemberProperties,
     .members = member_members,
     .prerequisites = kMemberPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kMemberSpec);

}  // namespace
