#pragma once
// The engine's texture and buffer element formats (`PixelFormat`, codes 0 to 95): bits per pixel,
// families and the translations to the device's formats. Depth formats translate three ways: a
// typeless resource format, a depth-view format and a readable shader-view format, so one depth
// texture can be rendered into and sampled.
#include <cstdint>

#include "host/gpu/gpu_formats.h"

using PixelFormat = uint32_t;

enum PixelFormatGroup : uint32_t {
    kPixelGroupDepth = 0x1,
    kPixelGroupCompressed = 0x2,
    kPixelGroupB = 0x4,
};

struct PixelFormatInfo {
    uint32_t bits;
    uint32_t resource_format;    // device format of the resource
    uint32_t depth_view_format;  // device format of depth-stencil views
    uint32_t view_format;        // device format of shader-resource and render-target views
    uint32_t groups;
    const char* name;
};

constexpr uint32_t kPixelFormatCount = 96;

// The record of all 96 rows, indexed by code.
const PixelFormatInfo* pixel_format_table();

// view: the shader/target-view format; else depth_view: the depth-view format; else the resource format.
uint32_t render_format_to_dxgi(PixelFormat format, bool view, bool depth_view);
PixelFormat dxgi_to_render_format(uint32_t dxgi_format);
uint32_t pixel_format_bits(PixelFormat format);
bool pixel_format_is_depth(PixelFormat format);
bool pixel_format_is_compressed(PixelFormat format);
bool pixel_format_in_group_b(PixelFormat format);
const char* pixel_format_name(PixelFormat format);
