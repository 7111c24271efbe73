// Script class of the slot pair and its three enumerations (SlotPhase, SlotMode, SlotIndex).
#include "game/ai/pair_stats/pair_values_script.h"
#include "game/types/slots/slot_pair.h"
#include "script/binding/value_classes.h"

// Gives Lua scripts access to SlotPair and to the enumerations its per-slot fields use. A typical
// method takes the pair from argument 1 and a slot from argument 2, then reads through a SlotPair
// getter or writes through entry(). entry() yields null for a slot it has no entry for, and the
// setters that use it then do nothing. The pair-wide queries read both slots directly and take no
// slot argument. The specs at the end tie the method table, the members and the classes needed
// beforehand to the bound class objects defined here.
LuaBoundClass g_slot_pair_class;
LuaBoundClass g_slot_phase_enum;
LuaBoundClass g_slot_mode_enum;
LuaBoundClass g_slot_index_enum;

// A number is clamped to the int32_t range instead of being cut down to its low 32 bits. 2^32 thus
// arrives as 2147483647, which is outside the pair; truncation would turn it into 0 and hit the
// first slot.
int32_t slot_index_arg(lua_State* L, int arg) {
    // Any integer: the slot getters answer every one outside the pair alike, 2^32 among them.
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_int32_saturated(L, arg);
    // Anything that is not a number has to convert to a SlotIndex, whose storage is one int32_t. A
    // numeric string such as "1" also takes this path, because lua_type reports it as a string.
    return *static_cast<const int32_t*>(LuaBinding::to_native(L, &g_slot_index_enum.descriptor, arg, nullptr));
}

namespace {

// These numbers are the ones stored in the entries' int32_t fields, and code below compares
// against them as literals (mode 0, mode 2), so renumbering a name changes what those queries
// answer.
const LuaEnumValue kPhases[] = {{"idle", 0}, {"moving", 1}, {"settled", 2}};
const LuaEnumValue kModes[] = {{"none", 0}, {"mode_1", 1}, {"mode_2", 2}, {"mode_3", 3}, {"mode_4", 4}, {"mode_5", 5}};
const LuaEnumValue kSlots[] = {{"first", 0}, {"second", 1}};
// The default is a pointer to the first element of the table, so "idle", "none" and "first" are
// the defaults, and putting another row first would change them. The spec refers to the table
// without copying it, so the table must have static lifetime.
constexpr LuaClassSpec enum4(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 4,
                        .enum_values = values, .enum_default = values.data()};
}
const LuaClassSpec kPhaseSpec = enum4("SlotPhase", &g_slot_phase_enum, kPhases);
const LuaClassSpec kModeSpec = enum4("SlotMode", &g_slot_mode_enum, kModes);
const LuaClassSpec kIndexSpec = enum4("SlotIndex", &g_slot_index_enum, kSlots);
// Registration writes to the bound class objects, so those are defined further up: objects within
// one file are initialised in order of definition.
LUA_REGISTER_CLASS(kPhaseSpec);
LUA_REGISTER_CLASS(kModeSpec);
LUA_REGISTER_CLASS(kIndexSpec);

SlotPair* self(lua_State* L) { return lua_self<SlotPair>(L, g_slot_pair_class); }
// With the pair as argument 1 and the slot as argument 2, a per-slot setter finds its new value at
// argument 3. The pair-wide setters have no slot and read their value from argument 2.
int32_t slot(lua_State* L) { return slot_index_arg(L, 2); }

// Times reach the script as Int64Value objects, not as plain Lua numbers, which is why
// g_int64_value_class is among the pair's prerequisites.
int push_time(lua_State* L, int64_t t) {
    const Int64Value v{t};
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &v);
}
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}
int push_bool(lua_State* L, bool v) {
    lua_pushboolean(L, v);
    return 1;
}
uint8_t entity_arg(lua_State* L, int arg) { return pair_byte_arg(L, arg); }

int m_copy(lua_State* L) {
    // Argument 2 is the source and the receiver is overwritten.
    self(L)->copy(*static_cast<const SlotPair*>(LuaBinding::to_native(L, &g_slot_pair_class.descriptor, 2, nullptr)));
    return 0;
}
// Scripts can only set the mark: neither the method table nor the members offer a way to read it.
int m_mark(lua_State* L) {
    self(L)->mark = 1;
    return 0;
}
int m_update_cycle(lua_State* L) {
    self(L)->update_cycle();
    return 0;
}
int m_reset(lua_State* L) {
    self(L)->reset();
    return 0;
}
int m_begin(lua_State* L) {
    self(L)->begin();
    return 0;
}
int m_assign(lua_State* L) {
    SlotPair* p = self(L);
    // All three arguments are converted before assign() runs, so a rejected one leaves the pair as
    // it was.
    p->assign(slot(L), entity_arg(L, 3), lua_check_int64(L, 4));
    return 0;
}
int m_entity(lua_State* L) {
    const uint8_t e = self(L)->entity(slot(L));
    // The sentinel becomes nil, so a script tests for nil and does not see the number behind
    // kSlotNoEntity.
    if (e == kSlotNoEntity) {
        lua_pushnil(L);
        return 1;
    }
    return push_int(L, e);
}
int m_set_entity(lua_State* L) {
    SlotPair* p = self(L);
    // The entity argument is converted only once an entry is found; for a slot without one,
    // argument 3 is not looked at.
    if (SlotPairEntry* e = p->entry(slot(L))) e->entity = entity_arg(L, 3);
    return 0;
}
int m_time(lua_State* L) { return push_time(L, self(L)->time(slot(L))); }
int m_set_time(lua_State* L) {
    SlotPair* p = self(L);
    // The time is converted before the slot is looked up, so a bad time is rejected even when the
    // slot has no entry.
    const int64_t t = lua_check_int64(L, 3);
    if (SlotPairEntry* e = p->entry(slot(L))) e->time = t;
    return 0;
}

// Enumerated per-slot fields: getter and setter through the field's enumeration.
template <int32_t SlotPairEntry::* Field, int32_t (SlotPair::*Get)(int32_t) const, LuaBoundClass* Enum, int32_t Limit>
struct EnumField {
    // Get is a SlotPair member and not a direct read of Field, so the pair itself decides the
    // answer for a slot outside it.
    static int get(lua_State* L) { return LuaBinding::push_enum_value(L, &Enum->descriptor, (self(L)->*Get)(slot(L))); }
    static int set(lua_State* L) {
        SlotPair* p = self(L);
        // Accepts an enumeration value or a plain integer, with Limit passed along as the bound
        // for this field. The check comes before the slot lookup, as in m_set_time.
        const int32_t v = enum_or_int_arg(L, 3, *Enum, Limit, "enumeration value expected");
        if (SlotPairEntry* e = p->entry(slot(L))) e->*Field = v;
        return 0;
    }
};
using Phase = EnumField<&SlotPairEntry::phase, &SlotPair::phase, &g_slot_phase_enum, kSlotPhaseCount>;
using Mode = EnumField<&SlotPairEntry::mode, &SlotPair::mode, &g_slot_mode_enum, kSlotModeCount>;
using SideA = EnumField<&SlotPairEntry::side_a, &SlotPair::side_a, &g_side_ref_enum, kSideRefCount>;
using SideB = EnumField<&SlotPairEntry::side_b, &SlotPair::side_b, &g_side_ref_enum, kSideRefCount>;
using SideC = EnumField<&SlotPairEntry::side_c, &SlotPair::side_c, &g_side_ref_enum, kSideRefCount>;

// Compares with the number of "mode_2" in kModes: modes 2 and 5 give true, modes 1 and 3 give
// false.
int m_any_mode_two(lua_State* L) {
    const SlotPair* p = self(L);
    return push_bool(L, p->slots[0].mode == 2 || p->slots[1].mode == 2);
}
int m_any_below_target(lua_State* L) {
    const SlotPair* p = self(L);
    return push_bool(L, p->below_target(0) || p->below_target(1));
}
int m_count(lua_State* L) { return push_int(L, self(L)->count(slot(L))); }
int m_set_count(lua_State* L) {
    SlotPair* p = self(L);
    const int32_t n = lua_check_int32(L, 3);
    if (SlotPairEntry* e = p->entry(slot(L))) e->count = n;
    return 0;
}
int m_target(lua_State* L) { return push_int(L, self(L)->target(slot(L))); }
int m_set_target(lua_State* L) {
    SlotPair* p = self(L);
    // Unlike the count, the target is not written into the entry here. SlotPair::set_target
    // handles it, including the case of a slot outside the pair.
    p->set_target(slot(L), lua_check_int32(L, 3));
    return 0;
}
int m_below_target(lua_State* L) { return push_bool(L, self(L)->below_target(slot(L))); }
template <uint8_t SlotPairEntry::* Field, bool (SlotPair::*Get)(int32_t) const>
struct FlagField {
    static int get(lua_State* L) { return push_bool(L, (self(L)->*Get)(slot(L))); }
    static int set(lua_State* L) {
        SlotPair* p = self(L);
        // Lua truth applies: only nil, false or a missing argument clears the flag, and the number
        // 0 sets it. The byte is normalised to 0 or 1.
        if (SlotPairEntry* e = p->entry(slot(L))) e->*Field = lua_toboolean(L, 3) ? 1 : 0;
        return 0;
    }
};
using FlagA = FlagField<&SlotPairEntry::flag_a, &SlotPair::flag_a>;
using FlagB = FlagField<&SlotPairEntry::flag_b, &SlotPair::flag_b>;

// Both slots take part whether or not they have an entity: counts 3 and 7 give 7.
int m_max_count(lua_State* L) {
    const SlotPair* p = self(L);
    return push_int(L, p->slots[0].count > p->slots[1].count ? p->slots[0].count : p->slots[1].count);
}
// Registered under two names, min_count and lower_count, so a change here shows in both.
int m_min_count(lua_State* L) {
    const SlotPair* p = self(L);
    return push_int(L, p->slots[0].count < p->slots[1].count ? p->slots[0].count : p->slots[1].count);
}
int m_max_target(lua_State* L) {
    const SlotPair* p = self(L);
    return push_int(L, p->slots[0].target > p->slots[1].target ? p->slots[0].target : p->slots[1].target);
}
// Reads peak_target, a field apart from target; the method table has no setter for it.
int m_max_peak_target(lua_State* L) {
    const SlotPair* p = self(L);
    return push_int(L, p->slots[0].peak_target > p->slots[1].peak_target ? p->slots[0].peak_target : p->slots[1].peak_target);
}
int m_has_mode(lua_State* L) { return push_bool(L, self(L)->has_mode(slot(L))); }
// Mode 0 is "none", so one slot with any other mode is enough.
int m_any_mode(lua_State* L) {
    const SlotPair* p = self(L);
    return push_bool(L, p->slots[0].mode != 0 || p->slots[1].mode != 0);
}
int m_flag_c(lua_State* L) { return push_bool(L, self(L)->flag_c != 0); }
int m_set_flag_c(lua_State* L) {
    self(L)->flag_c = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int m_value(lua_State* L) {
    lua_pushnumber(L, self(L)->value(slot(L)));
    return 1;
}
int m_set_value(lua_State* L) {
    SlotPair* p = self(L);
    // Lua's double is narrowed to float, so a script that stores 0.1 reads back about 0.1000000015
    // and should not compare for equality.
    const float v = static_cast<float>(luaL_checknumber(L, 3));
    if (SlotPairEntry* e = p->entry(slot(L))) e->value = v;
    return 0;
}
int m_set_flag_d(lua_State* L) {
    self(L)->flag_d = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int m_flag_d(lua_State* L) { return push_bool(L, self(L)->flag_d != 0); }
int m_set_pair_time(lua_State* L) {
    SlotPair* p = self(L);
    p->pair_time = lua_check_int64(L, 2);
    return 0;
}
int m_pair_time(lua_State* L) { return push_time(L, self(L)->pair_time); }

// A new pair's state is whatever reset() writes, here and in init_pair, so a field added to
// SlotPair must be given its value there.
void construct_pair(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<SlotPair*>(object)->reset(); }
void init_pair(uintptr_t, void* object) { static_cast<SlotPair*>(object)->reset(); }
void pair_members(LuaClassBuilder& b) {
    // started and cycle can be read but not assigned by scripts; flag_e is the one member open to
    // direct writing.
    b.add_bool_field_readonly("started", offsetof(SlotPair, started));
    b.field_readonly("cycle", &SlotPair::cycle);
    b.add_bool_field("flag_e", offsetof(SlotPair, flag_e));
}

const LuaMethod kPairMethods[] = {
    {"copy", m_copy},
    {"mark", m_mark},
    {"update_cycle", m_update_cycle},
    {"reset", m_reset},
    {"begin", m_begin},
    {"assign", m_assign},
    {"entity", m_entity},
    {"set_entity", m_set_entity},
    {"time", m_time},
    {"set_time", m_set_time},
    {"phase", Phase::get},
    {"set_phase", Phase::set},
    {"mode", Mode::get},
    {"set_mode", Mode::set},
    {"any_mode_two", m_any_mode_two},
    {"any_below_target", m_any_below_target},
    {"side_a", SideA::get},
    {"set_side_a", SideA::set},
    {"side_b", SideB::get},
    {"set_side_b", SideB::set},
    {"side_c", SideC::get},
    {"set_side_c", SideC::set},
    {"count", m_count},
    {"set_count", m_set_count},
    {"target", m_target},
    {"set_target", m_set_target},
    {"below_target", m_below_target},
    {"flag_b", FlagB::get},
    {"set_flag_b", FlagB::set},
    {"flag_a", FlagA::get},
    {"set_flag_a", FlagA::set},
    {"max_count", m_max_count},
    {"min_count", m_min_count},
    {"lower_count", m_min_count},
    {"max_target", m_max_target},
    {"max_peak_target", m_max_peak_target},
    {"has_mode", m_has_mode},
    {"any_mode", m_any_mode},
    {"flag_c", m_flag_c},
    {"set_flag_c", m_set_flag_c},
    {"value", m_value},
    {"set_value", m_set_value},
    {"set_flag_d", m_set_flag_d},
    {"flag_d", m_flag_d},
    {"set_pair_time", m_set_pair_time},
    {"pair_time", m_pair_time},
};
// Lists the classes whose values the methods above push or convert. They include classes defined
// in other files, where definition order guarantees nothing, so a method that uses a further class
// needs it added here.
LuaBoundClass* const kPairPrerequisites[] = {&g_slot_phase_enum, &g_slot_mode_enum, &g_slot_index_enum, &g_side_ref_enum,
                                             &g_int64_value_class};
const LuaClassSpec kPairSpec{.name = "SlotPair",
                             .bound = &g_slot_pair_class,
                             .alignment = 8,
                             .size_of = lua_size_of<SlotPair>,
                             .construct = construct_pair,
                             .init_default = init_pair,
                             .methods = kPairMethods,
                             .members = pair_members,
                             .prerequisites = kPairPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kPairSpec);

}  // namespace
