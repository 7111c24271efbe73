#pragma once
// The command context through which passes, clears and resource operations reach the graphics
// device. It wraps one device context and remembers what it bound, so that only changes are sent.
// This holds the context's frame bookkeeping (frame end, pending releases, target binding, clears
// and the back-buffer viewport) that the device drives each frame.
#include <cstdint>

#include "render/render_device.h"
#include "render/resource_state_table.h"

// A render pass record (targets, viewport, UAV block and formats).
struct RenderPass {
    const void* bindings;  // the pass's binding pair
    uint8_t kind;
    uint8_t colour_count;
    uint8_t has_viewport;
    uint8_t has_uavs;
    TextureHandle depth;
    TextureHandle colours[8];
    uint16_t viewport_x, viewport_width, viewport_y, viewport_height;
    float min_depth, max_depth;
    uint16_t uav_mask, uav_count, uav_slots[8];
    uint8_t colour_count_again;
    uint8_t depth_format;  // 255 none
    uint8_t colour_formats[8];
};

// The clear request a pass begins with; `words()` follow the 4-byte header: the depth value if
// flag bit 0, the stencil value if bit 1, then the colour value sets (four words each).
struct ClearValues {
    uint8_t flags;             // bit 0 depth, bit 1 stencil, bit 2 depth op 0, bit 3 stencil op 0, bits 4-7 colour sets
    uint8_t keep_back_buffer;  // non-zero: the back buffer is not cleared
    uint8_t colour_mask;
    uint8_t target_binding;
    const uint32_t* words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
static_assert(sizeof(ClearValues) == 4);

// Colour the whole back buffer is cleared to when a letterboxed pass asks for no colour of its own.
constexpr float kBackBufferClearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};

class RenderContext {
public:
    static constexpr uint32_t kPendingReleaseCapacity = 0x4000;
    static constexpr uint32_t kDisjointQueryCapacity = 12;

    // The immediate (kind 4) context over a device context.
    RenderContext(RenderDevice* device, gpu::GpuDeviceContext* context, uint32_t ordinal);
    RenderContext() = default;
    ~RenderContext();

    void init_base(uint32_t ordinal, RenderDevice* device, uint16_t index, uint16_t kind);
    void reset_state();
    void finish_frame();
    void flush_pending_releases(RenderDevice* device);
    // Queues a handle (bit 15: buffer) for destruction at the next frame end; false when full.
    bool queue_release(uint16_t handle);
    void begin_pass(const RenderPass& pass, const ClearValues* clear);
    void unbind_targets();
    bool map_texture(BufferMapping* mapping, uint32_t kind, TextureHandle handle, void** out_data, uint32_t* out_width,
                     uint32_t* out_height, uint32_t* out_row_pitch);

    uint32_t ordinal = 0;
    RenderDevice* owner = nullptr;
    uint16_t context_index = 0;
    uint16_t kind = 0;
    uint32_t frame_count = 0;
    ResourceStateTable resource_states;
    gpu::GpuCommandList* held_command_list = nullptr;
    uint8_t finished = 0;
    uint8_t work_recorded = 0;
    uint8_t presentable_target = 0;
    uint32_t pending_release_count = 0;
    uint32_t pending_release_capacity = 0;
    uint16_t pending_releases[kPendingReleaseCapacity] = {};
    uint16_t uav_slots[8] = {};
    gpu::GpuDeviceContext* context = nullptr;
    uint64_t last_key = 0;
    uint32_t flags = 0;
    uint32_t open_query_count = 0;
    uint32_t open_query_capacity = 0;
    gpu::GpuQuery* open_queries[kDisjointQueryCapacity] = {};
    gpu::GpuRenderTargetView* render_targets[8] = {};
    uint32_t colour_count = 0;
    gpu::GpuResource* depth_resource = nullptr;
    gpu::GpuDepthStencilView* depth_view = nullptr;
    uint8_t read_only_depth = 0;
    uint32_t last_pass_was_compute = 0;
    gpu::Viewport back_buffer_viewport = {};
    uint8_t back_buffer_viewport_active = 0;
    uint8_t target_binding = 0;
};
