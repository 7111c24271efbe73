/*
 * Maps the engine's pixel format codes to device formats, bit counts, groups and names, and device
 * formats back to codes. One macro list expands at compile time into a table indexed by code, and
 * the queries that take a code share a single lookup that puts a default row in place of codes
 * past the end. The way back is a second list, expanded into switch cases and kept by hand, so a
 * format added to the first list is not recognised on read-back until it is entered there too. The
 * tables are constant, so calls need no set-up, order or lock.
 */
#include "render/pixel_format.h"

namespace {

namespace gpu = host::gpu;

// Short names for the group column of the list. Every depth row has three different formats: a
// typeless resource, a depth view and a view a shader can read, as code 24 has R24G8Typeless,
// D24UnormS8Uint and R24UnormX8Typeless.
constexpr uint32_t D = kPixelGroupDepth;
// Bit counts are per pixel for these rows too: a Bc1 block is 64 bits over 16 pixels, so 4; a Bc7
// block is 128 bits, so 8.
constexpr uint32_t C = kPixelGroupCompressed;
// Membership cannot be worked out from size or layout: code 20, R32G32B32A32Sint, is in the group
// and code 48, its Uint twin, is not.
constexpr uint32_t B = kPixelGroupB;

// X(code, bits, resource, depth view, shader/target view, groups). Codes without a device format
// keep their bit counts so data in them can still be described and sized.
#define RENDER_PIXEL_FORMATS(X)                                                        \
    X(0, 32, R8G8B8A8Typeless, R8G8B8A8Typeless, R8G8B8A8Unorm, 0)                    \
    X(1, 32, R8G8B8A8Typeless, R8G8B8A8Typeless, R8G8B8A8Snorm, 0)                    \
    X(2, 32, R8G8B8A8Typeless, R8G8B8A8Typeless, R8G8B8A8UnormSrgb, 0)                \
    X(3, 32, B8G8R8A8Typeless, B8G8R8A8Typeless, B8G8R8A8Unorm, 0)                    \
    X(4, 32, Unknown, Unknown, Unknown, 0)                                            \
    X(5, 32, Unknown, Unknown, Unknown, 0)                                            \
    X(6, 32, Unknown, Unknown, Unknown, 0)                                            \
    X(7, 32, B8G8R8A8Typeless, B8G8R8A8Typeless, B8G8R8A8UnormSrgb, 0)                \
    X(8, 16, R16Float, R16Float, R16Float, 0)                                         \
    X(9, 16, R8G8Sint, R8G8Sint, R8G8Sint, 0)                                         \
    X(10, 16, R8G8Snorm, R8G8Snorm, R8G8Snorm, 0)                                     \
    X(11, 16, R8G8Unorm, R8G8Unorm, R8G8Unorm, 0)                                     \
    X(12, 32, R16G16Unorm, R16G16Unorm, R16G16Unorm, 0)                               \
    X(13, 32, R16G16Sint, R16G16Sint, R16G16Sint, 0)                                  \
    X(14, 32, R16G16Float, R16G16Float, R16G16Float, 0)                               \
    X(15, 64, R32G32Float, R32G32Float, R32G32Float, 0)                               \
    X(16, 64, R32G32Sint, R32G32Sint, R32G32Sint, 0)                                  \
    X(17, 64, R16G16B16A16Unorm, R16G16B16A16Unorm, R16G16B16A16Unorm, B)             \
    X(18, 64, R16G16B16A16Float, R16G16B16A16Float, R16G16B16A16Float, B)             \
    X(19, 128, R32G32B32A32Float, R32G32B32A32Float, R32G32B32A32Float, B)            \
    X(20, 128, R32G32B32A32Sint, R32G32B32A32Sint, R32G32B32A32Sint, B)               \
    X(21, 32, Unknown, Unknown, Unknown, 0)                                           \
    X(22, 32, R11G11B10Float, R11G11B10Float, R11G11B10Float, B)                      \
    X(23, 32, R24G8Typeless, D24UnormS8Uint, R24UnormX8Typeless, D)                   \
    X(24, 32, R24G8Typeless, D24UnormS8Uint, R24UnormX8Typeless, D)                   \
    X(25, 32, R32G8X24Typeless, D32FloatS8X24Uint, R32FloatX8X24Typeless, D)          \
    X(26, 32, R32Typeless, D32Float, R32Float, D)                                     \
    X(27, 16, R16Typeless, D16Unorm, R16Unorm, D)                                     \
    X(28, 32, R32Typeless, D32Float, R32Float, D)                                     \
    X(29, 64, R32G8X24Typeless, D32FloatS8X24Uint, R32FloatX8X24Typeless, D)          \
    X(30, 32, R10G10B10A2Unorm, R10G10B10A2Unorm, R10G10B10A2Unorm, B)                \
    X(31, 32, Unknown, Unknown, Unknown, B)                                           \
    X(32, 32, Unknown, Unknown, Unknown, B)                                           \
    X(33, 32, Unknown, Unknown, Unknown, B)                                           \
    X(34, 32, R10G10B10A2Unorm, R10G10B10A2Unorm, R10G10B10A2Unorm, B)                \
    X(35, 8, A8Unorm, A8Unorm, A8Unorm, 0)                                            \
    X(36, 8, R8Unorm, R8Unorm, R8Unorm, 0)                                            \
    X(37, 16, R16Unorm, R16Unorm, R16Unorm, 0)                                        \
    X(38, 4, Bc1Unorm, Bc1Unorm, Bc1Unorm, C)                                         \
    X(39, 4, Bc1UnormSrgb, Bc1UnormSrgb, Bc1UnormSrgb, C)                             \
    X(40, 8, Bc2Unorm, Bc2Unorm, Bc2Unorm, C)                                         \
    X(41, 8, Bc2UnormSrgb, Bc2UnormSrgb, Bc2UnormSrgb, C)                             \
    X(42, 8, Bc3Unorm, Bc3Unorm, Bc3Unorm, C)                                         \
    X(43, 8, Bc3UnormSrgb, Bc3UnormSrgb, Bc3UnormSrgb, C)                             \
    X(44, 32, R32Float, R32Float, R32Float, 0)                                        \
    X(45, 32, R32Uint, R32Uint, R32Uint, 0)                                           \
    X(46, 64, R32G32Uint, R32G32Uint, R32G32Uint, 0)                                  \
    X(47, 16, Unknown, Unknown, Unknown, 0)                                           \
    X(48, 128, R32G32B32A32Uint, R32G32B32A32Uint, R32G32B32A32Uint, 0)               \
    X(49, 4, Bc4Unorm, Bc4Unorm, Bc4Unorm, C)                                         \
    X(50, 4, Bc4Snorm, Bc4Snorm, Bc4Snorm, C)                                         \
    X(51, 8, Bc5Unorm, Bc5Unorm, Bc5Unorm, C)                                         \
    X(52, 8, Bc5Snorm, Bc5Snorm, Bc5Snorm, C)                                         \
    X(53, 8, Bc6hUf16, Bc6hUf16, Bc6hUf16, C)                                         \
    X(54, 8, Bc6hSf16, Bc6hSf16, Bc6hSf16, C)                                         \
    X(55, 8, Bc7Unorm, Bc7Unorm, Bc7Unorm, C)                                         \
    X(56, 8, Bc7UnormSrgb, Bc7UnormSrgb, Bc7UnormSrgb, C)                             \
    X(57, 8, Unknown, Unknown, Unknown, C) X(58, 8, Unknown, Unknown, Unknown, C)     \
    X(59, 7, Unknown, Unknown, Unknown, C) X(60, 7, Unknown, Unknown, Unknown, C)     \
    X(61, 6, Unknown, Unknown, Unknown, C) X(62, 6, Unknown, Unknown, Unknown, C)     \
    X(63, 5, Unknown, Unknown, Unknown, C) X(64, 5, Unknown, Unknown, Unknown, C)     \
    X(65, 4, Unknown, Unknown, Unknown, C) X(66, 4, Unknown, Unknown, Unknown, C)     \
    X(67, 4, Unknown, Unknown, Unknown, C) X(68, 4, Unknown, Unknown, Unknown, C)     \
    X(69, 3, Unknown, Unknown, Unknown, C) X(70, 3, Unknown, Unknown, Unknown, C)     \
    X(71, 3, Unknown, Unknown, Unknown, C) X(72, 3, Unknown, Unknown, Unknown, C)     \
    X(73, 3, Unknown, Unknown, Unknown, C) X(74, 3, Unknown, Unknown, Unknown, C)     \
    X(75, 2, Unknown, Unknown, Unknown, C) X(76, 2, Unknown, Unknown, Unknown, C)     \
    X(77, 2, Unknown, Unknown, Unknown, C) X(78, 2, Unknown, Unknown, Unknown, C)     \
    X(79, 2, Unknown, Unknown, Unknown, C) X(80, 2, Unknown, Unknown, Unknown, C)     \
    X(81, 2, Unknown, Unknown, Unknown, C) X(82, 2, Unknown, Unknown, Unknown, C)     \
    X(83, 1, Unknown, Unknown, Unknown, C) X(84, 1, Unknown, Unknown, Unknown, C)     \
    X(85, 16, R16Uint, R16Uint, R16Uint, 0)                                           \
    X(86, 32, R16G16Uint, R16G16Uint, R16G16Uint, 0)                                  \
    X(87, 32, R8G8B8A8Uint, R8G8B8A8Uint, R8G8B8A8Uint, 0)                            \
    X(88, 8, R8Uint, R8Uint, R8Uint, 0)                                               \
    X(89, 4, Unknown, Unknown, Unknown, C) X(90, 4, Unknown, Unknown, Unknown, C)     \
    X(91, 4, Unknown, Unknown, Unknown, C) X(92, 4, Unknown, Unknown, Unknown, C)     \
    X(93, 8, Unknown, Unknown, Unknown, C) X(94, 8, Unknown, Unknown, Unknown, C)     \
    X(95, 96, R32G32B32Float, R32G32B32Float, R32G32B32Float, B)

// Rows are placed by code, so a code is the index of its own row and the order of the list does
// not matter.
struct Table {
    PixelFormatInfo rows[kPixelFormatCount];
    constexpr Table() : rows{} {
// Pastes kFormat before each format column and turns a column's own text into the name. The view
// column names the row: code 26 is R32Float, though its resource is R32Typeless, and code 4,
// Unknown throughout, is Unmapped.
#define RENDER_PIXEL_ROW(code, bits, res, depth, view, groups)                                             \
    rows[code] = {bits, gpu::kFormat##res, gpu::kFormat##depth, gpu::kFormat##view, groups,                \
                  gpu::kFormat##view != gpu::kFormatUnknown ? #view : (gpu::kFormat##depth != 0 ? #depth : "Unmapped")};
        // Evaluated while compiling for kTable, so a code outside rows fails the build.
        RENDER_PIXEL_FORMATS(RENDER_PIXEL_ROW)
#undef RENDER_PIXEL_ROW
    }
};

constexpr Table kTable;
// Stands in for codes past the table. Its name, Unknown, sets such a code apart from one that is
// in the table without a device format, which is Unmapped.
constexpr PixelFormatInfo kDefaultRow = {32, gpu::kFormatUnknown, gpu::kFormatUnknown, gpu::kFormatUnknown, 0, "Unknown"};

// The one place where codes are range-checked; kPixelFormatCount itself is the first code to get
// the default row.
const PixelFormatInfo& row(PixelFormat f) { return f < kPixelFormatCount ? kTable.rows[f] : kDefaultRow; }

// Device format -> engine code, for textures whose format is read back from the device. The
// typeless resource format of the 24-bit depth formats maps to the 24-bit depth code.
#define RENDER_DXGI_TO_PIXEL(X)                                                                          \
    X(R32G32B32A32Float, 19) X(R32G32B32A32Uint, 48) X(R32G32B32A32Sint, 20) X(R16G16B16A16Float, 18)    \
    X(R16G16B16A16Unorm, 17) X(R32G32Uint, 46) X(D32FloatS8X24Uint, 29) X(R10G10B10A2Unorm, 34)          \
    X(R11G11B10Float, 22) X(R8G8B8A8Unorm, 0) X(R8G8B8A8UnormSrgb, 2) X(R8G8B8A8Uint, 87)                \
    X(R8G8B8A8Snorm, 1) X(R16G16Float, 14) X(R16G16Unorm, 12) X(R16G16Uint, 86) X(D32Float, 28)          \
    X(R32Float, 44) X(R32Uint, 45) X(R24G8Typeless, 24) X(D24UnormS8Uint, 24) X(R8G8Unorm, 11)           \
    X(R8G8Snorm, 10) X(R8G8Sint, 9) X(D16Unorm, 27) X(R16Float, 8) X(R16Unorm, 37) X(R16Uint, 85)        \
    X(R8Unorm, 36) X(R8Uint, 88) X(A8Unorm, 35) X(Bc1Unorm, 38) X(Bc1UnormSrgb, 39) X(Bc2Unorm, 40)      \
    X(Bc2UnormSrgb, 41) X(Bc3Unorm, 42) X(Bc3UnormSrgb, 43) X(Bc4Unorm, 49) X(Bc4Snorm, 50)              \
    X(Bc5Unorm, 51) X(Bc5Snorm, 52) X(B8G8R8A8Unorm, 3) X(B8G8R8A8UnormSrgb, 7) X(Bc6hUf16, 53)          \
    X(Bc6hSf16, 54) X(Bc7Unorm, 55) X(Bc7UnormSrgb, 56)

}  // namespace

// Gives the rows themselves, kPixelFormatCount of them; a caller that indexes them gets no default
// row and must check the code first.
const PixelFormatInfo* pixel_format_table() { return kTable.rows; }

// view wins when both flags are set. For code 24, view gives R24UnormX8Typeless, depth_view alone
// D24UnormS8Uint, and neither R24G8Typeless. Outside the depth group the depth column repeats the
// resource format, so depth_view changes nothing there.
uint32_t render_format_to_dxgi(PixelFormat format, bool view, bool depth_view) {
    const PixelFormatInfo& r = row(format);
    if (view) return r.view_format;
    return depth_view ? r.depth_view_format : r.resource_format;
}

// Not a full inverse: codes that share a device format come back as one. Codes 30 and 34 both hold
// R10G10B10A2Unorm, which reads back as 34; the depth view of code 26, D32Float, reads back as 28.
PixelFormat dxgi_to_render_format(uint32_t dxgi_format) {
    switch (dxgi_format) {
// A device format can be listed only once, as a second case of the same value would not compile.
#define RENDER_DXGI_CASE(dxgi, code) case gpu::kFormat##dxgi: return code;
        RENDER_DXGI_TO_PIXEL(RENDER_DXGI_CASE)
#undef RENDER_DXGI_CASE
        default: return 0;
    }
}

// One pixel can take less than a byte, so multiply by the pixel count before dividing by 8: a 4 by
// 4 area of code 38 is 16 * 4 / 8 = 8 bytes.
uint32_t pixel_format_bits(PixelFormat format) { return row(format).bits; }
// The three group tests mask the row's groups, so a code past the table is in none of them.
bool pixel_format_is_depth(PixelFormat format) { return (row(format).groups & kPixelGroupDepth) != 0; }
bool pixel_format_is_compressed(PixelFormat format) { return (row(format).groups & kPixelGroupCompressed) != 0; }
bool pixel_format_in_group_b(PixelFormat format) { return (row(format).groups & kPixelGroupB) != 0; }
// Points at a string literal, which nobody frees. Names are not unique: codes 26, 28 and 44 are
// all R32Float.
const char* pixel_format_name(PixelFormat format) { return row(format).name; }
