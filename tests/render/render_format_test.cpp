/*
 * Checks the translation between render pixel format codes and DXGI format numbers in both
 * directions, together with the size and grouping queries on the codes. The forward direction
 * depends on two flags, so one code can give up to three device numbers. The reverse direction
 * takes a device number alone and gives 0 for numbers it doesn't list. Depth codes get a further
 * check that their three device formats belong together.
 */
#include <gtest/gtest.h>

#include "host/gpu/gpu_formats.h"
#include "render/pixel_format.h"

namespace gpu = host::gpu;

// The device columns differ by the flags passed: resource has both false, depth_view sets only the
// last argument, and view sets the middle one. Depth code 25 shows all three: 19, 20 and 21.
struct FormatCase {
    PixelFormat code;
    uint32_t bits, resource, depth_view, view;
};

// Device numbers written out, independent of the enumeration.
TEST(PixelFormat, TranslatesEachColumn) {
    // Having a size doesn't imply having a device format: code 59 reports 7 bits yet translates to
    // 0 in each column.
    const FormatCase cases[] = {
        {0, 32, 27, 27, 28},   {2, 32, 27, 27, 29},  {3, 32, 90, 90, 87},  {7, 32, 90, 90, 91},
        {8, 16, 54, 54, 54},   {19, 128, 2, 2, 2},   {22, 32, 26, 26, 26}, {23, 32, 44, 45, 46},
        {25, 32, 19, 20, 21},  {26, 32, 39, 40, 41}, {27, 16, 53, 55, 56}, {29, 64, 19, 20, 21},
        {35, 8, 65, 65, 65},   {38, 4, 71, 71, 71},  {42, 8, 77, 77, 77},  {49, 4, 80, 80, 80},
        {55, 8, 98, 98, 98},   {59, 7, 0, 0, 0},     {83, 1, 0, 0, 0},     {87, 32, 30, 30, 30},
        {88, 8, 62, 62, 62},   {95, 96, 6, 6, 6},    {4, 32, 0, 0, 0},     {200, 32, 0, 0, 0},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(pixel_format_bits(c.code), c.bits) << c.code;
        EXPECT_EQ(render_format_to_dxgi(c.code, false, false), c.resource) << c.code;
        EXPECT_EQ(render_format_to_dxgi(c.code, false, true), c.depth_view) << c.code;
        EXPECT_EQ(render_format_to_dxgi(c.code, true, false), c.view) << c.code;
        EXPECT_EQ(render_format_to_dxgi(c.code, true, true), c.view) << c.code;  // depth_view ignored with view
    }
}

TEST(PixelFormat, Families) {
    for (PixelFormat f = 0; f < 100; ++f) {
        const bool depth = f >= 23 && f <= 29;
        const bool compressed = (f >= 38 && f <= 43) || (f >= 49 && f <= 84) || (f >= 89 && f <= 94);
        const bool b = (f >= 17 && f <= 20) || f == 22 || (f >= 30 && f <= 34) || f == 95;
        EXPECT_EQ(pixel_format_is_depth(f), depth) << f;
        EXPECT_EQ(pixel_format_is_compressed(f), compressed) << f;
        EXPECT_EQ(pixel_format_in_group_b(f), b) << f;
        EXPECT_NE(pixel_format_name(f), nullptr);
    }
    // The table is indexed directly by code, so its order matters; entry 95 must agree with the 96
    // bits expected above.
    EXPECT_EQ(pixel_format_table()[95].bits, 96u);
}

TEST(PixelFormat, DeviceFormatsBackToCodes) {
    // Pairs run from device number to code. This is not a strict inverse of the forward
    // translation: codes 25 and 29 both use 20 as their depth view, but 20 reads back as 29.
    const std::pair<uint32_t, PixelFormat> cases[] = {
        {2, 19},  {3, 48},  {4, 20},  {10, 18}, {11, 17}, {17, 46}, {20, 29}, {24, 34}, {26, 22}, {28, 0},
        {29, 2},  {30, 87}, {31, 1},  {34, 14}, {35, 12}, {36, 86}, {40, 28}, {41, 44}, {42, 45}, {45, 24},
        {49, 11}, {51, 10}, {52, 9},  {55, 27}, {54, 8},  {56, 37}, {57, 85}, {61, 36}, {62, 88}, {65, 35},
        {71, 38}, {72, 39}, {74, 40}, {75, 41}, {77, 42}, {78, 43}, {80, 49}, {81, 50}, {83, 51}, {84, 52},
        {87, 3},  {91, 7},  {95, 53}, {96, 54}, {98, 55}, {99, 56},
        // The 24-bit depth resource format reads back as the 24-bit depth code.
        {44, 24},
        // Missing from the list: 0.
        {1, 0},   {88, 0},  {115, 0}, {500, 0},
    };
    for (auto [dxgi, code] : cases) EXPECT_EQ(dxgi_to_render_format(dxgi), code) << dxgi;
}

TEST(PixelFormat, DepthCodesRoundTripThroughTheirViews) {
    for (PixelFormat f = 23; f <= 29; ++f) {
        // A depth resource is typeless so that a depth view and a readable view can both be made
        // over the same memory. That works only within one format family, hence the two family
        // comparisons below.
        const gpu::FormatInfo& resource = gpu::format_info(render_format_to_dxgi(f, false, false));
        EXPECT_TRUE(resource.traits & gpu::kTraitTypeless) << f;
        EXPECT_EQ(gpu::format_info(render_format_to_dxgi(f, false, true)).family, resource.family) << f;
        EXPECT_EQ(gpu::format_info(render_format_to_dxgi(f, true, false)).family, resource.family) << f;
    }
}
