#pragma once
// One full-screen pass with a fixed technique: the source texture times a tint whose alpha is
// given each frame, written into the pass's target.
#include <cstdint>

#include "render/command_list.h"
#include "render/constant_blocks.h"
#include "render/render_context.h"

class TintedFullscreenPass {
public:
    static constexpr const char* kTechniqueName = "tinted_fullscreen";
    static constexpr const char* kResourceGroupName = "Source";
    static constexpr const char* kConstantBufferName = "Tint";

    TintedFullscreenPass();
    ~TintedFullscreenPass();
    TintedFullscreenPass(const TintedFullscreenPass&) = delete;
    TintedFullscreenPass& operator=(const TintedFullscreenPass&) = delete;

    // Sets the pass up against the global shader library; `source` is the texture it reads.
    void init(RenderDevice* device, TextureHandle target, TextureHandle source);
    void run(RenderContext& ctx, float alpha);
    void release(RenderDevice* device);

    ConstantBlock constants;
    ResourceSetBinding resources;
    FinishedStreamList* list;
    uint8_t* draw;
    RenderPass* pass;
    TextureHandle source;
};
