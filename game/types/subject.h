#pragma once
// The subject record of the match world (448 bytes, 16-byte aligned): for the entity a kernel
// works on, the entities it relates to, its keys, ground position, heading and height, its end
// choice, phase and status codes, and several optional times and vectors. Kernels check the size
// of their subject input against sizeof(Component448) before reading it.
#include <cstddef>
#include <cstdint>

#include "game/state/packed_key.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"
#include "script/hosting/selector_kind.h"
#include "script/hosting/optional_tick.h"

// Optional values: the value followed directly by its present byte (0 = absent).
struct OptionalGround {
    float x, z;
    uint8_t present;
};
struct alignas(16) OptionalVector {
    float v[4];
    uint8_t present;
};
struct OptionalEnum {
    int32_t value;
    uint8_t present;
};
static_assert(sizeof(OptionalTick) == 16 && sizeof(OptionalGround) == 12 && sizeof(OptionalVector) == 32 &&
              sizeof(OptionalEnum) == 8);

// Values of the enumerations that the kernels test.
enum EndChoiceValue : int32_t { kEndNone = 0, kEndFirst = 1, kEndSecond = 2 };
inline constexpr int32_t kSubjectPhaseEligible = 6;
inline constexpr int32_t kSubjectStatusExcluded = 5;

struct alignas(16) Component448 {
    EntityIndex lead_entities[4];  // subject, special/preferred, claims, target
    PackedKey64 owner_key;         // 0: not active
    PackedKey64 owner;
    PackedKey64 source_key;
    OptionalTick hold_time;
    int32_t first_phase;
    int32_t first_status;
    EntityIndex partner_entity;
    OptionalVector aim;
    float position[2];  // ground x, z
    OptionalGround start_point;
    OptionalTick start_time;
    OptionalGround end_point;
    OptionalTick end_time;
    float height;
    uint8_t flag;
    OptionalTick release_time;
    OptionalTick contact_time;
    OptionalVector release_point;
    OptionalVector contact_point;
    OptionalEnum end_choice;  // present byte: the subject's enable byte; value: the mode
    int32_t phase;
    int32_t status;
    OptionalTick phase_start;
    int32_t second_phase;
    int32_t second_status;
    float heading[2];
    EntityIndex fallback_entity;
    int32_t name_index;
    OptionalTick mark_time;
    OptionalGround mark_point;
    OptionalTick settle_time;
    int32_t selector;
    EntityIndex last_entity;
    OptionalVector extra_a;
    OptionalVector extra_b;

    // Zero everything, then set the seven entity bytes to none.
    static void init_default(uintptr_t ignored, void* record);
};
static_assert(sizeof(Component448) == 448 && alignof(Component448) == 16);
static_assert(offsetof(Component448, owner_key) == 8 && offsetof(Component448, owner) == 16 &&
              offsetof(Component448, partner_entity) == 56 && offsetof(Component448, position) == 96 &&
              offsetof(Component448, height) == 168 && offsetof(Component448, end_choice) == 272 &&
              offsetof(Component448, phase) == 280 && offsetof(Component448, status) == 284 &&
              offsetof(Component448, phase_start) == 288 && offsetof(Component448, second_phase) == 304 &&
              offsetof(Component448, heading) == 312 && offsetof(Component448, fallback_entity) == 320 &&
              offsetof(Component448, selector) == 376 && offsetof(Component448, last_entity) == 380 &&
              offsetof(Component448, extra_b) == 416);

extern LuaBoundClass g_subject_class;
extern LuaBoundClass g_subject_phase_enum;
extern LuaBoundClass g_subject_status_enum;
extern LuaBoundClass g_end_choice_enum;
