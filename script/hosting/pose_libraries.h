#pragma once
// Small script types beside the pose and target-track systems: the choice component, paired
// offsets, a flag byte, a planar point, their enumerations, a library of fixed constants and the
// side functions.
#include <cstddef>
#include <cstdint>

struct NameHandle;

struct alignas(16) ChoiceState {
    uint8_t hidden[8] = {};
    int32_t choice = 0;   // index into kChoiceNames; 0: no choice
    int32_t choice2 = 0;  // a ChoiceKind value
    uint8_t gate = 0;
    uint8_t pad[2] = {};
    int32_t mode_a = 0;
    int32_t mode_b = 0;
    uint8_t flag_b = 0;
    uint8_t side = 2;
    uint8_t pad2[2] = {};

    // Every field after the first 8 bytes to its initial value.
    void reset();
};
static_assert(sizeof(ChoiceState) == 32 && offsetof(ChoiceState, choice) == 8 && offsetof(ChoiceState, gate) == 16 &&
              offsetof(ChoiceState, mode_a) == 20 && offsetof(ChoiceState, flag_b) == 28 && offsetof(ChoiceState, side) == 29);

inline constexpr const char* kChoiceNames[6] = {"none", "drive", "cut", "pull", "block", "leave"};
// Index of the first name equal to the text with A-Z folded, or 0.
int32_t choice_index_of(const char* text, size_t length);

struct alignas(16) PairedOffsets {
    struct Pair {
        NameHandle* name_a;
        NameHandle* name_b;
        float offset[4];
    };
    int32_t pair_count = 0;
    int32_t pair_capacity = 2;
    uint8_t zero[8] = {};
    Pair pairs[2] = {};
    float vectors[7][4] = {};
    float numbers[3] = {};

    PairedOffsets() = default;
    PairedOffsets(const PairedOffsets&) = delete;
    PairedOffsets& operator=(const PairedOffsets&) = delete;
    ~PairedOffsets();
    void clear();
};
static_assert(sizeof(PairedOffsets) == 208 && offsetof(PairedOffsets, pairs) == 16 && offsetof(PairedOffsets, vectors) == 80 &&
              offsetof(PairedOffsets, numbers) == 192);

struct FlagByte {
    uint8_t flag = 0;
};
static_assert(sizeof(FlagByte) == 1);

struct PlanarPoint {
    float value[2] = {0, 0};
};
static_assert(sizeof(PlanarPoint) == 8);

// The side functions: the opposite of a signed side (3 for anything but -1 and 1) and the sign of
// an integer by the fixed byte rule.
int32_t side_opposite(int32_t s);
int32_t side_sign_of(int64_t n);
inline constexpr float kMirrorFactor = -1.0f;

struct LuaBoundClass;
extern LuaBoundClass g_choice_state_class;
extern LuaBoundClass g_choice_kind_class;
extern LuaBoundClass g_choice_category_class;
extern LuaBoundClass g_paired_offsets_class;
extern LuaBoundClass g_flag_byte_class;
extern LuaBoundClass g_planar_point_class;
extern LuaBoundClass g_signed_side_class;
extern LuaBoundClass g_five_value_kind_class;
extern LuaBoundClass g_six_value_kind_class;
