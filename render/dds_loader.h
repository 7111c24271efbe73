#pragma once
// DDS texture files, with and without the extended header that carries arrays, cube maps and any
// device format. Every size is computed in 64 bits and checked against the bytes the file holds.
#include <cstddef>
#include <cstdint>

#include "host/gpu/gpu_device.h"

struct DdsPixelFormat {
    uint32_t size;
    uint32_t flags;
    uint32_t four_cc;
    uint32_t rgb_bit_count;
    uint32_t r_mask, g_mask, b_mask, a_mask;
};
static_assert(sizeof(DdsPixelFormat) == 32);

struct DdsHeader {
    uint32_t size;
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitch_or_linear_size;
    uint32_t depth;
    uint32_t mip_count;
    uint32_t reserved1[11];
    DdsPixelFormat pixel_format;
    uint32_t caps, caps2, caps3, caps4;
    uint32_t reserved2;
};
static_assert(sizeof(DdsHeader) == 124 && offsetof(DdsHeader, pixel_format) == 72);

struct DdsHeaderDx10 {
    uint32_t dxgi_format;
    uint32_t resource_dimension;  // 2 1-D, 3 2-D, 4 3-D
    uint32_t misc_flags;          // 0x4 cube
    uint32_t array_size;
    uint32_t misc_flags2;
};
static_assert(sizeof(DdsHeaderDx10) == 20);

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDdsHeaderHeight = 0x2;
constexpr uint32_t kDdsHeaderDepth = 0x800000;
constexpr uint32_t kDdsFourCc = 0x4;
constexpr uint32_t kDdsRgb = 0x40;
constexpr uint32_t kDdsLuminance = 0x20000;
constexpr uint32_t kDdsAlpha = 0x2;
constexpr uint32_t kDdsCaps2Cubemap = 0x200;
constexpr uint32_t kDdsCaps2AllFaces = 0xFE00;
constexpr uint32_t kDdsResourceMiscCube = 0x4;
constexpr uint32_t kDdsFormatLimit = 100;  // element formats a file may name lie below this

constexpr uint32_t dds_four_cc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// A file image split into its headers and texel data (copies of the headers, so the file may lie
// at any alignment).
struct DdsFile {
    DdsHeader header;
    DdsHeaderDx10 dx10;
    bool has_dx10;
    const uint8_t* texels;
    size_t texel_size;
};

// Accepts a file of at least 128 bytes with the magic, header size 124 and pixel-format size 32;
// with the "DX10" FourCC at least 148 bytes. kErrorInvalidData otherwise.
host::HResult dds_parse_file(const void* bytes, size_t size, DdsFile* out);

uint32_t dds_to_dxgi_format(const DdsPixelFormat& pf);
uint32_t dxgi_bits_per_pixel(uint32_t dxgi_format);

host::HResult dds_fill_init_data(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t array_size,
                                 uint32_t format, uint32_t max_size, size_t texel_size, const uint8_t* texels,
                                 uint32_t* out_width, uint32_t* out_height, uint32_t* out_depth, uint32_t* out_skip_mips,
                                 host::gpu::SubresourceData* init_data);

host::HResult dds_create_resources(host::gpu::GpuDevice* device, uint32_t dimension, uint32_t width, uint32_t height,
                                   uint32_t depth, uint32_t mips, uint32_t array_size, uint32_t format, uint32_t bind,
                                   uint32_t cpu_access, bool is_cube, const host::gpu::SubresourceData* init_data,
                                   host::gpu::GpuResource** out_texture, host::gpu::GpuShaderResourceView** out_view);

// Creates the texture (1-D, 2-D, cube or volume, with arrays and mips) and, when out_view is given,
// its shader view. A failure with several mips is retried without the mips the device level cannot hold.
host::HResult dds_create_texture(host::gpu::GpuDevice* device, const DdsFile& file, host::gpu::GpuResource** out_texture,
                                 host::gpu::GpuShaderResourceView** out_view);
