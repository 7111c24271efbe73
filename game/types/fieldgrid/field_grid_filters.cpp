// Field grid filters: decay and paint in eight 16-bit lanes, the blur in four-float groups, each
// with a scalar reference that performs the same arithmetic cell by cell; the stamp and the refresh.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "game/types/fieldgrid/field_grid.h"

using namespace field_grid;

namespace field_grid {
// Every lane moves 1/32 of the way toward the middle of the range per refresh.
const DecayWeights kDefaultDecay = {{{8, 8, 8, 8, 8, 8, 8, 8}},
                                    {{127, 127, 127, 127, 127, 127, 127, 127}},
                                    {{256, 256, 256, 256, 256, 256, 256, 256}}};
}  // namespace field_grid

namespace {

// Blur: a five-tap binomial filter (1 4 6 4 1) across rows, then down columns; integer taps and a
// power-of-two output scale keep every float sum exact, so lanes and reference agree bit for bit.
constexpr float kBlurInputScale = 1.0f;
// The taps add up to 16, so this scale brings each pass back to the byte range: a flat area of 100
// sums to 1600 and stays 100, and the largest possible sum is 255 * 16 = 4080.
constexpr float kBlurOutputScale = 1.0f / 16.0f;
constexpr float kBlurTaps[5] = {1.0f, 4.0f, 6.0f, 4.0f, 1.0f};

// Paint: lane offsets of a block's cells from its first cell, falloff bounds, weight scale, target.
constexpr float kPaintOffsetX[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// A paint block lies within one row, so its sixteen cells share one z offset.
constexpr float kPaintOffsetZ[16] = {};
constexpr float kPaintUpper = 1.0f;
constexpr float kPaintLower = 0.0f;
// A weight of 1 becomes 256, the same value as kBlendOne. A full weight therefore gives 255 * 256
// >> 8 = 255, and a zero weight gives c * 256 >> 8 = c. Both products stay below 65536 and fit a
// 16-bit lane.
constexpr float kPaintWeightScale = 256.0f;
constexpr uint16_t kPaintTarget = 255;
constexpr uint16_t kBlendOne = 256;

inline __m128i load_lanes(const Lanes16& l) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.v)); }

// Bytes to floats of a 16-byte block: four groups of four.
inline void bytes_to_floats(__m128i bytes, __m128 out[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
    out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
    out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
    out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}

// Truncated floats to the low 8 bits of each, packed into 16 bytes.
inline __m128i floats_to_bytes(const __m128 v[4]) {
    // Masking first keeps the two packs from saturating, so 256 wraps to 0 here just as it does in
    // truncated_byte.
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i a = _mm_and_si128(_mm_cvttps_epi32(v[0]), mask), b = _mm_and_si128(_mm_cvttps_epi32(v[1]), mask);
    const __m128i c = _mm_and_si128(_mm_cvttps_epi32(v[2]), mask), d = _mm_and_si128(_mm_cvttps_epi32(v[3]), mask);
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// blend per 16-bit lane, the low 8 bits kept (still in 16-bit lanes).
inline __m128i blend_lanes(__m128i t, __m128i g, __m128i c, __m128i k) {
    // Each product is cut down on its own before the sum. The logical shift treats the low 16 bits
    // as unsigned, so products above 32767 come out right. The sum is returned unmasked;
    // paint_disc clamps and masks it before packing.
    const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(t, g), 8);
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(k, t), c), 8);
    return _mm_add_epi16(a, b);
}

// Going through int32_t first keeps the conversion defined for values above 255, which a direct
// cast to uint8_t would not do.
inline uint8_t truncated_byte(float v) { return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF); }

// A float turned into an index in 0 .. n - 1, checked before truncation (NaN gives 0).
int32_t clamp_index(float f, int32_t n) {
    if (!(f >= 0.0f)) return 0;
    // Converting a float beyond the int32_t range is undefined, hence the test before the cast;
    // with n = 128, both 127.5 and 1e12 give 127.
    if (f >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int32_t>(f);
}

// One row as floats with two replicated cells before and after it.
void padded_row(const uint8_t* row, int32_t w, float* out) {
    // The buffer holds w + 4 floats and w must be at least 1. Cell x lands at out[x + 2], so its
    // five taps start at out[x]. A row beginning 10, 20, 30 gives 10 + 40 + 60 + 80 + 30 = 220 for
    // its first cell, which scales to 13.75 and truncates to 13.
    out[0] = out[1] = static_cast<float>(row[0]) * kBlurInputScale;
    for (int32_t x = 0; x < w; ++x) out[x + 2] = static_cast<float>(row[x]) * kBlurInputScale;
    out[w + 2] = out[w + 3] = static_cast<float>(row[w - 1]) * kBlurInputScale;
}

// A group writes rows r .. r + 3 and reads rows r - 2 .. r + 5; the second test keeps row r + 5
// inside the grid. With h = 16 the groups start at 4 and 8, so rows 4 .. 11 are filtered.
bool vertical_group_fits(int32_t r, int32_t h) { return r < h - 4 && r + 5 <= h - 1; }

}  // namespace

// Works in place over the cells as one flat array. With the default weights 255 becomes 3 + 247 =
// 250, and 0 becomes 3. The aligned loads and stores rely on cells() lying on a 16-byte boundary.
void FieldGrid::decay(const DecayWeights& wts) {
    const __m128i t = load_lanes(wts.weight), g = load_lanes(wts.target), k = load_lanes(wts.one);
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    // Neither term depends on the cell, so both are worked out before the loop; the defaults give
    // 8 * 127 >> 8 = 3 and 256 - 8 = 248.
    const __m128i tg = _mm_srli_epi16(_mm_mullo_epi16(t, g), 8), kt = _mm_sub_epi16(k, t);
    uint8_t* p = cells();
    const int32_t n = width * height;
    // Blocks may run across row ends. A rest of fewer than 16 cells at the end of the grid keeps
    // its values, and decay_scalar stops at the same cell.
    for (int32_t i = 0; i + 16 <= n; i += 16) {
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i lo = _mm_add_epi16(tg, _mm_srli_epi16(_mm_mullo_epi16(kt, _mm_unpacklo_epi8(c, zero)), 8));
        __m128i hi = _mm_add_epi16(tg, _mm_srli_epi16(_mm_mullo_epi16(kt, _mm_unpackhi_epi8(c, zero)), 8));
        // Without the mask a sum above 255 would saturate in the pack instead of wrapping.
        lo = _mm_and_si128(lo, low);
        hi = _mm_and_si128(hi, low);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
    }
}

void FieldGrid::decay_scalar(const DecayWeights& wts) {
    uint8_t* p = cells();
    const int32_t n = width * height;
    for (int32_t i = 0; i + 16 <= n; i += 16)
        for (int32_t j = 0; j < 16; ++j)
            p[i + j] = blend(wts.weight.v[j % 8], wts.target.v[j % 8], p[i + j], wts.one.v[j % 8]);
}

// The first pass filters rows from this grid into scratch, the second filters columns from scratch
// back into this grid. scratch must have the same width and height; its old contents do not
// matter, because the first pass has written every block the second one reads. Rows outside the
// vertical groups keep the values they had before the call.
void FieldGrid::blur(FieldGrid& scratch) {
    const int32_t w = width, h = height;
    std::unique_ptr<float[]> row(new float[static_cast<size_t>(w) + 4]);
    const __m128 w0 = _mm_set1_ps(kBlurTaps[0]), w1 = _mm_set1_ps(kBlurTaps[1]), w2 = _mm_set1_ps(kBlurTaps[2]);
    const __m128 w3 = _mm_set1_ps(kBlurTaps[3]), w4 = _mm_set1_ps(kBlurTaps[4]);
    const __m128 out_scale = _mm_set1_ps(kBlurOutputScale), in_scale = _mm_set1_ps(kBlurInputScale);
    for (int32_t z = 0; z < h; ++z) {
        padded_row(cells() + z * w, w, row.get());
        uint8_t* dst = scratch.cells() + z * w;
        for (int32_t x = 0; x + 16 <= w; x += 16) {
            __m128 out[4];
            for (int g = 0; g < 4; ++g) {
                const float* s = row.get() + x + 4 * g;  // s[2] is the group's first cell
                // In the last group of a row the load at s + 4 reaches row[w + 3], the last padded
                // cell, so the padding cannot be narrower.
                __m128 sum = _mm_mul_ps(_mm_loadu_ps(s), w0);
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(s + 1), w1));
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(s + 2), w2));
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(s + 3), w3));
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(s + 4), w4));
                out[g] = _mm_mul_ps(sum, out_scale);
            }
            // The fraction is dropped here and again after the column pass, so each pass rounds
            // down on its own.
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + x), floats_to_bytes(out));
        }
    }
    for (int32_t r = 4; vertical_group_fits(r, h); r += 4) {
        for (int32_t x = 0; x + 16 <= w; x += 16) {
            __m128 in[8][4];
            // Index i stands for row r - 2 + i, so output row r + k is centred on in[k + 2]. With
            // r = 4, rows 2 .. 9 produce rows 4 .. 7.
            for (int i = 0; i < 8; ++i) {
                bytes_to_floats(_mm_load_si128(reinterpret_cast<const __m128i*>(scratch.cells() + (r - 2 + i) * w + x)),
                                in[i]);
                for (int g = 0; g < 4; ++g) in[i][g] = _mm_mul_ps(in[i][g], in_scale);
            }
            for (int k = 0; k < 4; ++k) {
                __m128 out[4];
                for (int g = 0; g < 4; ++g) {
                    __m128 sum = _mm_mul_ps(in[k][g], w0);
                    sum = _mm_add_ps(sum, _mm_mul_ps(in[k + 1][g], w1));
                    sum = _mm_add_ps(sum, _mm_mul_ps(in[k + 2][g], w2));
                    sum = _mm_add_ps(sum, _mm_mul_ps(in[k + 3][g], w3));
                    sum = _mm_add_ps(sum, _mm_mul_ps(in[k + 4][g], w4));
                    out[g] = _mm_mul_ps(sum, out_scale);
                }
                // The result goes to the grid and not to scratch, because the next group still
                // reads rows r + 2 and r + 3 as the first pass left them.
                _mm_store_si128(reinterpret_cast<__m128i*>(cells() + (r + k) * w + x), floats_to_bytes(out));
            }
        }
    }
}

void FieldGrid::blur_scalar(FieldGrid& scratch) {
    const int32_t w = width, h = height;
    std::unique_ptr<float[]> row(new float[static_cast<size_t>(w) + 4]);
    // Rounds the width down to whole blocks, so the same columns are filtered as in blur.
    const int32_t blocks_end = w / 16 * 16;
    for (int32_t z = 0; z < h; ++z) {
        padded_row(cells() + z * w, w, row.get());
        for (int32_t x = 0; x < blocks_end; ++x) {
            const float* s = row.get() + x;
            float sum = s[0] * kBlurTaps[0];
            for (int d = 1; d < 5; ++d) sum = sum + s[d] * kBlurTaps[d];
            scratch.cells()[z * w + x] = truncated_byte(sum * kBlurOutputScale);
        }
    }
    for (int32_t r = 4; vertical_group_fits(r, h); r += 4)
        for (int32_t y = r; y < r + 4; ++y)
            for (int32_t x = 0; x < blocks_end; ++x) {
                auto in = [&](int32_t row_index) {
                    return static_cast<float>(scratch.cells()[row_index * w + x]) * kBlurInputScale;
                };
                // Tap d reads row y - 2 + d, which puts the middle tap on y itself.
                float sum = in(y - 2) * kBlurTaps[0];
                for (int d = 1; d < 5; ++d) sum = sum + in(y - 2 + d) * kBlurTaps[d];
                cells()[y * w + x] = truncated_byte(sum * kBlurOutputScale);
            }
}

// The rectangle counts cells from the middle of the grid, and for_each_paint_block treats x1 and
// z1 as exclusive. A disc wholly off one side collapses to an empty range: with hw = 64, x = 200
// and r = 10, the edges 190 and 210 both clamp to 64.
DiscCellRect FieldGrid::disc_cell_rect(float cx, float cz, float radius) const {
    auto trunc_checked = [](float v) {
        // The negated test sends NaN to the lower limit as well, so the cast below receives a
        // value that fits int32_t.
        if (!(v > -1.0e9f)) return -1000000000;
        if (v > 1.0e9f) return 1000000000;
        return static_cast<int32_t>(v);
    };
    const int32_t x = trunc_checked(cx + kFieldValueHalf), z = trunc_checked(cz + kFieldValueHalf);
    const int32_t r = trunc_checked(radius + kFieldValueHalf);
    const int32_t hw = width / 2, hh = height / 2;
    auto clamp64 = [](int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); };
    return {clamp64(int64_t{x} - r, -hw, hw), clamp64(int64_t{z} - r, -hh, hh), clamp64(int64_t{x} + r, -hw, hw),
            clamp64(int64_t{z} + r, -hh, hh), 0, -1.0f};
}

namespace {
// Walks the blocks `paint_disc` visits, calling fn(row, first column of the block).
template <typename Fn>
void for_each_paint_block(const FieldGrid& g, const DiscCellRect& rc, Fn fn) {
    if (rc.x0 == rc.x1 || rc.z0 == rc.z1) return;
    const int32_t hw = g.width / 2, hh = g.height / 2;
    // Shifts to column numbers and rounds the first one down to a block start. With hw = 64, x0 =
    // -10 and x1 = 10 the columns are 54 .. 73, and the blocks start at 48 and 64.
    const int32_t first = ((rc.x0 + hw) / 16) * 16, last_col = rc.x1 + hw - 1;
    // Catches x0 > x1, which a negative radius can produce; a reversed z range simply leaves the
    // row loop empty.
    if (last_col < rc.x0 + hw) return;
    for (int32_t row = rc.z0 + hh; row < rc.z1 + hh; ++row)
        for (int32_t bx = first; bx <= last_col && bx + 16 <= g.width; bx += 16) fn(row, bx);
}
}  // namespace

// The weight is strength * t * t * t, with t shrinking as the distance from the centre grows, and
// the blend pulls each cell toward 255. For strength 1 and t = 0.5 the weight is 0.125, or 32 of
// 256, so a cell of 100 becomes 31 + 87 = 118. Blocks also cover cells outside the disc; their
// zero weight leaves them unchanged.
void FieldGrid::paint_disc(float cx, float cz, float strength, float radius) {
    const DiscCellRect rc = disc_cell_rect(cx, cz, radius);
    const float inv = kFieldValueMax / radius;
    const __m128 vcx = _mm_set1_ps(cx), vcz = _mm_set1_ps(cz), vr = _mm_set1_ps(radius), vinv = _mm_set1_ps(inv);
    const __m128 vs = _mm_set1_ps(strength), up = _mm_set1_ps(kPaintUpper), lowb = _mm_set1_ps(kPaintLower);
    const __m128 scale = _mm_set1_ps(kPaintWeightScale);
    const __m128i target = _mm_set1_epi16(static_cast<int16_t>(kPaintTarget)), one = _mm_set1_epi16(kBlendOne);
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    const int32_t hw = width / 2, hh = height / 2;
    for_each_paint_block(*this, rc, [&](int32_t row, int32_t bx) {
        __m128i wq[4];
        const __m128 px0 = _mm_set1_ps(static_cast<float>(bx - hw)), pz0 = _mm_set1_ps(static_cast<float>(row - hh));
        for (int g = 0; g < 4; ++g) {
            const __m128 dx = _mm_sub_ps(_mm_add_ps(px0, _mm_loadu_ps(kPaintOffsetX + 4 * g)), vcx);
            const __m128 dz = _mm_sub_ps(_mm_add_ps(pz0, _mm_loadu_ps(kPaintOffsetZ + 4 * g)), vcz);
            const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz)));
            const __m128 t = _mm_sub_ps(up, _mm_mul_ps(len, vinv));
            __m128 wt = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(vs, t), t), t);
            // The upper bound keeps the scaled weight at 256 or less, so the subtraction from one
            // in blend_lanes cannot go below zero.
            wt = _mm_min_ps(_mm_max_ps(wt, lowb), up);
            // The clamp alone would not do: with strength -1 and t = -0.5 the product is a
            // positive 0.125, which would paint cells beyond the radius.
            const __m128 inside = _mm_cmplt_ps(len, vr);
            wt = _mm_or_ps(_mm_and_ps(inside, wt), _mm_andnot_ps(inside, lowb));
            wq[g] = _mm_cvttps_epi32(_mm_mul_ps(wt, scale));
        }
        uint8_t* p = cells() + row * width + bx;
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        __m128i lo = blend_lanes(_mm_packs_epi32(wq[0], wq[1]), target, _mm_unpacklo_epi8(c, zero), one);
        __m128i hi = blend_lanes(_mm_packs_epi32(wq[2], wq[3]), target, _mm_unpackhi_epi8(c, zero), one);
        lo = _mm_and_si128(_mm_min_epi16(lo, target), low);
        hi = _mm_and_si128(_mm_min_epi16(hi, target), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
    });
}

void FieldGrid::paint_disc_scalar(float cx, float cz, float strength, float radius) {
    const DiscCellRect rc = disc_cell_rect(cx, cz, radius);
    const float inv = kFieldValueMax / radius;
    const int32_t hw = width / 2, hh = height / 2;
    for_each_paint_block(*this, rc, [&](int32_t row, int32_t bx) {
        for (int i = 0; i < 16; ++i) {
            // The sums keep the order used in the lanes, because float rounding depends on it.
            const float dx = (static_cast<float>(bx - hw) + kPaintOffsetX[i]) - cx;
            const float dz = (static_cast<float>(row - hh) + kPaintOffsetZ[i]) - cz;
            const float len = std::sqrt(dx * dx + dz * dz);
            const float t = kPaintUpper - len * inv;
            float wt = strength * t * t * t;
            wt = std::min(std::max(wt, kPaintLower), kPaintUpper);
            if (!(len < radius)) wt = kPaintLower;
            const auto wq = static_cast<uint16_t>(static_cast<int32_t>(wt * kPaintWeightScale));
            uint8_t& c = cells()[row * width + bx + i];
            // The casts cut each product to 16 bits as _mm_mullo_epi16 does; plain int arithmetic
            // would keep the higher bits.
            const uint16_t b = static_cast<uint16_t>(
                static_cast<uint16_t>(static_cast<uint16_t>(wq * kPaintTarget) >> 8) +
                static_cast<uint16_t>(static_cast<uint16_t>(static_cast<uint16_t>(kBlendOne - wq) * c) >> 8));
            c = static_cast<uint8_t>(std::min<uint16_t>(kPaintTarget, b) & 0xFF);
        }
    });
}

// Position (0, 0) falls on cell (width / 2, height / 2), and a position off the grid lands on the
// nearest border cell. The stamp replaces the cell's value and does not blend with it.
void FieldGrid::stamp_position(const float* position, float strength) {
    const int32_t col = clamp_index(static_cast<float>(width / 2) + position[0] * kFieldCellsPerUnit, width);
    const int32_t row = clamp_index(static_cast<float>(height / 2) + position[1] * kFieldCellsPerUnit, height);
    float v = (strength + kFieldValueMax) * kFieldValueHalf;
    // Written as a negated test so that a NaN strength also ends up as 0.
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > kFieldValueMax) v = kFieldValueMax;
    cells()[col + row * width] = truncated_byte(v * kFieldByteScale);
}

// The order matters: stamps come after the decay and blur, so they stand unsoftened until the next
// refresh.
void field_grid_refresh(FieldGrid& grid, const float* positions, int32_t count, float strength, int64_t now,
                        bool lanes) {
    const size_t size = FieldGrid::record_size(grid.width, grid.height, static_cast<int32_t>(grid.levels));
    // The scratch grid sits on the stack; only an unusually large grid takes it from the heap.
    constexpr size_t kStackLimit = 512 * 1024;
    // Declared outside the branch so that a heap block lives until the function returns, as the
    // alloca memory does.
    std::unique_ptr<uint8_t[]> heap;
    void* raw = nullptr;
    if (size + 16 <= kStackLimit) {
        raw = __builtin_alloca(size + 16);
    } else {
        heap.reset(new uint8_t[size + 16]);
        raw = heap.get();
    }
    // Rounds up to the next multiple of 16, for example 0x1009 to 0x1010. This skips at most 15
    // bytes, which the extra 16 in both allocations cover.
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t{15});
    FieldGrid& scratch = *FieldGrid::init(aligned, grid.width, grid.height, static_cast<int32_t>(grid.levels));
    if (lanes) {
        grid.decay();
        grid.blur(scratch);
    } else {
        grid.decay_scalar();
        grid.blur_scalar(scratch);
    }
    for (int32_t i = 0; i < count; ++i) grid.stamp_position(positions + 2 * i, strength);
    // Runs after the stamps so that the pyramid takes them in.
    grid.build_minmax_pyramid();
    grid.last_update = now;
}
