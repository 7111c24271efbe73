/*
 * Gives Lua a small value made of a kind, a two-part vector and a scalar, together with the
 * enumeration its kind is drawn from. The member list ties the fields to their offsets.
 */
#include "game/types/kinded_vector.h"

#include <cstring>

#include "script/binding/member_kinds.h"


namespace {

void construct_kinded(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Zero bytes make the kind 0, "point", the same as the enumeration's default.
    std::memset(object, 0, sizeof(KindedVector));
}
void kinded_members(LuaClassBuilder& b) {
    member_kinds::add_class_field<g_vector_kind_class>(b, offsetof(KindedVector, kind), "kind");
    member_kinds::add_vec2_field(b, offsetof(KindedVector, vector), "vector");
    b.field("scalar", &KindedVector::scalar);
}
const LuaEnumValue kVectorKinds[] = {{"point", 0}, {"direction", 1}, {"offset", 2}};
LuaBoundClass* const kKindedPrerequisites[] = {&g_vector_kind_class, &g_float2_value_class};

}  // namespace

constinit const LuaClassSpec kVectorKindSpec{.name = "VectorKind", .bound = &g_vector_kind_class,
                                             .storage = kLuaStorageEnum, .alignment = 4,
                                             .enum_values = kVectorKinds, .enum_default = kVectorKinds};
constinit const LuaClassSpec kKindedVectorSpec{.name = "KindedVector", .bound = &g_kinded_vector_class, .alignment = 4,
                                               .size_of = lua_size_of<KindedVector>, .construct = construct_kinded,
                                               .members = kinded_members, .prerequisites = kKindedPrerequisites};
