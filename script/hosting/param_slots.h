#pragma once
// Parameter slot tables: one ParamSlot description per parameter slot (the ParamSlotId list),
// edited from scripts through one named property per parameter, and a view that walks a table
// calling script functions for each slot.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/hosting/param_slot_id.h"

constexpr int32_t kParamSlotModeCount = 6;

struct ParamSlot {
    struct OptionalNumber {
        float value;
        uint8_t present;
        uint8_t pad[3];
    };
    struct OptionalName {
        NameHandle* name;  // one reference, released with the slot
        uint8_t present;
        uint8_t pad[7];
    };
    OptionalNumber numbers[4];
    OptionalName names[5];
    uint8_t mode;
    uint8_t mode_present;
    uint8_t small_value;
    uint8_t small_present;
    uint8_t pad[4];

    // Nothing present: numbers 0.0, names null.
    void init();
    // Releases the names (each null afterwards).
    void release_names();
    // A copy of `from` whose names are referenced anew.
    void copy_from(const ParamSlot& from);
};
static_assert(sizeof(ParamSlot) == 120 && alignof(ParamSlot) == 8);
static_assert(offsetof(ParamSlot, names) == 32 && offsetof(ParamSlot, mode) == 112 &&
              offsetof(ParamSlot, small_value) == 114);

struct ParamSlotTable {
    ParamSlot slots[kParamSlotCount];
    void init();
};
static_assert(sizeof(ParamSlotTable) == 6840);

struct ParamSlotView {
    ParamSlotTable* table;  // not owned
    int32_t handler_a;      // script-value members (keep_script_member), -1 = none
    int32_t handler_b;
    int32_t handler_c;  // kept for scripts
    int32_t pad;
};
static_assert(sizeof(ParamSlotView) == 24);

// At most 19 characters of a terminated text into a 20-byte field, the rest zero.
void copy_text20(char* dst, const char* text);

struct LuaBoundClass;
extern LuaBoundClass g_param_slot_class;
extern LuaBoundClass g_param_slot_mode_enum;
extern LuaBoundClass g_param_slot_table_class;
extern LuaBoundClass g_param_slot_view_class;
