#pragma once
// The command context through which every pass, draw, dispatch, clear, copy, buffer mapping,
// constant upload and GPU query reaches the graphics device. It wraps one device context and
// remembers what it last bound (state objects, shaders, vertex input, the three groups of resource
// slots, UAVs and render targets), so that a command record only sends what differs from that.
//
// A context belongs to one thread at a time and takes no locks. Its code is split by concern:
// render_context.cpp holds construction, frame end, pending releases and passes;
// render_context_draw.cpp the execution of draw and dispatch records (programs, vertex streams,
// slot filters, draw functions); render_context_resources.cpp mips, resource sets, mapping,
// constant uploads, queries and copies.
#include <cstdint>

#include "render/render_device.h"
#include "render/resource_state_table.h"

struct CommandStreamRecord;
struct GraphicsProgram;
struct ComputeProgram;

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

// A pass drawing to the device's back buffer alone: one colour target and no depth.
RenderPass back_buffer_pass(const RenderDevice& device);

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

// A mapped range: {pointer, size, offset, kind, mapped flag}.
struct MapRange {
    void* pointer;
    uint32_t size;
    uint32_t offset;
    int32_t kind;
    uint32_t mapped;
};

// The UAVs of a pass, shared by the graphics and the compute stage.
struct UavBlock {
    uint16_t mask;
    uint16_t count;
    uint16_t slots[8];  // ResourceSet handles or, with bit 14, single handles (bit 15: buffer)
};

// {count, stride in bytes between pointers, the first pointer}.
struct CommandPointers {
    uint32_t count;
    uint32_t stride;
    const uint8_t* const* commands;
};

// Query flags of begin_query.
enum QueryFlag : uint32_t {
    kQueryFlagConstantOne = 0x40,
    kQueryFlagValue80 = 0x80,
    kQueryFlagValue100 = 0x100,
    kQueryFlagTimestamp = 0x200,
    kQueryFlagDisjoint = 0x400,
};

// Integer-clear shifts of words 1-3 for a device format: an unordered-access clear writes the
// value into every channel, each at its bit position in the packed texel.
struct ClearShifts {
    uint8_t word1, word2, word3;
};
ClearShifts integer_clear_shifts(uint32_t dxgi_format);

class RenderContext {
public:
    static constexpr uint32_t kPendingReleaseCapacity = 0x4000;
    static constexpr uint32_t kDisjointQueryCapacity = 12;
    // Slot caches hold this until a slot is known to be bound.
    static constexpr uint16_t kUnknownSlot = 0xFFFF;

    // The immediate (kind 4) context over a device context.
    RenderContext(RenderDevice* device, gpu::GpuDeviceContext* context, uint32_t ordinal);
    // A pooled context; the device gives it its base part with init_base.
    RenderContext();
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    void init_base(uint32_t ordinal, RenderDevice* device, uint16_t index, uint16_t kind);
    // Forgets every binding and clears the device context's state.
    void reset_state();

    // ---- Frame ----
    void finish_frame();
    void flush_pending_releases(RenderDevice* device);
    // Queues a texture or a buffer for destruction at the next frame end; false when full.
    bool queue_release(TextureHandle texture) { return queue_release_slot(resource_slot(texture)); }
    bool queue_release(BufferHandle buffer) { return queue_release_slot(resource_slot(buffer)); }
    bool queue_release_slot(uint16_t slot);

    // ---- Passes ----
    void begin_pass(const RenderPass& pass, const ClearValues* clear);
    void run_graphics_pass(const RenderPass& pass, const CommandPointers& commands, const ClearValues* clear);
    // The forwarding entry of run_graphics_pass with the same arguments, for callers that hold
    // a pass, its command pointers and its clear request together.
    void begin_pass_forward(const RenderPass& pass, const CommandPointers& commands, const ClearValues* clear);
    void unbind_targets();
    void run_compute_pass(const RenderPass& pass, const CommandPointers& commands);
    void execute_compute_commands(const CommandPointers& commands);

    // ---- Draw records ----
    void apply_state_key(const uint8_t* command);
    void bind_program(uint32_t field);
    void bind_compute_program(uint32_t field);
    void bind_vertex_streams(const CommandStreamRecord* record);

    // Slot filters, each over (mask, count, packed slots): only slots that differ from the
    // cached ones are resolved, and each stage gets one call for its dirty register range. The
    // plain forms serve the five graphics stages, the _pv forms the pixel and vertex stages.
    void bind_stage_slots(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_sampler_slots(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_resource_set_slots(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_stage_slots_pv(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_sampler_slots_pv(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_resource_set_slots_pv(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_compute_cb_slots(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_compute_sampler_slots(uint32_t mask, uint32_t count, const uint8_t* slots);
    void bind_compute_resource_set_slots(uint32_t mask, uint32_t count, const uint8_t* slots);
    // Runs the three compute filters over a mask header and its slots; returns the bytes read.
    uint32_t bind_compute_slots(const uint8_t* header, uint64_t key);
    void bind_compute_uavs();

    // Draw functions: each reads the arguments that follow a draw record; with stencil_ref the
    // command's reference (byte 7 of the arguments) is set first.
    void draw(const uint8_t* args, bool stencil_ref);
    void draw_indexed(const uint8_t* args, bool stencil_ref);
    void draw_indirect(const uint8_t* args, bool stencil_ref);
    void draw_indexed_indirect(const uint8_t* args, bool stencil_ref);
    void draw_instanced(const uint8_t* args, bool stencil_ref);
    void draw_indexed_instanced(const uint8_t* args, bool stencil_ref);
    using DrawFunction = void (RenderContext::*)(const uint8_t* args, bool stencil_ref);
    // By key bits 0-4: the draw modes, their instanced forms at +5 and the stencil-reference
    // forms at +10. Null entries (records without arguments) draw nothing.
    static const DrawFunction draw_function_table[20];

    // Copies a UAV block; true when it differs from what was there.
    static bool copy_uav_block(UavBlock* dst, const UavBlock* src);

    // ---- Resources ----
    void generate_mips(TextureHandle texture, bool skip);
    void update_resource_set(ResourceSetHandle set, uint32_t count, const uint16_t* handles);
    // kind: 0 read, 1 write, 2 read-write, 3 write-discard, 4 write-no-overwrite.
    void* map_buffer(MapRange* range, uint32_t map_kind, BufferHandle buffer, uint32_t offset, uint32_t size);
    uint32_t unmap_buffer(MapRange* range, BufferHandle buffer);
    bool map_texture(BufferMapping* mapping, uint32_t kind, TextureHandle handle, void** out_data, uint32_t* out_width,
                     uint32_t* out_height, uint32_t* out_row_pitch);
    void update_constant_buffer(ConstantBufferHandle cb, const void* data, uint32_t size);
    void upload_constant_buffer(ConstantBufferHandle cb);
    // Null when the device's query pool is exhausted (or, for interval queries, when the
    // context already has its limit open).
    QueryEntry* begin_query(uint32_t flags);
    bool read_query(QueryEntry* entry, uint64_t* out);
    // Copies a whole resource; dst and src are resource slots, and a texture and a buffer copy nothing.
    void copy_resource(uint16_t dst, uint16_t src);
    void copy_resource(TextureHandle dst, TextureHandle src) { copy_resource(resource_slot(dst), resource_slot(src)); }
    void copy_resource(BufferHandle dst, BufferHandle src) { copy_resource(resource_slot(dst), resource_slot(src)); }
    // The source subresource lands at (x, y) of the destination subresource.
    void copy_texture_region(TextureHandle dst, uint32_t dst_subresource, TextureHandle src, uint32_t src_subresource,
                             uint32_t x = 0, uint32_t y = 0);
    void copy_buffer_region(BufferHandle dst, BufferHandle src, uint32_t src_offset, uint32_t size);

    const UavBlock& uav_block() const { return uav_block_; }
    const GraphicsProgram* bound_program() const { return program_; }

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
    // Resource slots; only the first pending_release_count are ever read, so the 32 KiB are left
    // as the heap gave them and cost no memory until releases fill them.
    uint16_t pending_releases[kPendingReleaseCapacity];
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

private:
    // Initial UAV counters sent with every UAV binding: keep the counters as they are.
    static constexpr uint32_t kUavInitialCounts[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                      0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    // Forgets every remembered binding without touching the device.
    void forget_bindings();
    void forget_graphics_resource_sets();
    void forget_compute();
    void forget_graphics_uavs();
    // Mask header and slots of a draw record; returns the first byte after them.
    const uint8_t* bind_graphics_slots(const uint8_t* header, uint64_t key);
    void filter_sampler_slots(uint32_t mask, uint32_t count, const uint8_t* slots, uint32_t stages);
    void filter_resource_set_slots(uint32_t mask, uint32_t count, const uint8_t* slots, uint32_t stages);
    void filter_constant_buffer_slots(uint32_t mask, uint32_t count, const uint8_t* slots, uint32_t stages);
    // Expands the UAV block through the bound program's registers; false when nothing changed.
    bool expand_graphics_uavs(int32_t* lo, int32_t* hi);
    void bind_graphics_uavs();
    // Topology and, for the stencil-reference forms, the reference of one draw.
    void begin_draw(const uint32_t* words, bool stencil_ref);
    gpu::GpuShaderResourceView* default_view() const;
    gpu::GpuShaderResourceView* resource_view(uint16_t handle) const;
    gpu::GpuUnorderedAccessView* unordered_view(uint16_t handle) const;
    // Handles of a resource-set slot value: a set's handles, or the one single handle.
    uint32_t slot_handles(uint16_t value, const uint16_t** out) const;
    // Sampler state of a sampler slot value; 0 binds nothing.
    gpu::GpuSamplerState* sampler_state(uint16_t value) const;
    // Buffer of a constant-buffer slot value; 0 binds null.
    gpu::GpuBuffer* constant_buffer_of(uint16_t value) const;
    // Registers [first, last) a resource set slot covers.
    struct RegisterSpan {
        uint32_t first, last;
    };
    // Writes the registers resource-set slot `slot` covers (bases and counts as the program packs
    // them) with the views of `value`, null where no stage in `used` reads the register.
    RegisterSpan expand_resource_set(uint16_t value, uint32_t slot, uint32_t bases, uint32_t counts, uint32_t used,
                                     gpu::GpuShaderResourceView** views) const;
    // The i-th unordered view of a UAV slot value; false past its handles.
    bool slot_unordered_view(uint16_t value, uint32_t i, gpu::GpuUnorderedAccessView** out) const;

    // Graphics.
    const GraphicsProgram* program_ = nullptr;
    uint8_t extra_stages_ = 0;
    gpu::GpuShader* shaders_[5] = {};
    uint16_t cb_cache_[16], rs_cache_[8], sampler_cache_[8], uav_cache_[8];
    gpu::GpuBuffer* cb_ptrs_[16] = {};
    gpu::GpuSamplerState* sampler_ptrs_[8] = {};
    gpu::GpuShaderResourceView* srv_[32] = {};
    gpu::GpuUnorderedAccessView* uav_[8] = {};
    uint32_t vertex_format_id_ = 0;
    uint8_t vertex_slots_ = 0, instance_slots_ = 0;
    uint32_t instance_count_ = 1;
    uint32_t index_key_ = 0xFFFFFFFFu;
    gpu::GpuBuffer* vertex_buffers_[16] = {};
    uint32_t strides_[16] = {}, offsets_[16] = {};
    bool input_layout_known_ = false;
    gpu::GpuRasterizerState* rasterizer_ = nullptr;
    bool rasterizer_known_ = false;
    gpu::GpuDepthStencilState* depth_state_ = nullptr;
    uint64_t depth_word_ = ~uint64_t{0};
    float bounds_min_ = -1.0f, bounds_max_ = 1.0f;
    UavBlock uav_block_{};

    // Compute.
    const ComputeProgram* compute_ = nullptr;
    uint32_t last_compute_field_ = 0;
    gpu::GpuShader* compute_shader_ = nullptr;
    uint16_t ccb_cache_[16], crs_cache_[8], csampler_cache_[8], cuav_cache_[8];
    gpu::GpuBuffer* ccb_ptrs_[16] = {};
    gpu::GpuSamplerState* csampler_ptrs_[8] = {};
    gpu::GpuShaderResourceView* csrv_[32] = {};
    gpu::GpuUnorderedAccessView* cuav_[8] = {};
};
