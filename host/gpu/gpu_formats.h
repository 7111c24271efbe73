/*
 * Keeps the facts about element formats in one macro list that is expanded twice: here into the
 * Format enumeration, and in the source file into the lookup table behind format_info. A new
 * format therefore needs one new row, and its number, name and sizes cannot drift apart. The size
 * functions pick their arithmetic from the trait bits, and format_known tells listed formats from
 * gaps. Formats travel as plain uint32_t values, so an unlisted number can reach these functions
 * and is answered with zeros.
 */
#pragma once
// Element formats of textures, buffers and views, with the platform's numbers. One list gives the
// enumeration, the names and the layout facts the device needs (bits per element, the typeless
// family a view format must share with its resource, depth and block-compression traits).
#include <cstdint>

namespace host::gpu {

// Trait bits combine in one word. D32Float carries 0x22, as a format that can be viewed as depth
// and belongs to a depth family, while R32Float of the same family carries none.
enum FormatTrait : uint32_t {
    // Set on the group's parent entry only. R24UnormX8Typeless and R32FloatX8X24Typeless lack it
    // despite their names, so test this bit and not the name.
    kTraitTypeless = 0x1,
    // Set on the four D formats, the ones that fix how depth bits are read; their typeless parents
    // have only kTraitDepthFamily.
    kTraitDepthView = 0x2,     // usable as a depth-stencil view format
    // Tested before the bits field in format_row_bytes. A block covers 16 pixels, so 8 bytes make
    // the 4 bits per pixel listed for BC1 and BC4.
    kTraitBlock8 = 0x4,        // 4x4 blocks of 8 bytes
    // 16 bytes over 16 pixels give the 8 bits per pixel listed for BC2, BC3, BC5, BC6H and BC7. If
    // both block bits were set, the 8-byte size would win.
    kTraitBlock16 = 0x8,       // 4x4 blocks of 16 bytes
    // Two neighbouring pixels share 4 bytes, hence the listed 16 bits per pixel; a row of odd
    // width still needs the whole last pair.
    kTraitPacked422 = 0x10,    // pairs of pixels in 4 bytes
    // Carried by a typeless parent and its D format, not by the colour formats of the same family:
    // R32Typeless and D32Float have it, R32Uint does not.
    kTraitDepthFamily = 0x20,  // family a depth texture may be created in
};

// X(name, value, bits per element, family (the typeless value of the group), traits)
#define HOST_GPU_FORMATS(X)                                          \
    X(Unknown, 0, 0, 0, 0)                                           \
    X(R32G32B32A32Typeless, 1, 128, 1, kTraitTypeless)               \
    X(R32G32B32A32Float, 2, 128, 1, 0)                               \
    X(R32G32B32A32Uint, 3, 128, 1, 0)                                \
    X(R32G32B32A32Sint, 4, 128, 1, 0)                                \
    X(R32G32B32Typeless, 5, 96, 5, kTraitTypeless)                   \
    X(R32G32B32Float, 6, 96, 5, 0)                                   \
    X(R32G32B32Uint, 7, 96, 5, 0)                                    \
    X(R32G32B32Sint, 8, 96, 5, 0)                                    \
    X(R16G16B16A16Typeless, 9, 64, 9, kTraitTypeless)                \
    X(R16G16B16A16Float, 10, 64, 9, 0)                               \
    X(R16G16B16A16Unorm, 11, 64, 9, 0)                               \
    X(R16G16B16A16Uint, 12, 64, 9, 0)                                \
    X(R16G16B16A16Snorm, 13, 64, 9, 0)                               \
    X(R16G16B16A16Sint, 14, 64, 9, 0)                                \
    X(R32G32Typeless, 15, 64, 15, kTraitTypeless)                    \
    X(R32G32Float, 16, 64, 15, 0)                                    \
    X(R32G32Uint, 17, 64, 15, 0)                                     \
    X(R32G32Sint, 18, 64, 15, 0)                                     \
    X(R32G8X24Typeless, 19, 64, 19, kTraitTypeless | kTraitDepthFamily) \
    X(D32FloatS8X24Uint, 20, 64, 19, kTraitDepthView | kTraitDepthFamily) \
    X(R32FloatX8X24Typeless, 21, 64, 19, 0)                          \
    X(X32TypelessG8X24Uint, 22, 64, 19, 0)                           \
    X(R10G10B10A2Typeless, 23, 32, 23, kTraitTypeless)               \
    X(R10G10B10A2Unorm, 24, 32, 23, 0)                               \
    X(R10G10B10A2Uint, 25, 32, 23, 0)                                \
    X(R11G11B10Float, 26, 32, 26, 0)                                 \
    X(R8G8B8A8Typeless, 27, 32, 27, kTraitTypeless)                  \
    X(R8G8B8A8Unorm, 28, 32, 27, 0)                                  \
    X(R8G8B8A8UnormSrgb, 29, 32, 27, 0)                              \
    X(R8G8B8A8Uint, 30, 32, 27, 0)                                   \
    X(R8G8B8A8Snorm, 31, 32, 27, 0)                                  \
    X(R8G8B8A8Sint, 32, 32, 27, 0)                                   \
    X(R16G16Typeless, 33, 32, 33, kTraitTypeless)                    \
    X(R16G16Float, 34, 32, 33, 0)                                    \
    X(R16G16Unorm, 35, 32, 33, 0)                                    \
    X(R16G16Uint, 36, 32, 33, 0)                                     \
    X(R16G16Snorm, 37, 32, 33, 0)                                    \
    X(R16G16Sint, 38, 32, 33, 0)                                     \
    X(R32Typeless, 39, 32, 39, kTraitTypeless | kTraitDepthFamily)   \
    X(D32Float, 40, 32, 39, kTraitDepthView | kTraitDepthFamily)     \
    X(R32Float, 41, 32, 39, 0)                                       \
    X(R32Uint, 42, 32, 39, 0)                                        \
    X(R32Sint, 43, 32, 39, 0)                                        \
    X(R24G8Typeless, 44, 32, 44, kTraitTypeless | kTraitDepthFamily) \
    X(D24UnormS8Uint, 45, 32, 44, kTraitDepthView | kTraitDepthFamily) \
    X(R24UnormX8Typeless, 46, 32, 44, 0)                             \
    X(X24TypelessG8Uint, 47, 32, 44, 0)                              \
    X(R8G8Typeless, 48, 16, 48, kTraitTypeless)                      \
    X(R8G8Unorm, 49, 16, 48, 0)                                      \
    X(R8G8Uint, 50, 16, 48, 0)                                       \
    X(R8G8Snorm, 51, 16, 48, 0)                                      \
    X(R8G8Sint, 52, 16, 48, 0)                                       \
    X(R16Typeless, 53, 16, 53, kTraitTypeless | kTraitDepthFamily)   \
    X(R16Float, 54, 16, 53, 0)                                       \
    X(D16Unorm, 55, 16, 53, kTraitDepthView | kTraitDepthFamily)     \
    X(R16Unorm, 56, 16, 53, 0)                                       \
    X(R16Uint, 57, 16, 53, 0)                                        \
    X(R16Snorm, 58, 16, 53, 0)                                       \
    X(R16Sint, 59, 16, 53, 0)                                        \
    X(R8Typeless, 60, 8, 60, kTraitTypeless)                         \
    X(R8Unorm, 61, 8, 60, 0)                                         \
    X(R8Uint, 62, 8, 60, 0)                                          \
    X(R8Snorm, 63, 8, 60, 0)                                         \
    X(R8Sint, 64, 8, 60, 0)                                          \
    X(A8Unorm, 65, 8, 65, 0)                                         \
    X(R1Unorm, 66, 1, 66, 0)                                         \
    X(R9G9B9E5Sharedexp, 67, 32, 67, 0)                              \
    X(R8G8B8G8Unorm, 68, 16, 68, kTraitPacked422)                    \
    X(G8R8G8B8Unorm, 69, 16, 69, kTraitPacked422)                    \
    X(Bc1Typeless, 70, 4, 70, kTraitTypeless | kTraitBlock8)         \
    X(Bc1Unorm, 71, 4, 70, kTraitBlock8)                             \
    X(Bc1UnormSrgb, 72, 4, 70, kTraitBlock8)                         \
    X(Bc2Typeless, 73, 8, 73, kTraitTypeless | kTraitBlock16)        \
    X(Bc2Unorm, 74, 8, 73, kTraitBlock16)                            \
    X(Bc2UnormSrgb, 75, 8, 73, kTraitBlock16)                        \
    X(Bc3Typeless, 76, 8, 76, kTraitTypeless | kTraitBlock16)        \
    X(Bc3Unorm, 77, 8, 76, kTraitBlock16)                            \
    X(Bc3UnormSrgb, 78, 8, 76, kTraitBlock16)                        \
    X(Bc4Typeless, 79, 4, 79, kTraitTypeless | kTraitBlock8)         \
    X(Bc4Unorm, 80, 4, 79, kTraitBlock8)                             \
    X(Bc4Snorm, 81, 4, 79, kTraitBlock8)                             \
    X(Bc5Typeless, 82, 8, 82, kTraitTypeless | kTraitBlock16)        \
    X(Bc5Unorm, 83, 8, 82, kTraitBlock16)                            \
    X(Bc5Snorm, 84, 8, 82, kTraitBlock16)                            \
    X(B5G6R5Unorm, 85, 16, 85, 0)                                    \
    X(B5G5R5A1Unorm, 86, 16, 86, 0)                                  \
    X(B8G8R8A8Unorm, 87, 32, 90, 0)                                  \
    X(B8G8R8X8Unorm, 88, 32, 92, 0)                                  \
    X(R10G10B10XrBiasA2Unorm, 89, 32, 23, 0)                         \
    X(B8G8R8A8Typeless, 90, 32, 90, kTraitTypeless)                  \
    X(B8G8R8A8UnormSrgb, 91, 32, 90, 0)                              \
    X(B8G8R8X8Typeless, 92, 32, 92, kTraitTypeless)                  \
    X(B8G8R8X8UnormSrgb, 93, 32, 92, 0)                              \
    X(Bc6hTypeless, 94, 8, 94, kTraitTypeless | kTraitBlock16)       \
    X(Bc6hUf16, 95, 8, 94, kTraitBlock16)                            \
    X(Bc6hSf16, 96, 8, 94, kTraitBlock16)                            \
    X(Bc7Typeless, 97, 8, 97, kTraitTypeless | kTraitBlock16)        \
    X(Bc7Unorm, 98, 8, 97, kTraitBlock16)                            \
    X(Bc7UnormSrgb, 99, 8, 97, kTraitBlock16)                        \
    X(B4G4R4A4Unorm, 115, 16, 115, 0)

// The numbers are the platform's and are also indexes into the lookup table, so existing values
// must not be renumbered. They stop at 99 and resume at 115.
enum Format : uint32_t {
// Pastes the prefix onto the row's name, so the row R8Unorm with value 61 becomes kFormatR8Unorm =
// 61; the other columns are ignored here.
#define HOST_GPU_FORMAT_ENUM(name, value, bits, family, traits) kFormat##name = value,
    HOST_GPU_FORMATS(HOST_GPU_FORMAT_ENUM)
#undef HOST_GPU_FORMAT_ENUM
};

struct FormatInfo {
    // Points to a string literal made from the row's name, without the kFormat prefix, so it stays
    // valid for the whole run and must not be freed.
    const char* name;
    uint32_t bits;    // per element (average per pixel for block formats); 0 when unknown
    // Usually the number of the typeless parent, which may be higher than the format's own:
    // B8G8R8A8Unorm is 87 in family 90. A format without a parent, such as R11G11B10Float, uses
    // its own number.
    uint32_t family;  // formats of one family may view each other
    uint32_t traits;
};

// The facts of a format; unknown values give {"Unknown", 0, 0, 0}.
const FormatInfo& format_info(uint32_t format);
// Value 100 falls in the gap and has 0 bits, so it is unknown, as is anything from 116 up.
// Typeless formats do count as known; a caller that needs a concrete format must test
// kTraitTypeless as well, as the swap chain creation does.
inline bool format_known(uint32_t format) { return format != 0 && format_info(format).bits != 0; }

// Bytes of one row (of blocks, for block formats) and of one 2-D slice at the given size.
uint64_t format_row_bytes(uint32_t format, uint32_t width);
// Multiplies the row bytes by the row count, both in blocks for block formats: BC1 at 10x5 is 3
// blocks by 2 rows, 48 bytes. Even a 1x1 mip takes a whole block.
uint64_t format_slice_bytes(uint32_t format, uint32_t width, uint32_t height);
// Rows of a slice: blocks rows for block formats, else the height.
uint32_t format_row_count(uint32_t format, uint32_t height);

}  // namespace host::gpu
