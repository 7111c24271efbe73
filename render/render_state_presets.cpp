/*
 * Turns small constant tables of blend, depth and rasterizer settings into shared state blocks.
 * Each row is passed to the device or a builder for an id, and family_block wraps that id in a
 * RenderStateBlock stored in a global array. The instance calls build once through a
 * function-local static and then return the same array, so a device passed later is ignored.
 * Releasing frees and nulls the entries but does not reset those statics, so it must come after
 * the last use.
 */
#include "render/render_state_presets.h"

#include "script/binding/heap.h"

namespace {

RenderStatePresets g_blend_presets{};
RenderStateBlock* g_depth_presets[DepthStatePresets::kCount] = {};
RenderStateBlock* g_raster_presets[RasterStatePresets::kCount] = {};

// src, dst and op describe the colour part; alpha settings are given only for B12, in build. A
// mask of 0x7 writes colour and leaves alpha alone, 0x0 writes nothing.
struct BlendRow {
    uint8_t mask;  // bit 0 R, 1 G, 2 B, 3 A
    uint8_t blend;
    uint8_t separate;
    int32_t src, dst, op;
};

// B0-B14 in index order.
constexpr BlendRow kBlendRows[RenderStatePresets::kCount] = {
    {0xF, 1, 0, 0, 2, 0}, {0xF, 1, 0, 1, 1, 4}, {0xF, 1, 0, 1, 1, 3}, {0xF, 1, 0, 1, 1, 4}, {0x7, 1, 0, 1, 3, 0},
    {0xF, 1, 0, 1, 1, 1}, {0x7, 1, 0, 0, 4, 0}, {0x7, 1, 0, 1, 1, 0}, {0xF, 1, 0, 4, 5, 0}, {0x0, 0, 0, 0, 0, 0},
    {0x7, 1, 0, 1, 5, 0}, {0xF, 1, 0, 1, 5, 0}, {0xF, 1, 1, 4, 5, 0}, {0x7, 1, 0, 4, 5, 0}, {0xF, 0, 0, 0, 0, 0},
};

// The order in which the blend presets are created.
constexpr uint8_t kBlendBuildOrder[RenderStatePresets::kCount] = {14, 13, 12, 7, 6, 8, 5, 3, 2, 4, 11, 10, 9, 1, 0};

// The same id goes into all three id fields and presence tells which family it belongs to, so one
// helper serves all three.
RenderStateBlock* family_block(uint32_t presence, uint32_t id) {
    RenderStateDesc d{};
    d.presence = presence;
    d.blend_id = d.depth_stencil_id = d.rasterizer_id = id;
    return RenderStateBlock::create_from_desc(nullptr, d);
}

// Testing before the decrement keeps the unsigned index from wrapping, and n = 0 does nothing.
// Nulling each entry makes a second release harmless.
void free_all(RenderStateBlock** blocks, uint32_t n) {
    for (uint32_t i = n; i-- > 0;) {
        if (blocks[i]) engine_heap().free(blocks[i]);
        blocks[i] = nullptr;
    }
}

}  // namespace

RenderStatePresets* RenderStatePresets::build(RenderDevice* device) {
    for (uint8_t index : kBlendBuildOrder) {
        const BlendRow& r = kBlendRows[index];
        BlendDesc b;
        b.write_red = r.mask & 1;
        b.write_green = (r.mask >> 1) & 1;
        b.write_blue = (r.mask >> 2) & 1;
        b.write_alpha = (r.mask >> 3) & 1;
        b.blend_enable = r.blend;
        b.separate_alpha = r.separate;
        b.src_color = r.src;
        b.dst_color = r.dst;
        b.color_op = r.op;
        // B12 is the one row with separate set, so it needs its own alpha factors, 1 and 5, beside
        // the colour factors 4 and 5.
        if (index == 12) {
            b.color_op = kB12Ops[0];
            b.src_alpha = kB12Ops[1];
            b.dst_alpha = kB12Ops[2];
            b.alpha_op = kB12Ops[3];
        }
        g_blend_presets.blocks[index] = family_block(kPresenceBlend, device->get_blend_state(b));
    }
    return &g_blend_presets;
}

RenderStatePresets* RenderStatePresets::instance(RenderDevice* device) {
    static RenderStatePresets* built = build(device);
    return built;
}

void RenderStatePresets::release() { free_all(g_blend_presets.blocks, kCount); }

RenderStateBlock** DepthStatePresets::create(RenderDevice* device) {
    struct Row {
        uint8_t test, write;
        uint32_t func;
    };
    // D1 and D2 hold the same values, yet each index gets its own block.
    constexpr Row kRows[kCount] = {{1, 1, 6}, {1, 0, 6}, {1, 0, 6}, {1, 0, 2}, {1, 1, 7}, {0, 1, 7}};
    for (uint32_t i = 0; i < kCount; ++i) {
        RenderStateBuilder builder{nullptr, device, {}};
        DepthStencilDesc d{};
        d.depth_test = kRows[i].test;
        d.depth_write = kRows[i].write;
        d.depth_func = kRows[i].func;
        g_depth_presets[i] = family_block(kPresenceDepthStencil, builder.depth_stencil_id(d));
    }
    return g_depth_presets;
}

RenderStateBlock** DepthStatePresets::instance(RenderDevice* device) {
    static RenderStateBlock** built = create(device);
    return built;
}

void DepthStatePresets::release() { free_all(g_depth_presets, kCount); }

RenderStateBlock** RasterStatePresets::create(RenderDevice* device) {
    // R1 and R2 differ only in their bias; R3 and R5 are equal rows.
    const RasterizerDesc kRows[kCount] = {
        {2, 2, 0, 0.0f, 0.0f, 0.0f}, {2, 2, 0, kBias1, 0.0f, kBiasClamp}, {2, 2, 0, kBias2, 0.0f, kBiasClamp},
        {0, 2, 0, 0.0f, 0.0f, 0.0f}, {2, 1, 0, 0.0f, 0.0f, 0.0f},        {0, 2, 0, 0.0f, 0.0f, 0.0f},
    };
    for (uint32_t i = 0; i < kCount; ++i) {
        RenderStateBuilder builder{nullptr, device, {}};
        g_raster_presets[i] = family_block(kPresenceRasterizer, builder.rasterizer_id(kRows[i]));
    }
    return g_raster_presets;
}

RenderStateBlock** RasterStatePresets::instance(RenderDevice* device) {
    static RenderStateBlock** built = create(device);
    return built;
}

void RasterStatePresets::release() { free_all(g_raster_presets, kCount); }
