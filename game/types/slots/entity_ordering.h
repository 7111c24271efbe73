#pragma once
// Ordering of the listed entities of the match world by the state of their elements in one
// component table: engaged elements first, then those with the priority byte, then by sort key.
// Each element gets its place (0 = first); the phase record's lead entity can then move to the
// front unless an engaged element stands before it.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"

struct OrderedElement {
    int32_t key;
    uint8_t reserved_a[4];
    uint64_t engaged;  // non-zero: engaged
    int16_t place;     // written by the ordering kernel
    uint8_t priority;  // non-zero places before zero
    uint8_t reserved_b[5];
};
static_assert(sizeof(OrderedElement) == 24 && offsetof(OrderedElement, engaged) == 8 &&
              offsetof(OrderedElement, place) == 16 && offsetof(OrderedElement, priority) == 18);

// The phase in which only the context's focus entity is ordered.
inline constexpr int32_t kFocusOrderPhase = 3;

// Inputs: 0 EntityList (144), 1 match context (1540), 2 Component448 (448), 3 the ordered table.
// Output 0: the same table, places written.
void system_order_entities(float dt, EntityContext* context, const ComponentRef* in, void* unused,
                           ComponentRef* out);
extern const JobTypeDescriptor g_order_entities_job_type;
