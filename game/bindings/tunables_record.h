#pragma once
// The tunables record (1,920 bytes) that every match-world entity carries: 70 tuning values, two
// flags, a small value and an integer, 16 slots and three tag masks, and a type code. Constructing
// one also fixes the program's tag vocabulary: the 75 tag names are registered in their fixed
// order (the registry has registered them already at its start, so the bits never move).
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "game/sim/tunable_slot.h"

struct alignas(16) TunablesRecord {
    static constexpr int32_t kSlots = 16;
    static constexpr const char* kTypeName = "TunablesRecord";

    float values_a[16];  // fields 1-16
    uint32_t small_value;  // field 17
    int32_t word_18;
    float values_b[15];  // fields 19-33
    uint8_t flags[2];    // fields 34-35
    uint8_t pad_a[2];
    float values_c[5];   // fields 36-40
    float list[5];       // field 41
    float values_d[29];  // fields 42-70
    uint32_t pad_b;
    int32_t slot_count;
    int32_t slot_capacity;
    TunableSlot* slot_storage;  // null: the slots are inline
    alignas(16) TunableSlot slots[kSlots];
    Mask128 mask_a;
    Mask128 mask_b;
    Mask128 mask_c;
    int32_t type_code;

    TunablesRecord();
    // Float field n (1-70 except 17, 18, 34, 35 and 41), or null.
    float* value(int32_t n);
    // The upper 16 bits of the case-folded FNV-1a of the type name.
    static int32_t type_code_of_name();
};
static_assert(sizeof(TunablesRecord) == 1920 && alignof(TunablesRecord) == 16);
static_assert(offsetof(TunablesRecord, small_value) == 64 && offsetof(TunablesRecord, flags) == 132 &&
              offsetof(TunablesRecord, list) == 156 && offsetof(TunablesRecord, values_d) == 176 &&
              offsetof(TunablesRecord, slots) == 320 && offsetof(TunablesRecord, mask_a) == 1856 &&
              offsetof(TunablesRecord, type_code) == 1904);

struct LuaBoundClass;
extern LuaBoundClass g_tunables_class;
