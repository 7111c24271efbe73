#pragma once
// Triplet2: three two-float values with the kind of the triplet (TripletKind).
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

struct Triplet2 {
    int32_t kind;
    Float2ValueA a, b, c;
};
static_assert(sizeof(Triplet2) == 28);

extern LuaBoundClass g_triplet_kind_class;
extern LuaBoundClass g_triplet2_class;
// Registered in the module's order (script_class_registration.cpp).
extern const LuaClassSpec kTripletKindSpec;
extern const LuaClassSpec kTriplet2Spec;
