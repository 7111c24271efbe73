#pragma once
// Small script value classes of the further gameplay types: action slots, labelled marks, flag
// pairs, tuning blocks, kind names, single floats, float holders, the choice window of the entry
// choice and the kinded vector, with their enumerations.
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

struct alignas(16) LabelledMark {
    uint64_t key;  // PackedKey64 bits
    alignas(16) float point[4];
    float weight;
    int64_t time;
    uint8_t time_present;
    char label[16];  // no terminator when all 16 bytes are used
};
static_assert(sizeof(LabelledMark) == 80 && offsetof(LabelledMark, time) == 40 &&
              offsetof(LabelledMark, label) == 49);

// Two flags, also read as numbered slots (1: flag_a, 2: flag_b). Setting a slot to a non-zero
// value keeps a flag that is already set; 0 clears it. Other slots read 0 and change nothing.
struct FlagPair {
    uint8_t flag_a;
    uint8_t flag_b;
    uint8_t reserved[14];

    uint8_t get(uint8_t slot) const { return slot == 1 ? flag_a : (slot == 2 ? flag_b : 0); }
    void set(uint8_t slot, uint8_t v) {
        uint8_t* f = slot == 1 ? &flag_a : (slot == 2 ? &flag_b : nullptr);
        if (f && (v == 0 || *f == 0)) *f = v;
    }
};
static_assert(sizeof(FlagPair) == 16 && alignof(FlagPair) == 1);

struct TuningBlock {
    float values[12];
};
static_assert(sizeof(TuningBlock) == 48);

struct alignas(16) KindNames {
    int32_t kind;
    int32_t mode;
    // The text of the kind (7 characters for 0, 5 for 2, else 4) and of the mode (16 characters
    // for 1, else 10).
    static const char* kind_name(int32_t kind);
    static const char* mode_name(int32_t mode);
};
static_assert(sizeof(KindNames) == 16);

struct alignas(16) SingleFloat {
    float value;
};
static_assert(sizeof(SingleFloat) == 16);

struct ChoiceWindow {
    int64_t until;  // TickTime; -1 when new
    uint8_t force_marked;
    uint8_t extra_flag;  // true when new
    static ChoiceWindow make_default() { return ChoiceWindow{-1, 0, 1}; }
};
static_assert(sizeof(ChoiceWindow) == 16 && alignof(ChoiceWindow) == 8);

// One side assignment held as a script value: entity 128 (none) and slot 0 when new.
struct SideAssignmentValue {
    uint8_t assigned_entity;
    uint8_t pad[3];
    int32_t assigned_slot;
};
static_assert(sizeof(SideAssignmentValue) == 8);

struct KindedVector {
    int32_t kind;  // VectorKind 0 to 2
    float vector[2];
    float scalar;
};
static_assert(sizeof(KindedVector) == 16);

extern LuaBoundClass g_action_slot_kind_class;
extern LuaBoundClass g_action_slot_phase_class;
extern LuaBoundClass g_action_slot_class;
extern LuaBoundClass g_labelled_mark_class;
extern LuaBoundClass g_flag_pair_class;
extern LuaBoundClass g_tuning_block_class;
extern LuaBoundClass g_kind_names_class;
extern LuaBoundClass g_single_float_class;
extern LuaBoundClass g_wide_float_value_class;
extern LuaBoundClass g_float_value_class;
extern LuaBoundClass g_choice_window_class;
extern LuaBoundClass g_unit_enumeration_class;
extern LuaBoundClass g_vector_kind_class;
extern LuaBoundClass g_kinded_vector_class;
extern LuaBoundClass g_side_assignment_value_class;
