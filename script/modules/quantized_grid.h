#pragma once
// QuantizedGrid: a plain value of 2,400 64-bit cells (20 columns by 120 rows) followed by its
// four-word area record. It holds no references, so a copy of its bytes is a complete copy.
#include <cstdint>

struct QuantizedGrid {
    static constexpr int32_t kColumns = 20;
    static constexpr int32_t kRows = 120;
    uint64_t cells[kColumns * kRows];
    int32_t area[4];
};
static_assert(sizeof(QuantizedGrid) == 19216);
