#pragma once
// FlagGrid: fourteen rows of ten flags and a small number, with the row enumeration.
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_flag_grid_class;
extern LuaBoundClass g_flag_grid_row_enum;
// Registered in the team values' order (team_value_registration.cpp).
extern const LuaClassSpec kFlagGridRowSpec;
extern const LuaClassSpec kFlagGridSpec;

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
