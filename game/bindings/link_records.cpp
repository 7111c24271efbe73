// PairFlags, CountQuad, VectorSet7, LinkSettings and the enumerations Enum2B, Enum25 and Enum3D.
#include "game/bindings/link_records.h"

#include <cstring>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Describes small plain records and enumerations to the script binding, one class spec each. A
// record's spec joins its bound class to a size, an alignment, zero-filling constructors and
// either method and property tables or a function that registers fields by offset. An
// enumeration's spec pairs a list of named values with converters one or four bytes wide. Offsets,
// alignments and widths given here have to agree with the structs in the header, because field
// access goes by them.
LuaBoundClass g_pair_flags_class;
LuaBoundClass g_count_quad_class;
LuaBoundClass g_vector_set7_class;
LuaBoundClass g_link_settings_class;
LuaBoundClass g_enum2b_class;
LuaBoundClass g_enum25_class;
LuaBoundClass g_enum3d_class;

namespace {

template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Clears padding and fields that scripts cannot reach as well, and ignores any constructor
    // arguments. This suits only types for which all-zero bytes are a valid value.
    std::memset(object, 0, sizeof(T));
}
template <typename T>
void init_zero(uintptr_t, void* object) {
    std::memset(object, 0, sizeof(T));
}

// ---- PairFlags: set(other), then flag_0 ... flag_14 as properties.
PairFlags* flags_self(lua_State* L) { return lua_self<PairFlags>(L, g_pair_flags_class); }
// Copies the whole 16-bit word, so bit 15 travels along although no property exposes it.
int flags_set(lua_State* L) {
    PairFlags* f = flags_self(L);
    const auto* other = static_cast<const PairFlags*>(LuaBinding::to_native(L, &g_pair_flags_class.descriptor, 2, nullptr));
    f->word = other->word;
    return 0;
}
// The bit number is a template argument because the property table holds plain function pointers:
// each flag gets its own instantiation, with N fixed at compile time.
template <int N>
int get_flag(lua_State* L) {
    lua_pushboolean(L, flags_self(L)->flag(N));
    return 1;
}
template <int N>
int set_flag(lua_State* L) {
    // Lua truthiness decides: nil and false clear the bit, anything else sets it, the number 0
    // included. With word 0x0005, setting flag 1 gives 0x0007 and clearing flag 2 gives 0x0001;
    // the other bits stay as they were.
    flags_self(L)->set_flag(N, lua_toboolean(L, 2) != 0);
    return 0;
}
// The list stops at 14, matching the 15 flags of PairFlags. A new flag needs an entry here to
// become a property.
#define PAIR_FLAG_BITS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14)
// For n = 3 this expands to {"flag_3", get_flag<3>, set_flag<3>}, which keeps name, getter and
// setter on the same bit.
#define PAIR_FLAG_PROPERTY(n) {"flag_" #n, get_flag<n>, set_flag<n>},
const LuaProperty kFlagProperties[] = {PAIR_FLAG_BITS(PAIR_FLAG_PROPERTY)};
#undef PAIR_FLAG_PROPERTY
const LuaMethod kFlagMethods[] = {{"set", flags_set}};
const LuaClassSpec kFlagsSpec{.name = "PairFlags",
                              .bound = &g_pair_flags_class,
                              .alignment = 2,
                              .size_of = lua_size_of<PairFlags>,
                              .construct = construct_zero<PairFlags>,
                              .init_default = init_zero<PairFlags>,
                              .methods = kFlagMethods,
                              .properties = kFlagProperties};
LUA_REGISTER_CLASS(kFlagsSpec);

// ---- CountQuad.
void quad_members(LuaClassBuilder& b) {
    // The counters are registered through typed member pointers, while ready is a uint8_t holding
    // a truth value and so goes in as a bool field by its byte offset, 16.
    b.field("count_a", &CountQuad::count_a)
        .field("count_b", &CountQuad::count_b)
        .field("count_c", &CountQuad::count_c)
        .field("count_d", &CountQuad::count_d)
        .add_bool_field("ready", offsetof(CountQuad, ready));
}
const LuaClassSpec kQuadSpec{.name = "CountQuad",
                             .bound = &g_count_quad_class,
                             .alignment = 4,
                             .size_of = lua_size_of<CountQuad>,
                             .construct = construct_zero<CountQuad>,
                             .init_default = init_zero<CountQuad>,
                             .members = quad_members};
LUA_REGISTER_CLASS(kQuadSpec);

// ---- VectorSet7.
#define VECTOR_SET_SLOTS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6)
void set7_members(LuaClassBuilder& b) {
// Each vector is four floats, 16 bytes: vector_3 lies at offset 48 and vector_6 at 96, ending
// exactly at the record's 112 bytes.
#define VECTOR_SET_MEMBER(n) b.add_value_field_b("vector_" #n, static_cast<int32_t>(offsetof(VectorSet7, vectors) + 16 * (n)));
    VECTOR_SET_SLOTS(VECTOR_SET_MEMBER)
#undef VECTOR_SET_MEMBER
}
const LuaClassSpec kSet7Spec{.name = "VectorSet7",
                             .bound = &g_vector_set7_class,
                             .alignment = 16,
                             .size_of = lua_size_of<VectorSet7>,
                             .construct = construct_zero<VectorSet7>,
                             .init_default = init_zero<VectorSet7>,
                             .members = set7_members,
                             .size_method = true};
LUA_REGISTER_CLASS(kSet7Spec);

// ---- Enumerations: value names are the enumeration's name and the value.
#define ENUM2B_VALUES(X) X(Off, 0) X(On, 1)
#define ENUM25_VALUES(X)                                                                                       \
    X(Style0, 0) X(Style1, 1) X(Style2, 2) X(Style3, 3) X(Style4, 4) X(Style5, 5) X(Style6, 6) X(Style7, 7)       \
    X(Style8, 8) X(Style9, 9) X(Style10, 10) X(Style11, 11) X(Style12, 12) X(Style13, 13) X(Style14, 14)       \
    X(Style15, 15) X(Style16, 16) X(Style17, 17) X(Style18, 18) X(Style19, 19) X(Style20, 20) X(Style21, 21)   \
    X(Style22, 22) X(Style23, 23) X(Style24, 24)
#define ENUM3D_VALUES(X) X(First, 0) X(Second, 1) X(Third, 2)
// Turns one list entry into a name and value pair, so Style7 becomes {"Style7", 7}.
#define ENUM_VALUE(name, value) {#name, value},
const LuaEnumValue kEnum2B[] = {ENUM2B_VALUES(ENUM_VALUE)};
const LuaEnumValue kEnum25[] = {ENUM25_VALUES(ENUM_VALUE)};
const LuaEnumValue kEnum3D[] = {ENUM3D_VALUES(ENUM_VALUE)};
#undef ENUM_VALUE
// Stored in one byte, as LinkSettings holds it; the alignment and both converters must agree on
// that width.
const LuaClassSpec kEnum2BSpec{.name = "Enum2B", .bound = &g_enum2b_class, .storage = kLuaStorageEnum, .alignment = 1,
                               .to_native = value1_to_native, .push = value1_push, .enum_values = kEnum2B};
LUA_REGISTER_CLASS(kEnum2BSpec);
const LuaClassSpec kEnum25Spec{.name = "Enum25", .bound = &g_enum25_class, .storage = kLuaStorageEnum, .alignment = 1,
                               .to_native = value1_to_native, .push = value1_push, .enum_values = kEnum25};
LUA_REGISTER_CLASS(kEnum25Spec);
// Unlike the two enumerations above, this one is four bytes wide, hence the value4 converters and
// the alignment of 4.
const LuaClassSpec kEnum3DSpec{.name = "Enum3D", .bound = &g_enum3d_class, .storage = kLuaStorageEnum, .alignment = 4,
                               .to_native = value4_to_native, .push = value4_push, .enum_values = kEnum3D};
LUA_REGISTER_CLASS(kEnum3DSpec);

// ---- LinkSettings.
void link_members(LuaClassBuilder& b) {
    // The byte at offset 1, state_when_hidden, is deliberately absent: scripts cannot set it, and
    // a newly constructed record has it at zero.
    b.add_bool_field("show", offsetof(LinkSettings, show))
        .add_bool_field("keep", offsetof(LinkSettings, keep))
        .add_value_field_b("jitter", offsetof(LinkSettings, jitter))
        .add_value_field<g_enum2b_class>("track_mode", offsetof(LinkSettings, track_mode))
        .add_value_field<g_enum25_class>("style", offsetof(LinkSettings, style));
}
// The classes link_members names as field types. A field typed by a further bound class belongs in
// this list too.
LuaBoundClass* const kLinkPrerequisites[] = {&g_enum2b_class, &g_enum25_class};
const LuaClassSpec kLinkSpec{.name = "LinkSettings",
                             .bound = &g_link_settings_class,
                             .alignment = 16,
                             .size_of = lua_size_of<LinkSettings>,
                             .construct = construct_zero<LinkSettings>,
                             .init_default = init_zero<LinkSettings>,
                             .members = link_members,
                             .prerequisites = kLinkPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kLinkSpec);

}  // namespace
