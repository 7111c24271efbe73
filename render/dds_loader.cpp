/*
 * Turns a DDS image held in memory into a GPU texture and, on request, a shader view.
 * dds_parse_file copies the headers but only points at the texels, so the caller's bytes must stay
 * alive while the DdsFile is in use. dds_create_texture settles format, dimension and array size,
 * has dds_fill_init_data describe the levels as upload records, and hands these to
 * dds_create_resources. When creation fails for a texture with several mips, those last two steps
 * run a second time with a size limit that drops the largest levels.
 */
#include "render/dds_loader.h"

#include <algorithm>
#include <cstring>

#include "script/binding/heap.h"

namespace gpu = host::gpu;
using host::HResult;

// The output is cleared before any check. A refused file can leave header fields filled in, but
// texels is then still null.
HResult dds_parse_file(const void* bytes, size_t size, DdsFile* out) {
    *out = DdsFile{};
    // 128 is the 4-byte magic plus the 124-byte header, so both copies below stay inside the
    // buffer.
    if (!bytes || size < 128) return gpu::kErrorInvalidData;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t magic;
    std::memcpy(&magic, p, 4);
    std::memcpy(&out->header, p + 4, sizeof(DdsHeader));
    if (magic != kDdsMagic || out->header.size != sizeof(DdsHeader) || out->header.pixel_format.size != sizeof(DdsPixelFormat))
        return gpu::kErrorInvalidData;
    size_t data = 128;
    // The extended header follows the basic one directly, so texels begin at 128 + 20 = 148
    // instead of 128. The FourCC counts only when its flag is set.
    if ((out->header.pixel_format.flags & kDdsFourCc) && out->header.pixel_format.four_cc == dds_four_cc('D', 'X', '1', '0')) {
        if (size < 148) return gpu::kErrorInvalidData;
        std::memcpy(&out->dx10, p + 128, sizeof(DdsHeaderDx10));
        out->has_dx10 = true;
        data = 148;
    }
    // texel_size may be 0 here. Whether the bytes suffice for the levels the header claims is
    // decided later, in dds_fill_init_data.
    out->texels = p + data;
    out->texel_size = size - data;
    return host::kOk;
}

// Finds the device format for a file without the extended header; 0 means no match, which
// dds_create_texture reports as kErrorNotSupported. Masks must match exactly in all four channels.
// The flags are tested in a fixed order, and the first one set decides: an RGB format with unknown
// masks returns 0 without a look at its FourCC.
uint32_t dds_to_dxgi_format(const DdsPixelFormat& pf) {
    auto masks = [&](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return pf.r_mask == r && pf.g_mask == g && pf.b_mask == b && pf.a_mask == a;
    };
    if (pf.flags & kDdsRgb) {
        if (pf.rgb_bit_count == 16) {
            // Device format names list channels from the lowest bits up: blue 0x001F is bits 0 to
            // 4, green 0x03E0 bits 5 to 9, red 0x7C00 bits 10 to 14 and alpha bit 15, hence
            // B5G5R5A1.
            if (masks(0x7C00, 0x03E0, 0x001F, 0x8000)) return gpu::kFormatB5G5R5A1Unorm;
            if (masks(0xF800, 0x07E0, 0x001F, 0)) return gpu::kFormatB5G6R5Unorm;
        } else if (pf.rgb_bit_count == 32) {
            if (masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return gpu::kFormatR8G8B8A8Unorm;
            if (masks(0xFFFF, 0xFFFF0000, 0, 0)) return gpu::kFormatR16G16Unorm;
            if (masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return gpu::kFormatB8G8R8A8Unorm;
            if (masks(0xFF0000, 0xFF00, 0xFF, 0)) return gpu::kFormatB8G8R8X8Unorm;
            // The red mask names the high bits here, although R10G10B10A2 keeps red in the lowest
            // ten. Common DDS writers swap the red and blue masks for this format, so the swapped
            // form is the one to match.
            if (masks(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return gpu::kFormatR10G10B10A2Unorm;
            if (masks(0xFFFFFFFF, 0, 0, 0)) return gpu::kFormatR32Float;
        }
        return 0;
    }
    if (pf.flags & kDdsLuminance) {
        if (pf.rgb_bit_count == 8 && masks(0xFF, 0, 0, 0)) return gpu::kFormatR8Unorm;
        if (pf.rgb_bit_count == 16 && masks(0xFFFF, 0, 0, 0)) return gpu::kFormatR16Unorm;
        // Luminance lands in the red channel and alpha in green, so a shader has to read alpha
        // from green.
        if (pf.rgb_bit_count == 16 && masks(0xFF, 0, 0, 0xFF00)) return gpu::kFormatR8G8Unorm;
        return 0;
    }
    if (pf.flags & kDdsAlpha) return pf.rgb_bit_count == 8 ? uint32_t{gpu::kFormatA8Unorm} : 0u;
    if (pf.flags & kDdsFourCc) {
        switch (pf.four_cc) {
            case dds_four_cc('D', 'X', 'T', '1'): return gpu::kFormatBc1Unorm;
            // DXT2 and DXT4 differ from DXT3 and DXT5 only in having premultiplied alpha. The
            // device formats cannot express that, so the distinction is lost here.
            case dds_four_cc('D', 'X', 'T', '2'):
            case dds_four_cc('D', 'X', 'T', '3'): return gpu::kFormatBc2Unorm;
            case dds_four_cc('D', 'X', 'T', '4'):
            case dds_four_cc('D', 'X', 'T', '5'): return gpu::kFormatBc3Unorm;
            case dds_four_cc('A', 'T', 'I', '1'):
            case dds_four_cc('B', 'C', '4', 'U'): return gpu::kFormatBc4Unorm;
            case dds_four_cc('B', 'C', '4', 'S'): return gpu::kFormatBc4Snorm;
            case dds_four_cc('A', 'T', 'I', '2'):
            case dds_four_cc('B', 'C', '5', 'U'): return gpu::kFormatBc5Unorm;
            case dds_four_cc('B', 'C', '5', 'S'): return gpu::kFormatBc5Snorm;
            case dds_four_cc('R', 'G', 'B', 'G'): return gpu::kFormatR8G8B8G8Unorm;
            case dds_four_cc('G', 'R', 'G', 'B'): return gpu::kFormatG8R8G8B8Unorm;
            // From here on the field holds a small plain number, not four packed characters. The
            // two kinds cannot collide, because each character code above has a non-zero top byte.
            case 36: return gpu::kFormatR16G16B16A16Unorm;
            case 110: return gpu::kFormatR16G16B16A16Snorm;
            case 111: return gpu::kFormatR16Float;
            case 112: return gpu::kFormatR16G16Float;
            case 113: return gpu::kFormatR16G16B16A16Float;
            case 114: return gpu::kFormatR32Float;
            case 115: return gpu::kFormatR32G32Float;
            case 116: return gpu::kFormatR32G32B32A32Float;
            default: return 0;
        }
    }
    return 0;
}

// dds_create_texture takes a result of 0 as the sign that an extended header names an unusable
// format. The limit is tested first so that format_info is asked only about values below it.
uint32_t dxgi_bits_per_pixel(uint32_t f) {
    // Files name formats below 100 only: the later values are refused, as the platform's own
    // loaders refuse them.
    if (f >= kDdsFormatLimit) return 0;
    const gpu::FormatInfo& info = gpu::format_info(f);
    // A 4:2:2 format packs each pair of pixels into one 32-bit element, which its bit count names.
    if (info.traits & gpu::kTraitPacked422) return 32;
    return info.bits;
}

namespace {

// Row and slice bytes of one level, in 64 bits; a block format with an empty side has no bytes.
void level_size(uint32_t format, uint32_t w, uint32_t h, uint64_t& row, uint64_t& slice) {
    row = gpu::format_row_bytes(format, w);
    const bool blocks = (gpu::format_info(format).traits & (gpu::kTraitBlock8 | gpu::kTraitBlock16)) != 0;
    // row is already 64 bits wide, so the product is too. A 16384 by 16384 level at 16 bytes a
    // pixel has rows of 262144 bytes and a slice of 4294967296, which 32 bits would cut to 0.
    slice = blocks && (w == 0 || h == 0) ? 0 : row * gpu::format_row_count(format, h);
}

}  // namespace

// Walks the texels in file order, the whole mip chain of one array item before the next, and
// writes a record for each level it keeps. Records point into texels, nothing is copied, and init
// needs room for mips * array_size of them. A max_size of 0 keeps every level; otherwise a level
// is kept when no side exceeds it. For a non-zero width, the sizes returned are those of the first
// kept level.
HResult dds_fill_init_data(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t array_size,
                           uint32_t format, uint32_t max_size, size_t texel_size, const uint8_t* texels,
                           uint32_t* out_width, uint32_t* out_height, uint32_t* out_depth, uint32_t* out_skip_mips,
                           gpu::SubresourceData* init) {
    if (!texels || !init) return host::kErrorPointer;
    *out_skip_mips = 0;
    *out_width = *out_height = *out_depth = 0;
    uint64_t offset = 0;
    uint32_t index = 0;
    for (uint32_t item = 0; item < array_size; ++item) {
        uint32_t w = width, h = height, d = depth;
        for (uint32_t level = 0; level < mips; ++level) {
            uint64_t row, slice;
            level_size(format, w, h, row, slice);
            const uint64_t bytes = slice * d;
            // Comparing against the difference avoids a sum that could wrap, and the first test
            // keeps the difference from going below zero. With 100 texel bytes and a level of 60,
            // offset 40 passes and 41 is refused.
            if (bytes > texel_size || offset > texel_size - bytes) return gpu::kErrorHandleEof;
            // A lone level is kept whatever max_size says, since dropping it would leave no
            // texture.
            const bool keep = mips == 1 || max_size == 0 || (w <= max_size && h <= max_size && d <= max_size);
            if (keep) {
                // The device's records hold 32-bit pitches; files with larger levels are refused.
                if (row > UINT32_MAX || slice > UINT32_MAX) return gpu::kErrorNotSupported;
                if (*out_width == 0) {
                    *out_width = w;
                    *out_height = h;
                    *out_depth = d;
                }
                init[index++] = {texels + offset, static_cast<uint32_t>(row), static_cast<uint32_t>(slice)};
            } else if (item == 0) {
                // Counted for the first item only: all items share one mip count, and the caller
                // subtracts the skipped levels from it once.
                ++*out_skip_mips;
            }
            // Skipped levels still occupy bytes in the file, so the offset moves past them too.
            offset += bytes;
            // Sides halve rounding down and stop at 1, so an 8 by 2 level is followed by 4 by 1, 2
            // by 1 and 1 by 1.
            w = std::max(1u, w >> 1);
            h = std::max(1u, h >> 1);
            d = std::max(1u, d >> 1);
        }
    }
    return index > 0 ? host::kOk : host::kErrorFail;
}

// Creates the texture and then, if out_view is given, a view of all its mips and items. For a
// cube, array_size counts faces. *out_texture is set only once everything has succeeded and
// otherwise stays null.
HResult dds_create_resources(gpu::GpuDevice* device, uint32_t dimension, uint32_t width, uint32_t height, uint32_t depth,
                             uint32_t mips, uint32_t array_size, uint32_t format, uint32_t bind, uint32_t cpu_access,
                             bool is_cube, const gpu::SubresourceData* init, gpu::GpuResource** out_texture,
                             gpu::GpuShaderResourceView** out_view) {
    if (!device || !out_texture) return host::kErrorPointer;
    *out_texture = nullptr;
    if (out_view) *out_view = nullptr;
    gpu::GpuResource* texture = nullptr;
    // Zeroed, so range[0] and range[2] stay 0. The cases below fill in range[1] with the mip count
    // and, for arrays, range[3] with the number of items.
    gpu::ShaderResourceViewDesc view{};
    view.format = format;
    HResult hr;
    switch (dimension) {
        case gpu::kResourceTexture1d: {
            gpu::Texture1dDesc d{width, mips, array_size, format, gpu::kUsageDefault, bind, cpu_access, 0};
            gpu::GpuTexture1d* t = nullptr;
            hr = device->create_texture_1d(&d, init, &t);
            texture = t;
            if (array_size > 1) {
                view.view_dimension = gpu::kSrvTexture1dArray;
                view.range[3] = array_size;
            } else {
                view.view_dimension = gpu::kSrvTexture1d;
            }
            view.range[1] = mips;
            break;
        }
        case gpu::kResourceTexture2d: {
            gpu::Texture2dDesc d{width, height, mips, array_size, format, {1, 0}, gpu::kUsageDefault, bind, cpu_access,
                                 is_cube ? uint32_t{gpu::kMiscTextureCube} : 0u};
            gpu::GpuTexture2d* t = nullptr;
            hr = device->create_texture_2d(&d, init, &t);
            texture = t;
            view.range[1] = mips;
            // Six faces form one cube, so exactly 6 take the plain cube view. The array view
            // counts cubes, not faces: 12 faces give range[3] = 2.
            if (is_cube && array_size >= 7) {
                view.view_dimension = gpu::kSrvTextureCubeArray;
                view.range[3] = array_size / 6;
            } else if (is_cube) {
                view.view_dimension = gpu::kSrvTextureCube;
            } else if (array_size > 1) {
                view.view_dimension = gpu::kSrvTexture2dArray;
                view.range[3] = array_size;
            } else {
                view.view_dimension = gpu::kSrvTexture2d;
            }
            break;
        }
        case gpu::kResourceTexture3d: {
            gpu::Texture3dDesc d{width, height, depth, mips, format, gpu::kUsageDefault, bind, cpu_access, 0};
            gpu::GpuTexture3d* t = nullptr;
            hr = device->create_texture_3d(&d, init, &t);
            texture = t;
            view.view_dimension = gpu::kSrvTexture3d;
            view.range[1] = mips;
            break;
        }
        default: return host::kErrorFail;
    }
    if (host::failed(hr)) return hr;
    if (out_view) {
        hr = device->create_shader_resource_view(texture, &view, out_view);
        if (host::failed(hr)) {
            // The texture has not been handed out yet, so its reference must be dropped here or it
            // would leak, also when dds_create_texture goes on to try again.
            texture->release();
            return hr;
        }
    }
    *out_texture = texture;
    return host::kOk;
}

HResult dds_create_texture(gpu::GpuDevice* device, const DdsFile& file, gpu::GpuResource** out_texture,
                           gpu::GpuShaderResourceView** out_view) {
    const DdsHeader& h = file.header;
    uint32_t width = h.width, height = h.height, depth = h.depth;
    // A mip count of 0 is read as the base level alone.
    uint32_t mips = h.mip_count == 0 ? 1 : h.mip_count;
    uint32_t array_size = 1;
    uint32_t format;
    uint32_t dimension;
    bool cube = false;
    if (file.has_dx10) {
        const DdsHeaderDx10& x = file.dx10;
        array_size = x.array_size;
        if (array_size == 0) return gpu::kErrorInvalidData;
        format = x.dxgi_format;
        if (dxgi_bits_per_pixel(format) == 0) return gpu::kErrorNotSupported;
        switch (x.resource_dimension) {
            case gpu::kResourceTexture1d:
                // The height field counts only when its flag is set. Height and depth are then
                // forced to 1, so leftover header values cannot inflate the level sizes.
                if ((h.flags & kDdsHeaderHeight) && height != 1) return gpu::kErrorInvalidData;
                height = depth = 1;
                break;
            case gpu::kResourceTexture2d:
                if (x.misc_flags & kDdsResourceMiscCube) {
                    // The extended header counts whole cubes, while the code below counts faces.
                    // Testing before multiplying prevents a wrap: 715827882 is the largest count
                    // that still fits.
                    if (array_size > UINT32_MAX / 6) return gpu::kErrorNotSupported;
                    array_size *= 6;
                    cube = true;
                }
                depth = 1;
                break;
            case gpu::kResourceTexture3d:
                if (!(h.flags & kDdsHeaderDepth)) return gpu::kErrorInvalidData;
                if (array_size > 1) return gpu::kErrorNotSupported;
                break;
            default: return gpu::kErrorNotSupported;
        }
        dimension = x.resource_dimension;
    } else {
        format = dds_to_dxgi_format(h.pixel_format);
        if (format == 0) return gpu::kErrorNotSupported;
        // Without the extended header the depth flag alone selects a volume and wins over the cube
        // bits. Such files yield no 1-D textures, and array_size is 1, or 6 for a cube.
        if (h.flags & kDdsHeaderDepth) {
            dimension = gpu::kResourceTexture3d;
        } else {
            if (h.caps2 & kDdsCaps2Cubemap) {
                // The mask covers the cube map bit and the six face bits, so a cube that lacks a
                // face is refused.
                if ((h.caps2 & kDdsCaps2AllFaces) != kDdsCaps2AllFaces) return gpu::kErrorNotSupported;
                array_size = 6;
                cube = true;
            }
            depth = 1;
            dimension = gpu::kResourceTexture2d;
        }
    }
    // Header values can be anything up to 32 bits. This limit and the array limits below bound the
    // record count before memory is requested for it.
    if (mips > gpu::kMaxMipLevels) return gpu::kErrorNotSupported;
    switch (dimension) {
        case gpu::kResourceTexture1d:
            if (array_size > gpu::kMaxTextureArraySize || width > gpu::kMaxTexture1dSize) return gpu::kErrorNotSupported;
            break;
        case gpu::kResourceTexture2d:
            if (array_size > gpu::kMaxTextureArraySize || width > gpu::kMaxTexture2dSize || height > gpu::kMaxTexture2dSize)
                return gpu::kErrorNotSupported;
            break;
        default:
            if (array_size > 1 || width > gpu::kMaxTexture3dSize || height > gpu::kMaxTexture3dSize ||
                depth > gpu::kMaxTexture3dSize)
                return gpu::kErrorNotSupported;
            break;
    }
    const size_t records = static_cast<size_t>(mips) * array_size;
    // Sized for every level of every item, which also covers the second fill, as that one writes
    // at most as many. Each return from here on has to free it.
    auto* init = static_cast<gpu::SubresourceData*>(engine_heap().allocate(sizeof(gpu::SubresourceData) * records));
    if (!init) return host::kErrorOutOfMemory;
    if (!file.texels) {
        engine_heap().free(init);
        return host::kErrorPointer;
    }
    uint32_t w, hh, d, skip;
    HResult hr = dds_fill_init_data(width, height, depth, mips, array_size, format, 0, file.texel_size, file.texels, &w, &hh,
                                    &d, &skip, init);
    if (host::succeeded(hr)) {
        hr = dds_create_resources(device, dimension, w, hh, d, mips - skip, array_size, format, gpu::kBindShaderResource, 0,
                                  cube, init, out_texture, out_view);
        if (host::failed(hr) && mips > 1) {
            // The retry picks the largest side allowed for the device's feature level and refills
            // the records from the start. A 4096 by 4096 texture with 13 mips on level 9_1 gets
            // limit 2048: one level is skipped, and creation runs with 2048 by 2048 and 12 mips.
            uint32_t level = device->get_feature_level();
            uint32_t limit, volume_limit;
            if (level == gpu::kFeatureLevel9_1 || level == gpu::kFeatureLevel9_2) {
                limit = cube ? 512 : 2048;
                volume_limit = 256;
            } else if (level == gpu::kFeatureLevel9_3) {
                limit = 4096;
                volume_limit = 256;
            } else {
                limit = 8192;
                volume_limit = 2048;
            }
            hr = dds_fill_init_data(width, height, depth, mips, array_size, format,
                                    dimension == gpu::kResourceTexture3d ? volume_limit : limit, file.texel_size,
                                    file.texels, &w, &hh, &d, &skip, init);
            if (host::succeeded(hr))
                hr = dds_create_resources(device, dimension, w, hh, d, mips - skip, array_size, format,
                                          gpu::kBindShaderResource, 0, cube, init, out_texture, out_view);
        }
    }
    engine_heap().free(init);
    return hr;
}
