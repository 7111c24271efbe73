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

struct ComponentTable;
struct EntityList;
struct ValuePair;
class FwObject;
class FwType;

// Marks, per side, whether any listed entity of that side is ready: rows is a pair of FlagByte.
struct SideMarker {
    ValuePair* rows = nullptr;
    ComponentTable* sides = nullptr;      // elements: SideComponent
    ComponentTable* readiness = nullptr;  // elements: ReadinessComponent

    // Clears both rows, then sets row s - 1 for each listed entity of side s (1 or 2) that is
    // ready. Entities without both elements, and side values above 2, are skipped.
    void mark(const EntityList& entities) const;
};
static_assert(sizeof(SideMarker) == 24);

// SixValueKind as a framework enumeration (values declared in the order 0, 2, 1, 4, 3, 5), and
// its text-to-value converter: a known value name boxes into *slot (the previous box released).
FwType* six_value_kind_type();
bool six_value_kind_from_text(const char* text, FwObject** slot);

struct LuaBoundClass;
extern LuaBoundClass g_side_marker_class;
extern LuaBoundClass g_choice_state_class;
extern LuaBoundClass g_choice_kind_class;
extern LuaBoundClass g_choice_category_class;
extern LuaBoundClass g_paired_offsets_class;
extern LuaBoundClass g_flag_byte_class;
extern LuaBoundClass g_planar_point_class;
extern LuaBoundClass g_signed_side_class;
extern LuaBoundClass g_five_value_kind_class;
extern LuaBoundClass g_six_value_kind_class;
