#pragma once
// Value quantiser (floats kept as bucket indices over a fixed range and step) and the quantised
// grid of 20 columns by 120 rows over a rectangular area.
#include <cstddef>
#include <cstdint>

#include "script/modules/vec2f.h"

struct ValueQuantizer {
    float min;
    float max;
    float step;
    uint8_t round_up;

    // Buckets from min to max: (max - min) / step truncated (0 for a range below one step).
    uint64_t bucket_count() const;
    static uint64_t bucket_of(float value, const ValueQuantizer& q);
    static float value_of(uint64_t bucket, const ValueQuantizer& q);
};
static_assert(sizeof(ValueQuantizer) == 16);


struct GridArea {
    float min_x, min_y;
    float max_x, max_y;
    float spare_a, spare_b;  // copied with the area, never read
    float inv_cell_w, inv_cell_h;
};
static_assert(sizeof(GridArea) == 32);

constexpr int32_t kGridColumns = 20;
constexpr int32_t kGridRows = 120;

extern const ValueQuantizer g_grid_quantizer;
extern const GridArea g_default_grid_area;

struct QuantizedGrid {
    uint64_t cells[kGridColumns * kGridRows];
    GridArea area;

    void construct();
    void fill(float x);
    void copy(const QuantizedGrid& source);
    // The value of the position's cell; false (value 0) outside the grid.
    bool cell_value(Vec2f position, float* value) const;
    bool accumulate(Vec2f position, float x);
    bool contains(Vec2f position) const;
    float average_capped(Vec2f a, Vec2f b, float cap) const;
    // The mean over the rectangle between two corners (cells clamped to the grid) of each cell's
    // value capped at cap.
    float sum_rect(Vec2f a, Vec2f b, float cap) const { return average_capped(a, b, cap); }
    // Column and row of a position (truncated toward zero); false outside.
    bool cell_of(Vec2f position, int32_t* column, int32_t* row) const;
};
static_assert(sizeof(QuantizedGrid) == 19232);

struct QuantizedGridPair {
    QuantizedGrid active;
    QuantizedGrid pending;
    void construct() {
        active.construct();
        pending.construct();
    }
    void commit() { active.copy(pending); }
};
static_assert(sizeof(QuantizedGridPair) == 38464);
