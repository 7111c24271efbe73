#pragma once
// Small script values beside teams and fixtures: the six-flag value, the built-in name seeding,
// the service text mode, the optional settings value and the flag grid.
#include <cstddef>
#include <cstdint>

#include "script/binding/optional_value.h"

class NetStringTable;
struct LuaBoundClass;
extern LuaBoundClass g_six_flag_value_class;
extern LuaBoundClass g_service_text_mode_enum;
extern LuaBoundClass g_optional_settings_class;
extern LuaBoundClass g_flag_grid_class;
extern LuaBoundClass g_flag_grid_row_enum;

struct SixFlagValue {
    uint8_t flags[6] = {};
    int32_t number = -1;
    void* block = nullptr;  // owned heap block, freed with the value
    int32_t block_count = 0;

    SixFlagValue() = default;
    SixFlagValue(const SixFlagValue&) = delete;
    SixFlagValue& operator=(const SixFlagValue&) = delete;
    ~SixFlagValue();
};
static_assert(sizeof(SixFlagValue) == 32 && alignof(SixFlagValue) == 8);
static_assert(offsetof(SixFlagValue, number) == 8 && offsetof(SixFlagValue, block) == 16 &&
              offsetof(SixFlagValue, block_count) == 24);

// The program's built-in names, in id order.
int32_t builtin_name_count();
const char* builtin_name(int32_t index);
// Gives every built-in name its fixed id (its list position) in the table.
void seed_builtin_names(NetStringTable& table);

// The text web-service requests, definition loading and match records read: text A for mode 0,
// text B for modes 1 and 2, none otherwise.
extern const char* g_service_text;
extern bool g_service_text_is_primary;
extern const char* const kServiceTextPrimary;
extern const char* const kServiceTextSecondary;
void set_service_text_mode(uint8_t mode);

static_assert(sizeof(OptionalInt32) == 8);

struct OptionalSettings {
    OptionalBool flag;
    OptionalInt32 numbers[4];
};
static_assert(sizeof(OptionalSettings) == 36 && alignof(OptionalSettings) == 4);
static_assert(offsetof(OptionalSettings, numbers) == 4);

constexpr int32_t kFlagGridRows = 14;
constexpr int32_t kFlagGridPositions = 10;
// How many positions of each row count towards completeness.
extern const int32_t kFlagGridRowLengths[kFlagGridRows];

struct FlagGrid {
    uint8_t flags[kFlagGridRows][kFlagGridPositions];
    uint8_t small_number;

    // 0-based row and position; callers keep them within the grid.
    static bool get(const FlagGrid& grid, int32_t row, int32_t position) { return grid.flags[row][position] != 0; }
    static void set(FlagGrid& grid, int32_t row, int32_t position, bool value) {
        grid.flags[row][position] = value ? 1 : 0;
    }
    bool all_set() const;
};
static_assert(sizeof(FlagGrid) == 141 && alignof(FlagGrid) == 1);
