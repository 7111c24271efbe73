#include "script/binding/modules/triplet2.h"

#include <cstddef>


namespace {

void init_triplet(uintptr_t, void* object) { *static_cast<Triplet2*>(object) = {}; }
void triplet_members(LuaClassBuilder& b) {
    b.add_value_field<g_triplet_kind_class>("kind", 0);
    b.add_value_field<g_float2_value_class>("a", static_cast<int32_t>(offsetof(Triplet2, a)));
    b.add_value_field<g_float2_value_class>("b", static_cast<int32_t>(offsetof(Triplet2, b)));
    b.add_value_field<g_float2_value_class>("c", static_cast<int32_t>(offsetof(Triplet2, c)));
}

const LuaEnumValue kTripletKinds[] = {{"Any", 0}, {"First", 1}, {"Second", 2}, {"Third", 3}, {"Pair", 4}, {"All", 5}};
LuaBoundClass* const kTripletPrerequisites[] = {&g_triplet_kind_class, &g_float2_value_class};

}  // namespace

constinit const LuaClassSpec kTripletKindSpec{.name = "TripletKind", .bound = &g_triplet_kind_class,
                                              .storage = kLuaStorageEnum, .alignment = 4,
                                              .to_native = value4_to_native, .push = value4_push,
                                              .enum_values = kTripletKinds};
constinit const LuaClassSpec kTriplet2Spec{.name = "Triplet2", .bound = &g_triplet2_class, .alignment = 4,
                                           .to_native = lua_value_to_native<Triplet2>,
                                           .push = lua_value_push<Triplet2>, .init_default = init_triplet,
                                           .value_size = static_cast<int32_t>(sizeof(Triplet2)), .trivial = true,
                                           .members = triplet_members, .prerequisites = kTripletPrerequisites};
