// Script classes of the member plan state: Component38080 and MemberSlot (owned objects), the
// PlanChoice and PlanTarget values they hand out, and the small function table of the action
// definition module.
#include <cstring>

#include "game/sim/plan/action_def_script.h"
#include "game/sim/plan/owner_plan.h"
#include "game/sim/plan/plan_member_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

// These stand outside the unnamed namespace because the header declares them extern. Each is named
// by one spec below through .bound, and the self lookups and pushes go through the same object.
LuaBoundClass g_component38080_class;
LuaBoundClass g_member_slot_class;
LuaBoundClass g_plan_choice_class;
LuaBoundClass g_plan_target_class;

namespace {

// The owner argument: an 8-byte key value or a number; nil is the null owner.
uint64_t owner_arg(lua_State* L, int arg) { return lua_isnoneornil(L, arg) ? 0 : static_cast<uint64_t>(lua_check_int64(L, arg)); }

// ---- PlanTarget: a read-only value.
void target_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    // Key and time are 64-bit words, and a Lua number held as a double is exact only up to 2^53,
    // so they are bound as 8-byte values.
    add_value8_field_readonly(b, offsetof(PlanTarget, key), "key");
    add_value8_field_readonly(b, offsetof(PlanTarget, time), "time");
    b.add_value_field_readonly<g_float4_value_class>("values", offsetof(PlanTarget, values))
        .add_bool_field_readonly("flag", offsetof(PlanTarget, flag));
    add_value8_field_readonly(b, offsetof(PlanTarget, aux), "aux");
}
// Goes through reset rather than plain zeroing, so a target made by a script has time and aux -1,
// meaning none.
void construct_target(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { PlanTarget::reset(static_cast<PlanTarget*>(p)); }
const LuaClassSpec kTargetSpec = lua_value_class<PlanTarget>(
    {.name = "PlanTarget",
     .bound = &g_plan_target_class,
     .alignment = 16,
     .construct = construct_target,
     .members = target_members,
     .size_method = true});
LUA_REGISTER_CLASS(kTargetSpec);

// ---- PlanChoice: its kind, and each target when its key is set.
int push_kind(lua_State* L, const void* field) {
    // The binding hands over an untyped field address; the four bytes are copied out instead of
    // read through a cast pointer.
    int32_t v;
    std::memcpy(&v, field, 4);
    return LuaBinding::push_enum_value(L, &g_action_kind_enum.descriptor, v);
}
// A target with key 0 is an empty one. It becomes nil, so a script can test the result directly
// and never sees a target without a key.
int push_target_or_nil(lua_State* L, const PlanTarget& t) {
    if (t.key == 0) {
        lua_pushnil(L);
        return 1;
    }
    return g_plan_target_class.descriptor.push(L, &g_plan_target_class.descriptor, &t);
}
int choice_first(lua_State* L) { return push_target_or_nil(L, lua_self<PlanChoice>(L, g_plan_choice_class)->first); }
int choice_second(lua_State* L) { return push_target_or_nil(L, lua_self<PlanChoice>(L, g_plan_choice_class)->second); }
// Only the kind is a plain member. The two targets are properties because their getters must
// choose between a value and nil on each read.
void choice_members(LuaClassBuilder& b) { b.add_member("kind", &PlanChoice::kind, nullptr, push_kind); }
// A new choice has kind 5 and two empty targets, so its first and second both read as nil.
void construct_choice(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { PlanChoice::reset(static_cast<PlanChoice*>(p)); }
const LuaProperty kChoiceProperties[] = {{"first", choice_first, nullptr}, {"second", choice_second, nullptr}};
// The enum and the target class are listed because push_kind and push_target_or_nil push through
// their descriptors.
LuaBoundClass* const kChoicePrerequisites[] = {&g_action_kind_enum, &g_plan_target_class};
const LuaClassSpec kChoiceSpec = lua_value_class<PlanChoice>(
    {.name = "PlanChoice",
     .bound = &g_plan_choice_class,
     .alignment = 16,
     .construct = construct_choice,
     .properties = kChoiceProperties,
     .members = choice_members,
     .prerequisites = kChoicePrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kChoiceSpec);

// ---- Component38080.
Component38080* plan_self(lua_State* L) { return lua_self<Component38080>(L, g_component38080_class); }
// init writes the whole record, so the storage handed in needs no earlier contents.
void construct_plan(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { Component38080::init(static_cast<Component38080*>(p)); }
// The lists lie inside the record, so ending its life only zeroes the counts.
void destruct_plan(LuaClassDescriptor*, void* p) { Component38080::clear(static_cast<Component38080*>(p)); }
// The owner word survives this call; only the lists, the current member and the selection are
// emptied.
int plan_reset(lua_State* L) {
    Component38080::reset(plan_self(L));
    return 0;
}
int plan_is_owner(lua_State* L) {
    const Component38080* c = plan_self(L);
    // A nil or absent argument becomes owner 0, which is_owner never accepts, so the answer is
    // false even for a record without an owner.
    lua_pushboolean(L, Component38080::is_owner(*c, owner_arg(L, 2)));
    return 1;
}
// Choice i of the current plan; nil when it is not counted or unset.
int push_current_choice(lua_State* L, int32_t i) {
    const Component38080* c = plan_self(L);
    // The index is tested before the entry is read, and in_use is at most 5, so the read stays in
    // the array. With two counted choices, i = 1 passes and i = 2 gives nil. The kind test is
    // still needed because fill_defaults counts its empty choices.
    if (i >= c->current_plan.in_use() || c->current_plan.choices[i].kind == kPlanChoiceUnset) {
        lua_pushnil(L);
        return 1;
    }
    return g_plan_choice_class.descriptor.push(L, &g_plan_choice_class.descriptor, &c->current_plan.choices[i]);
}
// The number in the script name is the zero-based index: current_choice_1 is the second stored
// choice. Entry 0 is not offered by either method.
int plan_choice_1(lua_State* L) { return push_current_choice(L, 1); }
int plan_choice_2(lua_State* L) { return push_current_choice(L, 2); }
int plan_candidates(lua_State* L) {
    const Component38080* c = plan_self(L);
    // Clamped to 0 to 20, so a bad count neither overruns the entries nor asks for a negative
    // table size. No candidates gives an empty table, not nil.
    const int32_t n = c->candidates_in_use();
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        g_plan_target_class.descriptor.push(L, &g_plan_target_class.descriptor, &c->candidates.entries[i]);
        // The pushed target is on top and the table just below it at -2. rawseti pops the target,
        // which keeps the stack level through the loop, and entry 0 lands at key 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// The counted members as a table of PlanMember values keyed from 1.
int plan_members_table(lua_State* L) {
    // Each read builds a new table, so adding or removing entries in it does not change the
    // record's member list, and a script that loops should keep the table instead of reading the
    // property again.
    const Component38080* c = plan_self(L);
    const int32_t n = c->members_in_use();
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        g_plan_member_class.descriptor.push(L, &g_plan_member_class.descriptor, &c->members.entries[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
void plan_state_members(LuaClassBuilder& b) {
    // Bound as an 8-byte value, the form that owner_arg accepts, so an owner read from one record
    // can be passed to is_owner of another.
    member_kinds::add_value8_field_readonly(b, offsetof(Component38080, owner), "owner");
    b.add_value_field_readonly<g_plan_member_class>("current_member", offsetof(Component38080, current_member))
        .field_readonly("selected", &Component38080::selected);
}
// candidates is a method and has to be called, while members below is a property and is read like
// a field.
const LuaMethod kPlanMethods[] = {{"reset", plan_reset},           {"is_owner", plan_is_owner},
                                  {"current_choice_2", plan_choice_2}, {"current_choice_1", plan_choice_1},
                                  {"candidates", plan_candidates}};
const LuaProperty kPlanProperties[] = {{"members", plan_members_table, nullptr}};
LuaBoundClass* const kPlanPrerequisites[] = {&g_plan_member_class, &g_plan_choice_class, &g_plan_target_class};
const LuaClassSpec kPlanSpec{.name = "Component38080",
                             .bound = &g_component38080_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<Component38080>,
                             .construct = construct_plan,
                             .destruct = destruct_plan,
                             .methods = kPlanMethods,
                             .properties = kPlanProperties,
                             .members = plan_state_members,
                             .prerequisites = kPlanPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kPlanSpec);

// ---- MemberSlot.
MemberSlot* slot_self(lua_State* L) { return lua_self<MemberSlot>(L, g_member_slot_class); }
void construct_slot(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { MemberSlot::init(static_cast<MemberSlot*>(p)); }
// As with the larger record, only counts are zeroed; owner and flag keep their last values.
void destruct_slot(LuaClassDescriptor*, void* p) { MemberSlot::clear(static_cast<MemberSlot*>(p)); }
int slot_is_owner(lua_State* L) {
    const MemberSlot* s = slot_self(L);
    // Same rule as for Component38080: nil means owner 0 and gives false, and so does a slot whose
    // member has no candidate keys or no time.
    lua_pushboolean(L, MemberSlot::is_owner(*s, owner_arg(L, 2)));
    return 1;
}
// The plan list is not bound, so scripts see the slot's owner, flag and member but not its
// choices.
void slot_members(LuaClassBuilder& b) {
    member_kinds::add_value8_field_readonly(b, offsetof(MemberSlot, owner), "owner");
    b.add_bool_field_readonly("flag", offsetof(MemberSlot, flag))
        .add_value_field_readonly<g_plan_member_class>("current_member", offsetof(MemberSlot, current_member));
}
const LuaMethod kSlotMethods[] = {{"is_owner", slot_is_owner}};
LuaBoundClass* const kSlotPrerequisites[] = {&g_plan_member_class};
const LuaClassSpec kSlotSpec{.name = "MemberSlot",
                             .bound = &g_member_slot_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<MemberSlot>,
                             .construct = construct_slot,
                             .destruct = destruct_slot,
                             .methods = kSlotMethods,
                             .members = slot_members,
                             .prerequisites = kSlotPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kSlotSpec);

// ---- The function table of the action definition module.
// (object, vector, vector, 8-byte value, ActionDef, Component38080): each checked, nothing done.
int plan_call_checked(lua_State* L) {
    // luaL_typerror raises a Lua error and does not return, so the later arguments are looked at
    // only when the first is present.
    if (lua_isnoneornil(L, 1)) luaL_typerror(L, 1, "object");
    // The converted pointers are dropped here and below; the conversions are made for their
    // argument checks alone.
    LuaBinding::to_native(L, &g_float4_value_class.descriptor, 2, nullptr);
    LuaBinding::to_native(L, &g_float4_value_class.descriptor, 3, nullptr);
    lua_check_int64(L, 4);
    LuaBinding::to_native(L, &g_action_def_class.descriptor, 5, nullptr);
    LuaBinding::to_native(L, &g_component38080_class.descriptor, 6, nullptr);
    return 0;
}
int plan_call_none(lua_State*) { return 0; }
int32_t kind_value(lua_State* L, int arg) {
    int32_t v;
    // Reads the enum's four bytes from the untyped native pointer, the counterpart of push_kind.
    std::memcpy(&v, LuaBinding::to_native(L, &g_action_kind_enum.descriptor, arg, nullptr), 4);
    return v;
}
// (a, b): true when b is absent or b < a.
int kind_before(lua_State* L) {
    const int32_t a = kind_value(L, 1);
    // The absent test comes first, so kind_value never converts a missing second argument. For a =
    // 3, b = 1 gives true and b = 3 gives false; for a = 0, an absent b still gives true.
    lua_pushboolean(L, lua_isnoneornil(L, 2) || kind_value(L, 2) < a);
    return 1;
}
const LuaMethod kFunctions[] = {{"check_plan_call", plan_call_checked}, {"plan_call", plan_call_none}, {"kind_before", kind_before}};
// There is no bound class here: the spec only puts the three functions into the ActionDefs module.
const LuaClassSpec kFunctionsSpec{.name = "ActionDefFunctions",
                                  .bound = nullptr,
                                  .module = "ActionDefs",
                                  .module_functions = kFunctions};
LUA_REGISTER_CLASS(kFunctionsSpec);

}  // namespace
