#pragma once
// Execution of command records on a render context: it remembers what the context last bound
// (program, shaders, state objects, vertex input, the three groups of resource slots, UAVs) and
// issues a device call only where a command's key or bindings differ. It also holds the context's
// resource operations: buffer mapping, constant uploads, queries, copies, mips and resource sets.
//
// One RenderExecution belongs to one RenderContext and to one thread at a time. When the context
// is reset (its last key returns to 0) or its targets change behind this object's back, the
// remembered bindings are dropped, so nothing stale is ever trusted.
#include <cstdint>

#include "render/command_list.h"
#include "render/render_context.h"
#include "render/shader_library.h"

// A mapped range: {pointer, size, offset, kind, mapped flag}.
struct MapRange {
    void* pointer;
    uint32_t size;
    uint32_t offset;
    int32_t kind;
    uint32_t mapped;
};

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

class RenderExecution {
public:
    // Slot caches hold this until a slot is known to be bound.
    static constexpr uint16_t kUnknownSlot = 0xFFFF;

    explicit RenderExecution(RenderContext* context);

    // Resets the context (ClearState) and forgets every binding.
    void reset_state();
    // Forgets every remembered binding without touching the device.
    void forget();

    void begin_pass(const RenderPass& pass, const ClearValues* clear);
    void run_graphics_pass(const RenderPass& pass, const CommandPointers& commands, const ClearValues* clear);
    void apply_state_key(const uint8_t* command);
    void run_compute_pass(const RenderPass& pass, const CommandPointers& commands);
    void execute_compute_commands(const CommandPointers& commands);

    void bind_program(uint32_t field);
    void bind_compute_program(uint32_t field);
    void bind_vertex_streams(const StreamRecord* record);

    // Copies a UAV block; true when it differs from what was there.
    static bool copy_uav_block(UavBlock* dst, const UavBlock* src);

    void generate_mips(TextureHandle texture, bool skip);
    void update_resource_set(ResourceSetHandle set, uint32_t count, const uint16_t* handles);
    // kind: 0 read, 1 write, 2 read-write, 3 write-discard, 4 write-no-overwrite.
    void* map_buffer(MapRange* range, uint32_t kind, BufferHandle buffer, uint32_t offset, uint32_t size);
    uint32_t unmap_buffer(MapRange* range, BufferHandle buffer);
    void update_constant_buffer(ConstantBufferHandle cb, const void* data, uint32_t size);
    void upload_constant_buffer(ConstantBufferHandle cb);
    // Null when the device's query pool is exhausted (or, for interval queries, when the
    // context already has its limit open).
    QueryEntry* begin_query(uint32_t flags);
    bool read_query(QueryEntry* entry, uint64_t* out);
    void copy_resource(uint16_t dst, uint16_t src);
    void copy_texture_region(TextureHandle dst, uint32_t dst_subresource, TextureHandle src, uint32_t src_subresource);
    void copy_buffer_region(BufferHandle dst, BufferHandle src, uint32_t src_offset, uint32_t size);

    RenderContext* context;
    const UavBlock& uav_block() const { return uav_block_; }
    const GraphicsProgram* bound_program() const { return program_; }

private:
    struct Group;
    void check_external_changes();
    void snapshot_targets();
    const uint8_t* bind_graphics_slots(const uint8_t* header, uint64_t key);
    const uint8_t* bind_compute_slots(const uint8_t* header, uint64_t key);
    void bind_graphics_uavs();
    void bind_compute_uavs();
    void draw(uint32_t function, const uint8_t* args);
    gpu::GpuShaderResourceView* default_view() const;
    gpu::GpuShaderResourceView* resource_view(uint16_t handle) const;
    gpu::GpuUnorderedAccessView* unordered_view(uint16_t handle) const;
    // Handles of a resource-set slot value: a set's handles, or the one single handle.
    uint32_t slot_handles(uint16_t value, const uint16_t** out) const;
    void forget_graphics_resource_sets();
    void forget_compute();

    RenderDevice* device_;
    gpu::GpuDeviceContext* dc_;
    bool live_ = false;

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

    // The context's targets as this object last saw them.
    gpu::GpuRenderTargetView* seen_targets_[8] = {};
    gpu::GpuDepthStencilView* seen_depth_ = nullptr;
    uint32_t seen_colour_count_ = 0;
    uint8_t seen_binding_ = 0;
};

// Integer-clear shifts of words 1-3 for a device format.
struct ClearShifts {
    uint8_t word1, word2, word3;
};
ClearShifts integer_clear_shifts(uint32_t dxgi_format);
