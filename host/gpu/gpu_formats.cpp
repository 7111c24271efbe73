/*
 * Turns the format list into a table built at compile time and computes row, row count and slice
 * sizes from it. Numbers outside the table or in its gaps yield an all-zero "Unknown" entry, which
 * gives zero bytes.
 */
#include "host/gpu/gpu_formats.h"

namespace host::gpu {

namespace {

// One more than the highest listed value, 115; a larger one would fail to compile in the constexpr
// constructor.
constexpr uint32_t kFormatTableSize = 116;

struct FormatTable {
    FormatInfo rows[kFormatTableSize];
    constexpr FormatTable() : rows{} {
        // Fills the gap from 100 to 114, which the list skips.
        for (auto& r : rows) r = {"Unknown", 0, 0, 0};
#define HOST_GPU_FORMAT_ROW(name, value, bits, family, traits) rows[value] = {#name, bits, family, traits};
        HOST_GPU_FORMATS(HOST_GPU_FORMAT_ROW)
#undef HOST_GPU_FORMAT_ROW
    }
};

constexpr FormatTable kFormats;
constexpr FormatInfo kUnknownFormat = {"Unknown", 0, 0, 0};

}  // namespace

const FormatInfo& format_info(uint32_t format) {
    return format < kFormatTableSize ? kFormats.rows[format] : kUnknownFormat;
}

uint64_t format_row_bytes(uint32_t format, uint32_t width) {
    const FormatInfo& f = format_info(format);
    if (f.traits & (kTraitBlock8 | kTraitBlock16)) {
        // Partial blocks count whole: BC1 at width 10 takes 3 blocks, 24 bytes.
        uint64_t blocks = (static_cast<uint64_t>(width) + 3) / 4;
        if (blocks == 0) blocks = 1;
        return blocks * ((f.traits & kTraitBlock8) ? 8 : 16);
    }
    // An odd width rounds up to a full pair: 5 pixels take 12 bytes.
    if (f.traits & kTraitPacked422) return ((static_cast<uint64_t>(width) + 1) >> 1) * 4;
    return (static_cast<uint64_t>(width) * f.bits + 7) / 8;
}

uint32_t format_row_count(uint32_t format, uint32_t height) {
    const FormatInfo& f = format_info(format);
    if (f.traits & (kTraitBlock8 | kTraitBlock16)) {
        uint32_t rows = (height + 3) / 4;
        return rows == 0 ? 1 : rows;
    }
    return height;
}

uint64_t format_slice_bytes(uint32_t format, uint32_t width, uint32_t height) {
    return format_row_bytes(format, width) * format_row_count(format, height);
}

}  // namespace host::gpu
