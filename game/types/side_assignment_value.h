#pragma once
// SideAssignmentValue: one side assignment held as a script value.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

// One side assignment held as a script value: entity 128 (none) and slot 0 when new.
struct SideAssignmentValue {
    uint8_t assigned_entity;
    uint8_t pad[3];
    int32_t assigned_slot;
};
static_assert(sizeof(SideAssignmentValue) == 8);

extern LuaBoundClass g_side_assignment_value_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kSideAssignmentValueSpec;
