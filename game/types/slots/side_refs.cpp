// Script classes of the side references: the SideRef enumeration, SideChoice and SideFlags.
#include "game/types/slots/side_refs.h"

#include "game/ai/pair_stats/pair_values_script.h"

// Gives scripts the SideRef enumeration and the two small records built on it. Side arguments go
// through side_ref_arg, which accepts an enumeration value or an integer and raises a script error
// for others; SideFlags.mark alone takes plain numbers by a more lenient path. SideChoice is
// exposed as writable members, with nil standing for an absent entity, while SideFlags can be
// reached only through methods. New objects of both records start from the record's own reset().
LuaBoundClass g_side_ref_enum;
LuaBoundClass g_side_choice_class;
LuaBoundClass g_side_flags_class;

// The limit is a count, so kSideRefCount = 3 admits 0, 1 and 2. Other slot script files call this
// too, which keeps the accepted values and the error text the same.
int32_t side_ref_arg(lua_State* L, int arg) {
    return enum_or_int_arg(L, arg, g_side_ref_enum, kSideRefCount, "side reference 0 to 2 expected");
}

namespace {

const LuaEnumValue kSideRefValues[] = {{"none", kSideNone}, {"first", kSideFirst}, {"second", kSideSecond}};
// enum_default points at the start of the value array, so its first entry, none, is the default;
// reordering the array would change that.
const LuaClassSpec kSideRefSpec{.name = "SideRef", .bound = &g_side_ref_enum, .storage = kLuaStorageEnum,
                                .alignment = 4, .enum_values = kSideRefValues, .enum_default = kSideRefValues};
LUA_REGISTER_CLASS(kSideRefSpec);

// ---- SideChoice ------------------------------------------------------------------------------

// Nil and the negative integers are none (0x80); an entity is 0 to 127.
int set_optional_entity(lua_State* L, int arg, void* field) {
    // Nil is turned into -1 so that it shares the path of the negative integers. For example 5 is
    // stored as 5, while nil, -1 and -300 all become 0x80; a number above 127 is outside the range
    // passed to the check, so it cannot collide with the marker.
    const int64_t v = lua_isnoneornil(L, arg) ? -1 : lua_check_member_integer(L, arg, INT32_MIN, 127);
    *static_cast<uint8_t*>(field) = v < 0 ? 0x80 : static_cast<uint8_t>(v);
    return 0;
}
int push_optional_entity(lua_State* L, const void* field) {
    // The field is declared int8_t, where the marker reads as -128. Reading it as uint8_t makes
    // the comparison with 0x80 work; compared as int8_t it would never match.
    const uint8_t v = *static_cast<const uint8_t*>(field);
    if (v == 0x80)
        lua_pushnil(L);
    else
        lua_pushinteger(L, static_cast<int8_t>(v));
    return 1;
}
// The conversion comes before the store, so a bad argument raises its error and leaves the old
// side in place.
int set_side_field(lua_State* L, int arg, void* field) {
    *static_cast<int32_t*>(field) = side_ref_arg(L, arg);
    return 0;
}
int push_side_field(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &g_side_ref_enum.descriptor, *static_cast<const int32_t*>(field));
}
// reset() leaves the choice active, with side none, both entities absent and both flags clear. A
// new choice is therefore not all zeros: active is 1 and the entity bytes are 0x80.
void construct_choice(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SideChoice*>(object)->reset();
}
void init_choice(uintptr_t, void* object) { static_cast<SideChoice*>(object)->reset(); }
int choice_reset(lua_State* L) {
    lua_self<SideChoice>(L, g_side_choice_class)->reset();
    return 0;
}
void choice_members(LuaClassBuilder& b) {
    b.add_bool_field("active", offsetof(SideChoice, active));
    b.add_member("side", &SideChoice::side, set_side_field, push_side_field);
    b.add_member("entity_a", &SideChoice::entity_a, set_optional_entity, push_optional_entity);
    b.add_member("entity_b", &SideChoice::entity_b, set_optional_entity, push_optional_entity);
    b.add_bool_field("flag_x", offsetof(SideChoice, flag_x));
    b.add_bool_field("flag_y", offsetof(SideChoice, flag_y));
}
const LuaMethod kChoiceMethods[] = {{"reset", choice_reset}};
// Also used by SideFlags, whose mark method converts its argument through the SideRef enumeration.
LuaBoundClass* const kChoicePrerequisites[] = {&g_side_ref_enum};
const LuaClassSpec kChoiceSpec{.name = "SideChoice",
                               .bound = &g_side_choice_class,
                               .alignment = 4,
                               .size_of = lua_size_of<SideChoice>,
                               .construct = construct_choice,
                               .init_default = init_choice,
                               .methods = kChoiceMethods,
                               .members = choice_members,
                               .prerequisites = kChoicePrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kChoiceSpec);

// ---- SideFlags -------------------------------------------------------------------------------

SideFlags* flags_self(lua_State* L) { return lua_self<SideFlags>(L, g_side_flags_class); }
void construct_flags(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SideFlags*>(object)->reset();
}
// The object the method is called on is the destination and argument 2 the source; all three flags
// are overwritten, not merged.
int flags_copy(lua_State* L) {
    SideFlags* s = flags_self(L);
    SideFlags::copy(s, static_cast<const SideFlags*>(LuaBinding::to_native(L, &g_side_flags_class.descriptor, 2, nullptr)));
    return 0;
}
// Reads the flag at index 2. A mark for side none sets index 0, which neither has_first nor
// has_second reports.
int flags_has_second(lua_State* L) {
    lua_pushboolean(L, flags_self(L)->has_second());
    return 1;
}
int flags_has_first(lua_State* L) {
    lua_pushboolean(L, flags_self(L)->has_first());
    return 1;
}
int flags_mark(lua_State* L) {
    // The test below uses the exact Lua type, so a string such as "1" does not count as a number
    // and goes to side_ref_arg. Saturation turns 2^32 into the largest int32, which mark()
    // ignores; plain truncation would have made it 0 and marked side none.
    SideFlags* s = flags_self(L);
    // An integer outside 0 to 2 marks nothing (the enumeration conversion would refuse it), 2^32
    // too, which is no side 0.
    if (lua_type(L, 2) == LUA_TNUMBER)
        s->mark(lua_check_int32_saturated(L, 2));
    else
        s->mark(side_ref_arg(L, 2));
    return 0;
}
int flags_reset(lua_State* L) {
    flags_self(L)->reset();
    return 0;
}
const LuaMethod kFlagsMethods[] = {{"copy", flags_copy},   {"has_second", flags_has_second}, {"has_first", flags_has_first},
                                   {"mark", flags_mark},   {"reset", flags_reset}};
// Three bytes with alignment 1 and no member table: scripts see the flags only through the methods
// above.
const LuaClassSpec kFlagsSpec{.name = "SideFlags",
                              .bound = &g_side_flags_class,
                              .alignment = 1,
                              .size_of = lua_size_of<SideFlags>,
                              .construct = construct_flags,
                              .methods = kFlagsMethods,
                              .prerequisites = kChoicePrerequisites,
                              .size_method = true};
LUA_REGISTER_CLASS(kFlagsSpec);

}  // namespace
