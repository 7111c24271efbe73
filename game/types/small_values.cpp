// Small script value classes: labelled marks, flag pairs, tuning blocks, kind names and single
// floats; the float holders, the choice window, the one-value enumeration and the kinded vector
// with its enumeration.
#include <cstring>

#include "game/types/small_values.h"
#include "game/types/target_lists.h"
#include "script/binding/member_kinds.h"

// Defines small native records that scripts create and edit as Lua values, and the handles by
// which other code refers to their classes. Each class is a constant spec that ties a handle to
// its size, a constructor that fills raw instance memory and, where needed, member, method,
// enumeration and prerequisite lists; the registration lines at the end hand the specs to the
// binding layer. Field access works by byte offset into the instance, so struct layout and member
// lists have to change together. Records holding other bound types list those classes as
// prerequisites.
const char* KindNames::kind_name(int32_t kind) { return kind == 0 ? "initial" : kind == 2 ? "final" : "none"; }
// Any mode other than 1 reads as "fixed_mode", so an out-of-range number still yields a valid
// string and never null. The texts are literals with static lifetime, and the caller frees
// nothing.
const char* KindNames::mode_name(int32_t mode) { return mode == 1 ? "alternating_mode" : "fixed_mode"; }

// These handles have external linkage because the header declares them for other files. Each is
// connected to its spec below through `.bound`, and the same handle serves for type checks on
// self, for member types and for prerequisite lists.
LuaBoundClass g_labelled_mark_class;
LuaBoundClass g_flag_pair_class;
LuaBoundClass g_tuning_block_class;
LuaBoundClass g_kind_names_class;
LuaBoundClass g_single_float_class;
LuaBoundClass g_wide_float_value_class;
LuaBoundClass g_float_value_class;
LuaBoundClass g_choice_window_class;
LuaBoundClass g_unit_enumeration_class;
LuaBoundClass g_vector_kind_class;
LuaBoundClass g_kinded_vector_class;
LuaBoundClass g_side_assignment_value_class;

namespace {

// Entry i is the starting value of the script member tuning_(i + 1): index 7, for example, makes
// tuning_8 start at -10. The order therefore has to follow kNames in tuning_members.
constexpr float kTuningDefaults[12] = {1.0f, 10.0f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f, -10.0f, 4.0f, 1.0f, 5.0f, 0.13333334f};

// Shared constructor for records whose empty state is all zero bytes. T decides how many bytes are
// cleared, and it is only suitable for plain data, since no C++ constructor runs.
template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}
void construct_tuning(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Copies 12 floats, 48 bytes, which is exactly sizeof(TuningBlock). A longer table would write
    // past the instance, so the table and the struct must grow together.
    std::memcpy(object, kTuningDefaults, sizeof kTuningDefaults);
}
// Kind 1 has no text of its own, so a new object answers kind_name with "none" and mode_name with
// "fixed_mode". A zero fill would give "initial" instead, which is why construct_zero does not fit
// here.
void construct_kind_names(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<KindNames*>(object) = KindNames{1, 0};
}
// A zero fill would not do here either: a new window starts with until at -1 and extra_flag set,
// and both values come from make_default so that native and script code agree on them.
void construct_window(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<ChoiceWindow*>(object) = ChoiceWindow::make_default();
}

void mark_members(LuaClassBuilder& b) {
    using M = LabelledMark;
    member_kinds::add_value_field_f(b, offsetof(M, key), "key");
    b.add_value_field_b("point", offsetof(M, point));
    b.add_float_field("weight", offsetof(M, weight));
    // Only the offset of the value is passed. The present byte sits directly behind it, time at 40
    // and time_present at 48, and the label follows at 49 without padding, so putting a field
    // between time and time_present would break the pair.
    member_kinds::add_optional_ticktime_field(b, offsetof(M, time), "time");
    // The label is a fixed 16-byte field that may be completely full, so native code reading it
    // has to stop at 16 bytes and not look for a terminator.
    b.add_fixed_text<16, 16>("label", offsetof(M, label));
}
void flag_pair_members(LuaClassBuilder& b) {
    b.add_bool_field("flag_a", offsetof(FlagPair, flag_a));
    b.add_bool_field("flag_b", offsetof(FlagPair, flag_b));
}
void tuning_members(LuaClassBuilder& b) {
    static const char* const kNames[12] = {"tuning_1", "tuning_2", "tuning_3",  "tuning_4",  "tuning_5",  "tuning_6",
                                           "tuning_7", "tuning_8", "tuning_9", "tuning_10", "tuning_11", "tuning_12"};
    // Floats lie back to back, so member i is at byte 4 * i: tuning_1 at 0, tuning_12 at 44, the
    // last float of the 48-byte block. The count 12 is repeated in the table, the names and the
    // struct.
    for (int32_t i = 0; i < 12; ++i) b.add_float_field(kNames[i], 4 * i);
}
// Serves SingleFloat, WideFloatValue and FloatValue alike, because each keeps its float at offset
// 0 whatever the size of the instance.
void value_member(LuaClassBuilder& b) { b.add_float_field("value", 0); }
void window_members(LuaClassBuilder& b) {
    member_kinds::add_value8_field(b, offsetof(ChoiceWindow, until), "until");
    b.add_bool_field("force_marked", offsetof(ChoiceWindow, force_marked));
    b.add_bool_field("extra_flag", offsetof(ChoiceWindow, extra_flag));
}
void kinded_members(LuaClassBuilder& b) {
    // The kind is exposed through the VectorKind enumeration class, which is why that class stands
    // in kKindedPrerequisites.
    member_kinds::add_class_field<g_vector_kind_class>(b, offsetof(KindedVector, kind), "kind");
    member_kinds::add_vec2_field(b, offsetof(KindedVector, vector), "vector");
    b.add_float_field("scalar", offsetof(KindedVector, scalar));
}

// push_assignment_member hands the address of a SideAssignmentValue to the SideAssignment class,
// so the two types must match in layout. This check covers the size only; field order has to be
// kept equal by hand.
static_assert(sizeof(SideAssignmentValue) == sizeof(SideAssignment));
void default_side_assignment(uintptr_t, void* object) {
    auto* v = static_cast<SideAssignmentValue*>(object);
    // The clear must come first: run after the next assignment, it would turn the entity from 128
    // (none) back into 0. It also zeroes the padding bytes and leaves the slot at 0.
    std::memset(v, 0, sizeof *v);
    v->assigned_entity = 128;
}
// Forwards to default_side_assignment, which the spec also names as init_default, so both ways of
// setting up a value give the same contents.
void construct_side_assignment(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    default_side_assignment(0, object);
}
// Read-only: pushed as a SideAssignment value.
int push_assignment_member(lua_State* L, const void* field) {
    return g_side_assignment_class.descriptor.push(L, &g_side_assignment_class.descriptor, field);
}
// Offset 0 makes the member cover the whole record, so the pointer passed to
// push_assignment_member is the address of the instance itself.
void side_assignment_members(LuaClassBuilder& b) { b.add_member("assignment", 0, nullptr, push_assignment_member); }

// Converts the stored number to text on each call and keeps no string in the object, so the answer
// follows the current kind.
int kind_names_kind(lua_State* L) {
    lua_pushstring(L, KindNames::kind_name(lua_self<KindNames>(L, g_kind_names_class)->kind));
    return 1;
}
int kind_names_mode(lua_State* L) {
    lua_pushstring(L, KindNames::mode_name(lua_self<KindNames>(L, g_kind_names_class)->mode));
    return 1;
}
// Fixed sizes for the two float holders, which have no struct of their own to take a size from.
int32_t size_16() { return 16; }
int32_t size_4() { return 4; }

const LuaEnumValue kUnit[] = {{"only", 0}};
// Slots are integers taken as a byte (257 is slot 1); only 1 and 2 name a flag.
FlagPair* flag_pair_self(lua_State* L) { return lua_self<FlagPair>(L, g_flag_pair_class); }
// luaL_checkinteger raises a Lua error for a missing or non-integer argument. The cast keeps the
// low 8 bits, so -1 becomes slot 255, which names no flag: get answers false and set does nothing.
uint8_t slot_arg(lua_State* L) { return static_cast<uint8_t>(luaL_checkinteger(L, 2)); }
int flag_pair_get(lua_State* L) {
    const FlagPair* p = flag_pair_self(L);
    // Flags are bytes and scripts see booleans: any non-zero byte reads as true, and an unknown
    // slot reads as false.
    lua_pushboolean(L, p->get(slot_arg(L)) != 0);
    return 1;
}
int flag_pair_set(lua_State* L) {
    FlagPair* p = flag_pair_self(L);
    // Lua truth rules apply: only nil, false or a missing argument clears the flag, while the
    // number 0 counts as true. The value is reduced to 0 or 1, but a flag already holding another
    // non-zero byte keeps it, since FlagPair::set does not overwrite a set flag with a non-zero
    // value.
    p->set(slot_arg(L), lua_toboolean(L, 3) ? 1 : 0);
    return 0;
}
const LuaMethod kFlagPairMethods[] = {{"get", flag_pair_get}, {"set", flag_pair_set}};
// The first entry, "point" with value 0, is also the default of the enumeration, which agrees with
// the zero-filled kind of a new KindedVector.
const LuaEnumValue kVectorKinds[] = {{"point", 0}, {"direction", 1}, {"offset", 2}};

// Bound classes for the packed key, the four-float point and the 64-bit time that mark_members
// exposes. A new member of another bound type needs its class added here.
LuaBoundClass* const kMarkPrerequisites[] = {&g_packed_key64_class, &g_float4_value_class, &g_int64_value_class};
const LuaClassSpec kMarkSpec{.name = "LabelledMark", .bound = &g_labelled_mark_class, .alignment = 16,
                             .size_of = lua_size_of<LabelledMark>, .construct = construct_zero<LabelledMark>,
                             .members = mark_members, .prerequisites = kMarkPrerequisites, .size_method = true};
const LuaClassSpec kFlagPairSpec{.name = "FlagPair", .bound = &g_flag_pair_class, .alignment = 1,
                                 .size_of = lua_size_of<FlagPair>, .construct = construct_zero<FlagPair>,
                                 .methods = kFlagPairMethods, .members = flag_pair_members, .size_method = true};
const LuaClassSpec kTuningSpec{.name = "TuningBlock", .bound = &g_tuning_block_class, .alignment = 4,
                               .size_of = lua_size_of<TuningBlock>, .construct = construct_tuning,
                               .members = tuning_members, .size_method = true};
const LuaMethod kKindNamesMethods[] = {{"kind_name", kind_names_kind}, {"mode_name", kind_names_mode}};
const LuaClassSpec kKindNamesSpec{.name = "KindNames", .bound = &g_kind_names_class, .alignment = 16,
                                  .size_of = lua_size_of<KindNames>, .construct = construct_kind_names,
                                  .methods = kKindNamesMethods, .size_method = true};
const LuaClassSpec kSingleFloatSpec{.name = "SingleFloat", .bound = &g_single_float_class, .alignment = 16,
                                    .size_of = lua_size_of<SingleFloat>, .construct = construct_zero<SingleFloat>,
                                    .members = value_member, .size_method = true};
// The wide holder keeps one float in a 16-byte instance.
const LuaClassSpec kWideFloatSpec{.name = "WideFloatValue", .bound = &g_wide_float_value_class, .alignment = 4,
                                  .size_of = size_16, .construct = construct_zero<float>, .members = value_member,
                                  .size_method = true};
const LuaClassSpec kFloatValueSpec{.name = "FloatValue", .bound = &g_float_value_class, .alignment = 4,
                                   .size_of = size_4, .construct = construct_zero<float>, .members = value_member,
                                   .size_method = true};
LuaBoundClass* const kWindowPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kWindowSpec{.name = "ChoiceWindow", .bound = &g_choice_window_class, .alignment = 8,
                               .size_of = lua_size_of<ChoiceWindow>, .construct = construct_window,
                               .members = window_members, .prerequisites = kWindowPrerequisites,
                               .size_method = true};
// `.enum_default = kUnit` is the array decayed to a pointer to its first entry, so reordering an
// enumeration table also changes its default. The same holds for VectorKind.
const LuaClassSpec kUnitSpec{.name = "UnitEnumeration", .bound = &g_unit_enumeration_class,
                             .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kUnit, .enum_default = kUnit};
const LuaClassSpec kVectorKindSpec{.name = "VectorKind", .bound = &g_vector_kind_class, .storage = kLuaStorageEnum,
                                   .alignment = 4, .enum_values = kVectorKinds, .enum_default = kVectorKinds};
LuaBoundClass* const kKindedPrerequisites[] = {&g_vector_kind_class, &g_float2_value_class};
// Unlike the other record specs here, this one requests no size method.
const LuaClassSpec kKindedSpec{.name = "KindedVector", .bound = &g_kinded_vector_class, .alignment = 4,
                               .size_of = lua_size_of<KindedVector>, .construct = construct_zero<KindedVector>,
                               .members = kinded_members, .prerequisites = kKindedPrerequisites};

LuaBoundClass* const kSideAssignmentPrerequisites[] = {&g_side_assignment_class};
const LuaClassSpec kSideAssignmentValueSpec{.name = "SideAssignmentValue", .bound = &g_side_assignment_value_class,
                                            .alignment = 4, .size_of = lua_size_of<SideAssignmentValue>,
                                            .construct = construct_side_assignment,
                                            .init_default = default_side_assignment,
                                            .members = side_assignment_members,
                                            .prerequisites = kSideAssignmentPrerequisites, .size_method = true};

// The order of these lines does not follow dependencies: KindedVector is registered before the
// VectorKind it uses. Such needs are stated in the prerequisite lists, so a new dependency belongs
// there and not in the line order.
LUA_REGISTER_CLASS(kMarkSpec);
LUA_REGISTER_CLASS(kFlagPairSpec);
LUA_REGISTER_CLASS(kTuningSpec);
LUA_REGISTER_CLASS(kKindNamesSpec);
LUA_REGISTER_CLASS(kSingleFloatSpec);
LUA_REGISTER_CLASS(kWideFloatSpec);
LUA_REGISTER_CLASS(kSideAssignmentValueSpec);
LUA_REGISTER_CLASS(kUnitSpec);
LUA_REGISTER_CLASS(kFloatValueSpec);
LUA_REGISTER_CLASS(kWindowSpec);
LUA_REGISTER_CLASS(kKindedSpec);
LUA_REGISTER_CLASS(kVectorKindSpec);

}  // namespace
