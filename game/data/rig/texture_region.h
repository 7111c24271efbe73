#pragma once
// Texture region tools: cutting a rectangular region of a texture into a new texture (a plain
// copy for the whole texture, else a resampling pass), and one pass of a single draw that samples
// a texture into a target.
#include <cstdint>

#include "render/command_list.h"
#include "render/render_context.h"

// A texture made by the region tools: the device, the handle, and the frame from which its
// release may run (the current frame plus the frame latency plus 1).
struct TextureCopyRef {
    RenderDevice* device;
    TextureHandle handle;  // 0: none was made
    uint32_t frame_stamp;
    uint8_t flag;
};

struct TextureRegionTools {
    static constexpr float kRoundingConstant = 0.5f;
    static constexpr float kEdgeConstant = 0.5f;
    static constexpr uint32_t kCopyFlags = 0x10000800u;
    static constexpr const char* kCopyName = "texture region copy dest";    // 24 characters
    static constexpr const char* kStageName = "texture region copy stage";  // 25 characters
    static constexpr const char* kResampleProgram = "texture_region_resample";
    static constexpr const char* kPassProgram = "texture_region_pass";
    static constexpr uint32_t kRegionBufferSize = 144;
};

// The mapped region in pixels of the texture (inclusive bounds) and whether it is a plain copy.
struct TextureRegionPixels {
    int32_t x0, y0, x1, y1;
    int32_t width, height;
};
TextureRegionPixels texture_region_pixels(uint32_t w, uint32_t h, int32_t rw, int32_t rh, int32_t x0, int32_t x1,
                                          int32_t y0, int32_t y1);

// Makes the new texture and fills it. A region of no pixels (or a reference size of 0) makes
// nothing: out.handle stays 0.
void copy_texture_region(TextureCopyRef* out, RenderContext& context, TextureHandle texture, int32_t rw, int32_t rh,
                         int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t dw, int32_t dh);

// The pass rectangle of render_pass_to_texture, in texels of the source, y from the top.
struct PassRect {
    uint16_t x, width, y, height;
};

// Records and runs one pass with one draw sampling `source` (and `second` when not 0) into
// `target` (0: the context's current colour target). The pass kind and the source's resource slot
// are 1 for a depth source, else 0. Returns the pass record (in the scope's arena; null without a
// scope or when none could be made).
RenderPass* render_pass_to_texture(RenderContext& context, ArenaScope* scope, TextureHandle target, TextureHandle source,
                            TextureHandle second, const BlendDesc& blend, const ClearDesc* clear, const PassRect* rect,
                            const PassViewport* viewport, const ScissorRect* scissor, uint8_t flag);

// Whether the format is one of the depth formats 23 to 29.
inline bool texture_region_depth_format(uint32_t format) { return format >= 23 && format <= 29; }
