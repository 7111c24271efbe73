#pragma once
// The common blend (B0-B14), depth (D0-D5) and rasterizer (R0-R5) states as immutable blocks, each
// family built once on first use (thread-safe) and freed when the material system shuts down.
#include <cstdint>

#include "render/render_device.h"

struct RenderStatePresets {
    static constexpr uint32_t kCount = 15;
    RenderStateBlock* blocks[kCount];

    // The fixed colour operation, source and destination alpha factors and alpha operation of B12.
    static constexpr int32_t kB12Ops[4] = {0, 1, 5, 0};

    static RenderStatePresets* build(RenderDevice* device);
    static RenderStatePresets* instance(RenderDevice* device);
    // Frees the blocks (B14 down to B0); the family is not rebuilt afterwards.
    static void release();
};

struct DepthStatePresets {
    static constexpr uint32_t kCount = 6;
    static RenderStateBlock** create(RenderDevice* device);
    static RenderStateBlock** instance(RenderDevice* device);
    static void release();
};

struct RasterStatePresets {
    static constexpr uint32_t kCount = 6;
    // Depth bias of R1 and R2 and their shared bias clamp.
    static constexpr float kBias1 = 1.0f, kBias2 = 4.0f, kBiasClamp = 0.01f;
    static RenderStateBlock** create(RenderDevice* device);
    static RenderStateBlock** instance(RenderDevice* device);
    static void release();
};
