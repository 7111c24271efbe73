// The action slot and its two enumerations.
#include <cstring>

#include "game/types/action_slot.h"
#include "script/binding/member_kinds.h"
#include "script/hosting/entity_script.h"

// The zero fill covers the whole struct, padding included, and must come first, as the lines after
// it set the fields whose empty value is not 0. An owner left at 0 would mean entity 0, and a due
// time of 0 would be a real time.
void ActionSlot::init(ActionSlot* s) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->owner = 128;
    s->kind = 4;
    s->due_time = -1;
    s->target_entity = 128;
}

// Not to be replaced by init, which would also wipe the counter and the target. Scripts clear
// those separately, with reset_count and clear_target.
void ActionSlot::reset(ActionSlot* s) {
    s->owner = 128;
    s->kind = 4;
    s->bits = 0;
    s->due_time = -1;
}

LuaBoundClass g_action_slot_kind_class;
LuaBoundClass g_action_slot_phase_class;
LuaBoundClass g_action_slot_class;

namespace {

const LuaEnumValue kKinds[] = {{"kind_0", 0}, {"kind_1", 1}, {"kind_2", 2}, {"kind_3", 3}};
const LuaEnumValue kPhases[] = {{"phase_0", 0}, {"phase_1", 1}, {"phase_2", 2}, {"phase_3", 3},
                                {"phase_4", 4}, {"phase_5", 5}, {"phase_6", 6}, {"phase_7", 7}};

// Each method below fetches its slot through this check of the class before it touches a field.
ActionSlot* slot_arg(lua_State* L) { return lua_self<ActionSlot>(L, g_action_slot_class); }
// An optional entity: none when absent, nil or negative, else the value modulo 256 (128 is none).
uint8_t owner_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return 128;
    const lua_Integer v = luaL_checkinteger(L, arg);
    // Only the low 8 bits remain: 300 becomes entity 44, and 384 becomes 128, which is none.
    return v < 0 ? 128 : static_cast<uint8_t>(v & 0xFF);
}
int slot_set_owner(lua_State* L) {
    ActionSlot* s = slot_arg(L);
    s->owner = owner_arg(L, 2);
    return 0;
}
int slot_set_target(lua_State* L) {
    ActionSlot* s = slot_arg(L);
    // Both arguments are converted before either field is written, so an error in the point leaves
    // the old entity and point together.
    const uint8_t e = owner_arg(L, 2);
    const auto* p = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 3, nullptr));
    s->target_entity = e;
    // The point is copied out of the script's value; the slot keeps no pointer to it.
    std::memcpy(s->target_point, p, sizeof s->target_point);
    return 0;
}
// Clears the entity and the point together, so no old point stays behind with an entity of none.
int slot_clear_target(lua_State* L) {
    ActionSlot* s = slot_arg(L);
    s->target_entity = 128;
    s->target_point[0] = s->target_point[1] = 0.0f;
    return 0;
}
int slot_set_kind(lua_State* L) {
    ActionSlot* s = slot_arg(L);
    // Converted into a local first, so the slot's kind stays as it was if the conversion raises an
    // error.
    int32_t v = 0;
    g_action_slot_kind_class.descriptor.to_native(L, &g_action_slot_kind_class.descriptor, 2, &v);
    s->kind = v;
    return 0;
}
int slot_set_bits(lua_State* L) {
    ActionSlot* s = slot_arg(L);
    // Keeps the low 32 bits and does not saturate: -1 becomes 0xFFFFFFFF and 2^32 + 1 becomes 1.
    // Going through the unsigned type makes this well defined for negative numbers.
    s->bits = static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, 2)));
    return 0;
}
int slot_set_due_time(lua_State* L) {
    ActionSlot* s = slot_arg(L);
    // Passing -1 puts the slot back to no due time.
    s->due_time = lua_check_int64(L, 2);
    return 0;
}
int slot_reset(lua_State* L) {
    ActionSlot::reset(slot_arg(L));
    return 0;
}
// The counter moves only through this method and reset_count, apart from init; the slot's reset
// leaves it alone.
int slot_count_up(lua_State* L) {
    ++slot_arg(L)->counter;
    return 0;
}
int slot_reset_count(lua_State* L) {
    slot_arg(L)->counter = 0;
    return 0;
}
int slot_get_count(lua_State* L) {
    lua_pushinteger(L, slot_arg(L)->counter);
    return 1;
}

void construct_slot(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    ActionSlot::init(static_cast<ActionSlot*>(object));
}
void default_slot(uintptr_t, void* object) { ActionSlot::init(static_cast<ActionSlot*>(object)); }
// Reports 80 bytes although the struct takes 72. The class size must stay at or above
// sizeof(ActionSlot), because init fills the whole struct in the storage given to it.
int32_t slot_class_size() { return kActionSlotClassSize; }

// Members are registered by offset, so a helper must match the field's real type and width. The
// origin, the two points and the start time can be assigned; owner, kind, bits and due time are
// read-only here and change through the methods, where their conversions are made.
void slot_members(LuaClassBuilder& b) {
    using S = ActionSlot;
    member_kinds::add_vec2_field(b, offsetof(S, origin), "origin");
    member_kinds::add_value8_field(b, offsetof(S, start_time), "start_time");
    member_kinds::add_vec2_field(b, offsetof(S, point_b), "point_b");
    member_kinds::add_vec2_field(b, offsetof(S, point_c), "point_c");
    member_kinds::add_entity_field_readonly(b, offsetof(S, owner), "owner");
    member_kinds::add_class_field_readonly<g_action_slot_kind_class>(b, offsetof(S, kind), "kind");
    b.add_member("bits", &S::bits, nullptr, push_uint32_field);
    member_kinds::add_value8_field_readonly(b, offsetof(S, due_time), "due_time");
}

// The kind 4 (no kind) has no named value: it is pushed as an unnamed value of the class.
constexpr LuaClassSpec slot_enum(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    // The class default is the first entry, kind_0 for the kinds, whereas a new slot starts at
    // kind 4, because init sets that itself.
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 4,
                        .enum_values = values, .enum_default = values.data()};
}
// "SlotPhase" names the slot pair's three phases, so the slot's eight phases go by the slot's own
// name; its kinds are SlotKind, with ActionSlotKind, the name they were first registered under, kept
// as a second name.
const LuaClassSpec kKindSpec = slot_enum("SlotKind", &g_action_slot_kind_class, kKinds);
// Shares the bound class and lists no values of its own, so both names stand for one enumeration
// and its values are interchangeable.
const LuaClassSpec kKindAlias{.name = "ActionSlotKind", .bound = &g_action_slot_kind_class, .shared = true};
const LuaClassSpec kPhaseSpec = slot_enum("ActionSlotPhase", &g_action_slot_phase_class, kPhases);
// Every method that changes the slot is wrapped in lua_writes; get_count only reads and is
// registered bare. A new method that writes needs the wrapper too.
const LuaMethod kSlotMethods[] = {{"set_owner", lua_writes<slot_set_owner>},
                                  {"set_target", lua_writes<slot_set_target>},
                                  {"clear_target", lua_writes<slot_clear_target>},
                                  {"set_kind", lua_writes<slot_set_kind>}, {"set_bits", lua_writes<slot_set_bits>},
                                  {"set_due_time", lua_writes<slot_set_due_time>}, {"reset", lua_writes<slot_reset>},
                                  {"count_up", lua_writes<slot_count_up>},
                                  {"reset_count", lua_writes<slot_reset_count>}, {"get_count", slot_get_count}};
// The Float2 class must be there for set_target, which converts its point argument with it.
LuaBoundClass* const kSlotPrerequisites[] = {&g_action_slot_kind_class, &g_float2_value_class, &g_int64_value_class};
const LuaClassSpec kSlotSpec{.name = "ActionSlot",
                             .bound = &g_action_slot_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = slot_class_size,
                             .construct = construct_slot,
                             .init_default = default_slot,
                             .methods = kSlotMethods,
                             .members = slot_members,
                             .prerequisites = kSlotPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kKindAlias);
LUA_REGISTER_CLASS(kPhaseSpec);
LUA_REGISTER_CLASS(kSlotSpec);

}  // namespace
