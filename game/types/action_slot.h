#pragma once
// The action slot: origin, owner, kind, due time, counter and target of one action, with its two
// enumerations.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct ActionSlot {
    float origin[2];
    int64_t start_time;
    float point_b[2];
    float point_c[2];
    uint8_t owner;  // 128 = none
    int32_t kind;   // SlotKind 0 to 3; 4 = no kind
    uint32_t bits;
    int64_t due_time;  // -1 = none
    int32_t counter;
    uint8_t target_entity;
    float target_point[2];

    static void init(ActionSlot* s);
    // owner 128, kind 4, bits 0, due time -1; the points, times, counter and target stay.
    static void reset(ActionSlot* s);
};
static_assert(sizeof(ActionSlot) == 72 && alignof(ActionSlot) == 8 && offsetof(ActionSlot, owner) == 32 &&
              offsetof(ActionSlot, due_time) == 48 && offsetof(ActionSlot, target_point) == 64);
// The size the class reports (and allocates) for a slot.
constexpr int32_t kActionSlotClassSize = 80;

extern LuaBoundClass g_action_slot_kind_class;
extern LuaBoundClass g_action_slot_phase_class;
extern LuaBoundClass g_action_slot_class;
