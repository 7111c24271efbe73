#pragma once
// The speed bands of a 192-byte movement profile: four bands [lo, hi) per row, band i of row r the
// float pair at bytes 108 + 40r + 8i and 112 + 40r + 8i.
#include <cstdint>
#include <cstring>

// The first band of row r (0 or 1) that holds x (lo <= x and not x >= hi), else 4.
inline int32_t band_index_in_row(float x, const void* profile, int32_t row) {
    if (row < 0 || row > 1) return 4;
    const auto* bytes = static_cast<const uint8_t*>(profile);
    for (int32_t i = 0; i < 4; ++i) {
        float lo, hi;
        std::memcpy(&lo, bytes + 108 + 40 * row + 8 * i, 4);
        std::memcpy(&hi, bytes + 112 + 40 * row + 8 * i, 4);
        if (lo <= x && !(x >= hi)) return i;
    }
    return 4;
}
