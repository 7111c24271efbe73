#pragma once
// A grid of 20 columns by 120 rows of 64-bit cells over a rectangle of the field, each cell a
// fixed-point quantised value. Only construction is here; the grid's owners fill and read it.
#include <cmath>
#include <cstdint>

struct QuantizedGridArea {
    float min_x, min_z;
    float cell_width, cell_depth;
};
static_assert(sizeof(QuantizedGridArea) == 16);

struct QuantizedGrid {
    static constexpr int32_t kColumns = 20;
    static constexpr int32_t kRows = 120;
    static constexpr double kScale = 65536.0;  // fixed-point steps per unit

    static int64_t quantise(double v) { return static_cast<int64_t>(std::llround(v * kScale)); }

    int64_t cells[kColumns * kRows];
    QuantizedGridArea area;

    QuantizedGrid() {
        for (int64_t& c : cells) c = quantise(0.0);
        area = {0.0f, 0.0f, 1.0f, 1.0f};
    }
};
static_assert(sizeof(QuantizedGrid) == 19216);
