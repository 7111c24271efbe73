#pragma once
// The member kinds of the gameplay records: one table of (adder, set callback, push callback)
// rows over the class builder. Every adder takes (builder, offset, name), adds the member through
// `LuaClassBuilder::add_member` (so a name added before, or inherited, is replaced with the later
// kind, offset and callbacks) and returns the builder.
//
// Field shapes:
//   tick time      signed 64-bit ticks, through the shared 64-bit time value class
//   index          int32 shown to scripts as value + 1 (so -1 reads 0)
//   Vec4 / Vec2    four floats (16-byte aligned) / two floats, through their value classes
//   optional X     the value followed directly by a present byte (0 = absent; nil when absent)
//   nullable name  NameHandle*, null = none (nil); a stored name carries the pinned flag
//   optional name  {NameHandle*, present byte}
//   entity         one EntityIndex byte, nil for 128
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// A reference to an object of any bound class, with that class.
struct BoundObjectRef {
    void* object;
    LuaClassDescriptor* descriptor;
};
static_assert(sizeof(BoundObjectRef) == 16);
int set_bound_object_ref_member(lua_State* L, int arg, void* field);
int push_bound_object_ref_member(lua_State* L, const void* field);
// The native object of any bound class at arg; null for nil or none when `allow_nil`, else a
// script type error naming a bound object.
void* lua_any_bound_arg(lua_State* L, int arg, bool allow_nil);

// Shared member callbacks of the gameplay kinds.
int push_ticktime_member(lua_State* L, const void* field);
int set_ticktime_member(lua_State* L, int arg, void* field);
int push_index_member(lua_State* L, const void* field);
int push_vec4_member(lua_State* L, const void* field);
int push_vec2_member(lua_State* L, const void* field);
int set_vec2_member(lua_State* L, int arg, void* field);
int set_optional_int_member(lua_State* L, int arg, void* field);
int push_optional_int_member(lua_State* L, const void* field);
int set_nullable_name_member(lua_State* L, int arg, void* field);
int push_nullable_name_member(lua_State* L, const void* field);
int set_optional_name_member(lua_State* L, int arg, void* field);
int push_optional_name_member(lua_State* L, const void* field);
int set_optional_vec2_member(lua_State* L, int arg, void* field);
int push_optional_vec2_member(lua_State* L, const void* field);
int set_optional_ticktime_member(lua_State* L, int arg, void* field);
int push_optional_ticktime_member(lua_State* L, const void* field);
int set_optional_vec4_member(lua_State* L, int arg, void* field);
int push_optional_vec4_member(lua_State* L, const void* field);
// PackedKey64 members (game/state/packed_key.h); the class's descriptor is `g_packed_key64_class`,
// registered in packed_key_script.cpp.
int set_packedkey_member(lua_State* L, int arg, void* field);
int push_packedkey_member(lua_State* L, const void* field);
extern LuaBoundClass g_packed_key64_class;

// The kinds whose value class is fixed: adder, set (nullptr = read-only), push.
#define GAMEPLAY_MEMBER_KINDS(X)                                                         \
    X(add_value8_field_readonly, nullptr, push_ticktime_member)                          \
    X(add_value8_field, set_ticktime_member, push_ticktime_member)                       \
    X(add_index_field_readonly, nullptr, push_index_member)                              \
    X(add_value_field_b_readonly, nullptr, push_vec4_member)                             \
    X(add_vec2_field_readonly, nullptr, push_vec2_member)                                \
    X(add_vec2_field, set_vec2_member, push_vec2_member)                                 \
    X(add_optional_int_b, set_optional_int_member, push_optional_int_member)             \
    X(add_nullable_name_field, set_nullable_name_member, push_nullable_name_member)      \
    X(add_nullable_name_field_readonly, nullptr, push_nullable_name_member)              \
    X(add_optional_name, set_optional_name_member, push_optional_name_member)            \
    X(add_optional_vec2_readonly, nullptr, push_optional_vec2_member)                    \
    X(add_optional_value_field_b, set_optional_vec2_member, push_optional_vec2_member)   \
    X(add_optional_vec4_field, set_optional_vec4_member, push_optional_vec4_member)      \
    X(add_optional_ticktime_field, set_optional_ticktime_member, push_optional_ticktime_member) \
    X(add_entity_field_readonly, nullptr, push_small_int_field)                          \
    X(add_entity_field, set_small_int_field, push_small_int_field)                       \
    X(add_value_field_f, set_packedkey_member, push_packedkey_member)

namespace member_kinds {

#define GAMEPLAY_MEMBER_KIND_DECLARE(adder, set, push) \
    LuaClassBuilder& adder(LuaClassBuilder& builder, int32_t offset, const char* name);
GAMEPLAY_MEMBER_KINDS(GAMEPLAY_MEMBER_KIND_DECLARE)
#undef GAMEPLAY_MEMBER_KIND_DECLARE

// Kinds over a value class of the calling module (enumerations and plain values).

template <LuaBoundClass& C>
int set_object_ref_member(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) = LuaBinding::to_native(L, &C.descriptor, arg, nullptr);
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
template <LuaBoundClass& C>
int push_object_ref_member(lua_State* L, const void* field) {
    void* object = *static_cast<void* const*>(field);
    // The value the script assigned, itself: never a copy, nor a push that moves its contents.
    if (LuaBinding::push_kept_member(L, field, &C.descriptor, object)) return 1;
    return C.descriptor.push(L, &C.descriptor, object);
}

// Value of class C, read-write (enumerations, FloatRange and plain values) or read-only. The
// FloatRange member of the gameplay records is add_class_field<g_float_range_class>.
template <LuaBoundClass& C>
LuaClassBuilder& add_class_field(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, set_value_member<C>, push_value_member<C>);
}
template <LuaBoundClass& C>
LuaClassBuilder& add_class_field_readonly(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, nullptr, push_value_member<C>);
}
// Optional value of class C of `Size` bytes (an optional enumeration is Size 4), read-write or read-only.
template <LuaBoundClass& C, size_t Size>
LuaClassBuilder& add_optional_class_field(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, set_optional_value_member<C, Size>, push_optional_value_member<C, Size>);
}
template <LuaBoundClass& C, size_t Size>
LuaClassBuilder& add_optional_class_field_readonly(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, nullptr, push_optional_value_member<C, Size>);
}
// Pointer to an engine object of class C; the owner keeps the value it was given while it is set.
template <LuaBoundClass& C>
LuaClassBuilder& add_object_ref_field(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, set_object_ref_member<C>, push_object_ref_member<C>);
}
// The same, where nil (or none) clears the pointer.
template <LuaBoundClass& C>
int set_object_ref_or_nil_member(lua_State* L, int arg, void* field) {
    void* p = lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &C.descriptor, arg, nullptr);
    std::memcpy(field, &p, sizeof p);
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
template <LuaBoundClass& C>
LuaClassBuilder& add_object_ref_or_nil_field(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, set_object_ref_or_nil_member<C>, push_object_ref_member<C>);
}
// Pointer to an engine object of class C that pushes a reference to the object itself (nil for
// none) rather than a copy; nil clears it. The owner keeps a value set by a script; an object set
// by the engine must outlive the pointer.
template <LuaBoundClass& C>
int push_object_pointer_member(lua_State* L, const void* field) {
    void* p = nullptr;
    std::memcpy(&p, field, sizeof p);
    return LuaBinding::push_object(L, &C.descriptor, p);
}
template <LuaBoundClass& C>
LuaClassBuilder& add_object_pointer_field(LuaClassBuilder& b, int32_t offset, const char* name) {
    return b.add_member(name, offset, set_object_ref_or_nil_member<C>, push_object_pointer_member<C>);
}
// Pointer to an object of any bound class, kept with its class so that it pushes back as it was
// set (nil clears it); a value that is no bound object is a script type error.
LuaClassBuilder& add_bound_object_ref_field(LuaClassBuilder& b, int32_t offset, const char* name);

}  // namespace member_kinds
