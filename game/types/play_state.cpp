// The play state and the six small enumerations registered for it and its neighbours.
#include <cstdio>
#include <cstring>

#include "game/types/play_enums.h"
#include "game/types/play_records.h"
#include "game/types/services/match_context.h"
#include "script/binding/member_kinds.h"

// Gives scripts a play state object and registers six small enumerations, most of which type its
// members. A new state is zeroed and then marked active with both entities at 128, meaning none;
// the construct and default callbacks both go through this function. Script calls reach the native
// object through state_arg, and then copy or zero it as a block of bytes. That works without any
// release step because the state holds only plain values and no name references. The member table
// binds fields by offset, so it has to follow the struct's layout.
void PlayState::construct(PlayState* s) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->active = 1;
    s->entity = 128;
    s->role_entity = 128;
}

// A plain byte copy is enough, as no member owns anything. The test keeps memcpy from being given
// overlapping ranges.
void PlayState::copy(PlayState* to, const PlayState* from) {
    if (to != from) std::memcpy(static_cast<void*>(to), from, sizeof *to);
}

LuaBoundClass g_play_enum_a_class;
LuaBoundClass g_play_enum_b_class;
LuaBoundClass g_play_enum_c_class;
LuaBoundClass g_play_enum_d_class;
LuaBoundClass g_play_enum_e_class;
LuaBoundClass g_play_enum_f_class;
LuaBoundClass g_play_state_class;

namespace {

// The numbers are not shared with kE, which reuses some of these words: "walk" is 1 here and 0
// there.
const LuaEnumValue kA[] = {{"none", 0},   {"walk", 1},  {"run", 2},    {"turn", 3},
                           {"set", 4},    {"dive", 5},  {"recover", 6}};
// "finished" is 3 here but 2 in kC, so a raw value must be read with its own enumeration.
const LuaEnumValue kB[] = {{"idle", 0}, {"start", 1}, {"hold", 2}, {"finished", 3}};
const LuaEnumValue kC[] = {{"open", 0}, {"closed", 1}, {"finished", 2}};
const LuaEnumValue kD[] = {{"d_0", 0}, {"d_1", 1}, {"d_2", 2}, {"d_3", 3}, {"d_4", 4},
                           {"d_5", 5}, {"d_6", 6}, {"d_7", 7}, {"d_8", 8}};
const LuaEnumValue kE[] = {{"walk", 0}, {"run", 1}, {"turn", 2}, {"set", 3}, {"dive", 4}};
// Zero means "partial" here, not "none", so a zeroed value of this enumeration does not read as
// nothing.
const LuaEnumValue kF[] = {{"partial", 0}, {"none", 1}, {"full", 2}};

// The spec keeps pointers into the values array, so that array must outlive it; the tables above
// have static storage. The span must not be empty, since its first entry becomes the default.
constexpr LuaClassSpec play_enum(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values,
                                 int32_t alignment) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = alignment,
                        .enum_values = values, .enum_default = values.data()};
}

const char* state_name(int32_t n) {
    // Rows 0 to 77 match the member numbers in PlayState. "state_77" takes 9 of the 10 bytes with
    // its terminator.
    static char names[78][10];
    // Filled once, on the first call; the names then stay in place for the life of the program.
    static const bool built = [] {
        for (int32_t i = 0; i < 78; ++i) std::snprintf(names[i], sizeof names[i], "state_%d", i);
        return true;
    }();
    (void)built;
    // n is used unchecked and must be 0 to 77.
    return names[n];
}

// Members with a name of their own leave gaps in the numbering: key stands for 1, active for 15,
// and the two entities for 42 and 43.
void state_members(LuaClassBuilder& b) {
    using S = PlayState;
    namespace mk = member_kinds;
    auto at = [](size_t offset) { return static_cast<int32_t>(offset); };
    mk::add_value_field_f(b, at(offsetof(S, key)), "key");
    // Each time is 8 bytes, so i = 2 binds offset 16 within times as state_4.
    for (int32_t i = 0; i < 3; ++i) mk::add_value8_field(b, at(offsetof(S, times) + 8 * i), state_name(2 + i));
    mk::add_optional_ticktime_field(b, at(offsetof(S, optional_time)), state_name(5));
    mk::add_value8_field(b, at(offsetof(S, time_b)), state_name(6));
    // Four floats make 16 bytes: i = 5 binds offset 80 within vectors as state_12.
    for (int32_t i = 0; i < 6; ++i) b.add_value_field_b(state_name(7 + i), at(offsetof(S, vectors) + 16 * i));
    mk::add_class_field<g_play_enum_g_class>(b, at(offsetof(S, enum_g)), state_name(13));
    mk::add_class_field<g_play_enum_h_class>(b, at(offsetof(S, enum_h)), state_name(14));
    b.add_bool_field("active", at(offsetof(S, active)));
    mk::add_optional_class_field<g_play_enum_b_class, 1>(b, at(offsetof(S, enum_b)), state_name(16));
    mk::add_optional_class_field<g_play_enum_c_class, 1>(b, at(offsetof(S, enum_c)), state_name(17));
    mk::add_optional_class_field<g_play_enum_i_class, 1>(b, at(offsetof(S, enum_i)), state_name(18));
    mk::add_optional_class_field<g_play_enum_j_class, 1>(b, at(offsetof(S, enum_j)), state_name(19));
    // This optional holds an int32_t, hence 4 where the other optional enumerations, stored in one
    // byte, pass 1. The same number is the alignment in kEnumD.
    mk::add_optional_class_field<g_play_enum_d_class, 4>(b, at(offsetof(S, enum_d)), state_name(20));
    mk::add_optional_class_field<g_play_enum_e_class, 1>(b, at(offsetof(S, enum_e)), state_name(21));
    mk::add_optional_class_field<g_play_enum_a_class, 1>(b, at(offsetof(S, enum_a)), state_name(22));
    b.add_bool_field(state_name(23), at(offsetof(S, flag_a)));
    mk::add_vec2_field(b, at(offsetof(S, point)), state_name(24));
    b.add_int32_field(state_name(25), at(offsetof(S, int_a)));
    b.add_int32_field(state_name(26), at(offsetof(S, int_b)));
    b.add_float_field(state_name(27), at(offsetof(S, value_a)));
    // Stepping by the size of the optional takes in the present byte and padding that follow each
    // float.
    for (int32_t i = 0; i < 3; ++i)
        b.add_optional_float(state_name(28 + i), at(offsetof(S, opt_a) + sizeof(S::opt_a[0]) * i));
    b.add_float_field(state_name(31), at(offsetof(S, value_b)));
    for (int32_t i = 0; i < 3; ++i)
        b.add_optional_float(state_name(32 + i), at(offsetof(S, opt_b) + sizeof(S::opt_b[0]) * i));
    for (int32_t i = 0; i < 7; ++i) b.add_float_field(state_name(35 + i), at(offsetof(S, values) + 4 * i));
    b.add_entity_field("entity", at(offsetof(S, entity)));
    // The script name comes from the shared context key, so changing that constant also renames
    // this member for scripts.
    b.add_entity_field(context_keys::kStriker, at(offsetof(S, role_entity)));
    for (int32_t i = 0; i < 26; ++i) b.add_bool_field(state_name(44 + i), at(offsetof(S, flags_a) + i));
    b.add_int32_field(state_name(70), at(offsetof(S, int_c)));
    // Continues after int_c at 70, so the last flag, i = 6, is state_77, the final row of the name
    // table.
    for (int32_t i = 0; i < 7; ++i) b.add_bool_field(state_name(71 + i), at(offsetof(S, flags_b) + i));
}

// Writes over raw memory. There is no matching destruct callback in kStateSpec because a state has
// nothing to release.
void construct_state(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PlayState::construct(static_cast<PlayState*>(object));
}
void default_state(uintptr_t, void* object) { PlayState::construct(static_cast<PlayState*>(object)); }
PlayState* state_arg(lua_State* L, int arg) {
    return static_cast<PlayState*>(LuaBinding::to_native(L, &g_play_state_class.descriptor, arg, nullptr));
}
// Copies argument 2 into argument 1, and does nothing if either fails to convert to a state.
int state_copy_from(lua_State* L) {
    PlayState* a = state_arg(L, 1);
    const PlayState* b = state_arg(L, 2);
    if (a && b) PlayState::copy(a, b);
    return 0;
}
// Every byte zero: the active flag false and both entities 0.
int state_clear(lua_State* L) {
    // Differs from construct: here an entity of 0 is an ordinary value, not the 128 that stands
    // for none.
    if (PlayState* a = state_arg(L, 1)) std::memset(static_cast<void*>(a), 0, sizeof *a);
    return 0;
}

const LuaClassSpec kEnumA = play_enum("PlayEnumA", &g_play_enum_a_class, kA, 1);
const LuaClassSpec kEnumB = play_enum("PlayEnumB", &g_play_enum_b_class, kB, 1);
const LuaClassSpec kEnumC = play_enum("PlayEnumC", &g_play_enum_c_class, kC, 1);
const LuaClassSpec kEnumD = play_enum("PlayEnumD", &g_play_enum_d_class, kD, 4);
const LuaClassSpec kEnumE = play_enum("PlayEnumE", &g_play_enum_e_class, kE, 1);
const LuaClassSpec kEnumF = play_enum("PlayEnumF", &g_play_enum_f_class, kF, 1);
const LuaMethod kStateMethods[] = {{"copy_from", state_copy_from}, {"clear", state_clear}};
// Lists the nine enumerations that state_members binds, along with value classes. PlayEnumF is
// left out because no member of the state uses it.
LuaBoundClass* const kStatePrerequisites[] = {
    &g_play_enum_a_class, &g_play_enum_b_class, &g_play_enum_c_class, &g_play_enum_d_class,
    &g_play_enum_e_class, &g_play_enum_g_class, &g_play_enum_h_class, &g_play_enum_i_class,
    &g_play_enum_j_class, &g_float2_value_class, &g_float4_value_class, &g_int64_value_class,
    &g_packed_key64_class};
const LuaClassSpec kStateSpec{.name = "PlayState",
                              .bound = &g_play_state_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<PlayState>,
                              .construct = construct_state,
                              .init_default = default_state,
                              .methods = kStateMethods,
                              .members = state_members,
                              .prerequisites = kStatePrerequisites,
                              .size_method = true};
LUA_REGISTER_CLASS(kEnumA);
LUA_REGISTER_CLASS(kEnumB);
LUA_REGISTER_CLASS(kEnumC);
LUA_REGISTER_CLASS(kEnumD);
LUA_REGISTER_CLASS(kEnumE);
LUA_REGISTER_CLASS(kEnumF);
LUA_REGISTER_CLASS(kStateSpec);

}  // namespace
