#pragma once
// The plain script-visible records and enumerations of the hosting modules and the scripted value
// records beside them: a clamped value with presets, a fixed 32-byte text, choice boxes, float
// records, and the case-insensitive name parser and value-name lookup of two enumerations.
#include <cstdint>

#include "script/binding/lua_class.h"

inline constexpr float kClampMax = 5.0f;

struct ClampedValue {
    float current = 0.0f;
    float factor = 0.0f;
    float first_preset = 0.0f;
    float second_preset = 0.0f;
    float scaled() const { return (factor + kClampMax) * current; }
    // current = clamp(current + dt, 0, kClampMax); dt is narrowed to float first.
    void advance(double dt);
};
static_assert(sizeof(ClampedValue) == 16);

struct FixedName32 {
    char text[32] = {};
};
struct FloatNine {
    float values[9] = {};
};
struct Choice6Box {
    uint8_t value = 6;  // one past the last Choice6 value: none
};
struct ChoiceTriple {
    uint8_t values[3] = {1, 1, 1};
};
struct alignas(16) IntBox16 {
    int32_t value = 0;
};
struct FloatFive {
    float values[5];
};
struct FloatPair {
    float a = 1.0f;
    float b = 1.0f;
};
static_assert(sizeof(FixedName32) == 32 && sizeof(FloatNine) == 36 && sizeof(Choice6Box) == 1 &&
              sizeof(ChoiceTriple) == 3 && sizeof(IntBox16) == 16 && sizeof(FloatFive) == 20 && sizeof(FloatPair) == 8);

// Two tables of 31 Enum9 values; 9 (one past the last value) means none.
struct alignas(16) DualEnumList31 {
    int32_t count = 31;
    int32_t capacity = 31;
    int64_t word = 0;
    int32_t entries[31] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
};
struct DualEnumTable31 {
    DualEnumList31 lists[2];
    ~DualEnumTable31() { lists[0].count = lists[1].count = 0; }
};
static_assert(sizeof(DualEnumTable31) == 288 && alignof(DualEnumTable31) == 16);

struct RecordDatabase;
struct RecordBlob;

// The layout and field names the two schema readers look up.
inline constexpr const char* kChoiceTripleLayoutName = "choice_triple";
inline constexpr const char* kChoiceTripleFieldNames[3] = {"first", "second", "third"};
inline constexpr const char* kFloatPairLayoutName = "float_pair";

// Reads the three bytes from a schema blob at base: nothing changes without the layout; a missing
// field gives 2; width 1 is read as is (0 past the blob's end), other widths are converted.
void read_byte_triple(ChoiceTriple* record, const RecordDatabase& db, const RecordBlob& blob, uint32_t base);
// Reads a and b: nothing changes without the layout; a missing field gives 1.0; a word past the
// blob's end reads 0.
void float_pair_read_schema(FloatPair* pair, const RecordDatabase& db, const RecordBlob& blob, uint32_t base);

// The engine operation behind `SceneSetup.run`: (table 4, object 2, object 3, table 4, object 5,
// table 6, world, object 8), tables as absolute stack indexes (0 for none), objects as the bound
// engine objects (null for nil). The program installs it; without one the call does nothing.
class EntityWorld;
struct ScriptBoundObject;
using SceneSetupCall = void (*)(lua_State* L, int table_a, ScriptBoundObject* b, ScriptBoundObject* c, int table_d,
                                ScriptBoundObject* e, int table_f, EntityWorld* world, ScriptBoundObject* h);
extern SceneSetupCall g_scene_setup_call;

// Enum5's parse: case-folds A-Z only, hashes with signed FNV-1a, and answers the first value whose
// name hashes alike; 5 when none does.
int32_t enum5_parse(const char* text, size_t length);
uint32_t enum5_fold_hash(const char* text, size_t length);
// Enum3's value names (nil outside 0 to 2).
const char* enum3_name(int32_t value);

extern LuaBoundClass g_float_nine_class;
extern LuaBoundClass g_choice6_box_class;
extern LuaBoundClass g_choice_triple_class;
extern LuaBoundClass g_int_box16_class;
extern LuaBoundClass g_float_five_class;
extern LuaBoundClass g_float_pair_class;
extern LuaBoundClass g_clamped_value_class;
extern LuaBoundClass g_dual_enum_table31_class;
extern LuaBoundClass g_fixed_name32_class;
extern LuaBoundClass g_choice6_class;
extern LuaBoundClass g_enum9_class;
extern LuaBoundClass g_enum5_class;
extern LuaBoundClass g_enum2_class;
extern LuaBoundClass g_enum3_class;
