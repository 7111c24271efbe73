// Small script classes without logic of their own: a pair of 8-byte tick values, a read-only
// float pair, an empty 8-byte record, two read-only handles to a named instance and a handle that
// scripts point at a named instance. Scripts create them zeroed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/bindings/named_instance.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_value_pair8_class;
LuaBoundClass g_read_only_float_pair_class;
LuaBoundClass g_empty_record8_class;
LuaBoundClass g_named_instance_handle_class;
LuaBoundClass g_named_instance_handle_b_class;
LuaBoundClass g_object_handle_class;

namespace {

struct alignas(8) ValuePair8 {
    int64_t first;
    int64_t second;
};
struct ReadOnlyFloatPair {
    float first;
    float second;
};
struct alignas(8) EmptyRecord8 {
    uint8_t bytes[8];
};
// A pointer to a named instance, read-only, pushed through the instance's class.
struct NamedInstanceHandle {
    NamedInstance* instance;
};
static_assert(sizeof(ValuePair8) == 16 && sizeof(NamedInstanceHandle) == 8 && sizeof(ReadOnlyFloatPair) == 8 && sizeof(EmptyRecord8) == 8);

template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}

void value_pair_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_int64_value_class>("first", offsetof(ValuePair8, first));
    b.add_value_field_readonly<g_int64_value_class>("second", offsetof(ValuePair8, second));
}
void float_pair_members(LuaClassBuilder& b) {
    b.field_readonly("first", &ReadOnlyFloatPair::first);
    b.field_readonly("second", &ReadOnlyFloatPair::second);
}

template <const char* Name>
void handle_members(LuaClassBuilder& b) {
    b.add_member(Name, offsetof(NamedInstanceHandle, instance), nullptr,
                 member_kinds::push_object_ref_member<g_named_instance_class>);
}
// The object handle's target: set through the instance class's conversion (nil clears it), read
// through its push. The handle keeps the target's script value in its environment table, so a
// target held only by the handle is not collected under it.
int set_handle_target(lua_State* L, int arg, void* field) {
    void* target = lua_isnoneornil(L, arg) ? nullptr
                                           : g_named_instance_class.descriptor.to_native(
                                                 L, &g_named_instance_class.descriptor, arg, nullptr);
    std::memcpy(field, &target, sizeof target);
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
void object_handle_members(LuaClassBuilder& b) {
    b.add_member("target", &NamedInstanceHandle::instance, set_handle_target,
                 member_kinds::push_object_ref_member<g_named_instance_class>);
}

constexpr char kHandleMember[] = "instance";
constexpr char kHandleMemberB[] = "named_instance";

// The classes, one row each: name, class, alignment, size, construct, members.
const LuaClassSpec kValuePairSpec{.name = "ValuePair8", .bound = &g_value_pair8_class, .alignment = 8,
                                  .size_of = lua_size_of<ValuePair8>, .construct = construct_zero<ValuePair8>,
                                  .members = value_pair_members};
const LuaClassSpec kFloatPairSpec{.name = "ReadOnlyFloatPair", .bound = &g_read_only_float_pair_class, .alignment = 4,
                                  .size_of = lua_size_of<ReadOnlyFloatPair>,
                                  .construct = construct_zero<ReadOnlyFloatPair>, .members = float_pair_members};
const LuaClassSpec kEmptySpec{.name = "EmptyRecord8", .bound = &g_empty_record8_class, .alignment = 8,
                              .size_of = lua_size_of<EmptyRecord8>, .construct = construct_zero<EmptyRecord8>};
LuaBoundClass* const kHandlePrerequisites[] = {&g_named_instance_class};
const LuaClassSpec kHandleSpec{.name = "NamedInstanceHandle", .bound = &g_named_instance_handle_class, .alignment = 8,
                               .size_of = lua_size_of<NamedInstanceHandle>,
                               .construct = construct_zero<NamedInstanceHandle>,
                               .members = handle_members<kHandleMember>, .prerequisites = kHandlePrerequisites};
const LuaClassSpec kHandleBSpec{.name = "NamedInstanceHandleB", .bound = &g_named_instance_handle_b_class,
                                .alignment = 8, .size_of = lua_size_of<NamedInstanceHandle>,
                                .construct = construct_zero<NamedInstanceHandle>,
                                .members = handle_members<kHandleMemberB>, .prerequisites = kHandlePrerequisites};
const LuaClassSpec kObjectHandleSpec{.name = "ObjectHandle", .bound = &g_object_handle_class, .alignment = 8,
                                     .size_of = lua_size_of<NamedInstanceHandle>,
                                     .construct = construct_zero<NamedInstanceHandle>,
                                     .members = object_handle_members, .prerequisites = kHandlePrerequisites};
LUA_REGISTER_CLASS(kValuePairSpec);
LUA_REGISTER_CLASS(kHandleSpec);
LUA_REGISTER_CLASS(kObjectHandleSpec);
LUA_REGISTER_CLASS(kHandleBSpec);
LUA_REGISTER_CLASS(kFloatPairSpec);
LUA_REGISTER_CLASS(kEmptySpec);

}  // namespace
