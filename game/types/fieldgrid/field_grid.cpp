// Field grid layout, cell operations and the min/max pyramid.
#include "game/types/fieldgrid/field_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "script/binding/saturating_cast.h"

using namespace field_grid;

namespace {

// Values come from scripts: NaN gives 0.
uint8_t value_byte(float v) { return static_cast<uint8_t>(static_cast<int32_t>(clamp_number(v, 0.0f, kFieldValueMax) * kFieldByteScale)); }

// Step and factor of the test pattern: the step is negative so the ramp first climbs from 0.
constexpr float kRampStep = -1.0f / 32.0f;
constexpr float kRampFactor = 1.0f;

}  // namespace

// Size of one layer set, min or max, for levels 1 to n, each level halving both sides. For 64 x 32
// cells and n = 2 this is 32 * 16 + 16 * 8 = 640 bytes.
int32_t FieldGrid::pyramid_bytes_of(int32_t w, int32_t h, int32_t n) {
    int32_t total = 0;
    for (int32_t k = 1; k <= n; ++k) total += (w >> k) * (h >> k);
    return total;
}

// The pyramid counts twice, once for min and once for max: 64 x 32 with two levels takes 2048 + 2
// * 640 = 3328 bytes.
int32_t FieldGrid::byte_size(int32_t w, int32_t h, int32_t n) { return w * h + 2 * pyramid_bytes_of(w, h, n); }

// Bytes of the levels before k within one layer set, so level 1 starts at 0 and level 2 of a 64 x
// 32 grid at 512.
uint32_t FieldGrid::level_offset(int32_t k) const {
    uint32_t total = 0;
    for (int32_t j = 1; j < k; ++j) total += static_cast<uint32_t>((width >> j) * (height >> j));
    return total;
}

FieldGrid* FieldGrid::init(void* memory, int32_t w, int32_t h, int32_t n) {
    auto* grid = static_cast<FieldGrid*>(memory);
    std::memset(grid, 0, sizeof(FieldGrid));
    grid->width = w;
    grid->height = h;
    grid->levels = static_cast<uint32_t>(n);
    // fill works out its length from width, height and levels, so it has to come after they are
    // set.
    grid->fill(kNewCell);
    return grid;
}

// Level 0 is the base itself and has to be handled apart, since level_offset(0) is 0 and would
// point into level 1. The min levels follow the base directly.
uint8_t* FieldGrid::min_layer_cell(int32_t k, int32_t x, int32_t z) {
    if (k == 0) return cells() + x + z * width;
    return cells() + width * height + level_offset(k) + x + z * (width >> k);
}

// The max levels start after the complete min set, hence the extra pyramid_bytes().
uint8_t* FieldGrid::max_layer_cell(int32_t k, int32_t x, int32_t z) {
    if (k == 0) return cells() + x + z * width;
    return cells() + width * height + pyramid_bytes() + level_offset(k) + x + z * (width >> k);
}

// Covers the base and both layer sets. Only the low byte of value counts, so 256 fills with 0.
void FieldGrid::fill(int32_t value) { std::memset(cells(), value & 0xFF, static_cast<size_t>(byte_size())); }

// Coordinates count from the grid's centre: at width 64, x = -32 is column 0 and x = 31 is column
// 63. Anything further out lands on the edge cell, and the 64-bit sum keeps extreme script values
// from overflowing before the clamp.
void FieldGrid::set_cell(int32_t x, int32_t z, float v) {
    const auto col = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + width / 2, 0, width - 1));
    const auto row = static_cast<int32_t>(std::clamp<int64_t>(int64_t{z} + height / 2, 0, height - 1));
    cells()[col + row * width] = value_byte(v);
}

float FieldGrid::sample(float x, float z) const {
    // A point that is no number samples the first cell.
    const float fx = clamp_number(x + static_cast<float>(width) * kFieldValueHalf, 0.0f,
                                  static_cast<float>(width) - kFieldValueMax);
    const float fz = clamp_number(z + static_cast<float>(height) * kFieldValueHalf, 0.0f,
                                  static_cast<float>(height) - kFieldValueMax);
    // fx and fz are not negative here, so truncation rounds down. At width 64, x = 0.25 gives fx =
    // 32.25, cell 32 and tx = 0.25.
    const int32_t cx = static_cast<int32_t>(fx), cz = static_cast<int32_t>(fz);
    const float tx = fx - static_cast<float>(cx), tz = fz - static_cast<float>(cz);
    // In the last column or row the neighbour is the cell itself, which keeps the reads inside the
    // base level.
    const int32_t nx = cx + 1 < width ? cx + 1 : cx;
    const int32_t nz = cz + 1 < height ? cz + 1 : cz;
    const int32_t c00 = base(cx, cz), c10 = base(nx, cz), c01 = base(cx, nz), c11 = base(nx, nz);
    // Each blend is cut to a whole byte before the next one uses it: 10 and 20 at tx = 0.25 give
    // 12, not 12.5. Blending along z first, or rounding once at the end, could change results.
    const int32_t a = static_cast<int32_t>(static_cast<float>(c00) + static_cast<float>(c10 - c00) * tx) & 0xFF;
    const int32_t b = static_cast<int32_t>(static_cast<float>(c01) + static_cast<float>(c11 - c01) * tx) & 0xFF;
    const int32_t r = static_cast<int32_t>(static_cast<float>(a) + static_cast<float>(b - a) * tz) & 0xFF;
    return static_cast<float>(r) * kFieldByteToValue;
}

void FieldGrid::rotate_half_turn() {
    const size_t n = static_cast<size_t>(byte_size());
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
    std::memcpy(copy.get(), cells(), n);
    const int32_t count = width * height;
    // Reversing the row-major order moves cell (x, z) to (width - 1 - x, height - 1 - z). The copy
    // is needed because the loop overwrites cells it has yet to read.
    for (int32_t i = 0; i < count; ++i) cells()[i] = copy[static_cast<size_t>(count - 1 - i)];
}

void FieldGrid::fill_ramp(bool with_pyramid) {
    auto ramp = [](int32_t i) {
        float r = 0.0f;
        // Sixteen steps of +1/32 followed by sixteen of -1/32: ramp(15) is 0.5 and ramp(31) is 0
        // again, so the sum of two ramps stays within 0 to 1.
        for (int32_t j = 0; j <= i; ++j) r += ((j / 16) % 2 == 0 ? -1.0f : 1.0f) * kRampStep * kRampFactor;
        return r;
    };
    for (int32_t z = 0; z < height; ++z) {
        const float rz = ramp(z);
        for (int32_t x = 0; x < width; ++x) cells()[x + z * width] = value_byte(ramp(x) + rz);
    }
    if (!with_pyramid) return;
    for (int32_t k = 1; k <= static_cast<int32_t>(levels); ++k) {
        const int32_t lw = width >> k, lh = height >> k;
        for (int32_t z = 0; z < lh; ++z)
            for (int32_t x = 0; x < lw; ++x) {
                // Layer cells get 0, 0.5 or 1 by the parity of x and z, stored as 0, 127 or 255.
                // They are a pattern of their own, not the extremes of the base.
                const float c = (x % 2 == 0 ? kFieldValueHalf : 0.0f) + (z % 2 == 0 ? kFieldValueHalf : 0.0f);
                *min_layer_cell(k, x, z) = value_byte(c);
                *max_layer_cell(k, x, z) = value_byte(c);
            }
    }
}

// Builds each level from the one before, so a cell at level k holds the extremes of a square of
// 2^k by 2^k base cells. Level 1 reads the base for both min and max. Since lw is half the source
// width rounded down, column 2 * x + 1 stays inside the source row.
void FieldGrid::build_minmax_pyramid() {
    const uint8_t* src_min = cells();
    const uint8_t* src_max = cells();
    int32_t src_w = width;
    for (int32_t k = 1; k <= static_cast<int32_t>(levels); ++k) {
        const int32_t lw = width >> k, lh = height >> k;
        uint8_t* dst_min = min_layer_cell(k, 0, 0);
        uint8_t* dst_max = max_layer_cell(k, 0, 0);
        for (int32_t z = 0; z < lh; ++z) {
            const uint8_t* a_min = src_min + 2 * z * src_w;
            const uint8_t* a_max = src_max + 2 * z * src_w;
            for (int32_t x = 0; x < lw; ++x) {
                const int32_t i = 2 * x;
                const uint8_t lo0 = std::min(a_min[i], a_min[i + 1]), lo1 = std::min(a_min[i + src_w], a_min[i + src_w + 1]);
                const uint8_t hi0 = std::max(a_max[i], a_max[i + 1]), hi1 = std::max(a_max[i + src_w], a_max[i + src_w + 1]);
                dst_min[x + z * lw] = std::min(lo0, lo1);
                dst_max[x + z * lw] = std::max(hi0, hi1);
            }
        }
        // The level just written becomes the next source. The row stride has to change together
        // with the pointers, or the next level would read the wrong rows.
        src_min = dst_min;
        src_max = dst_max;
        src_w = lw;
    }
}
