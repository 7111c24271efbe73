#pragma once
// The bridge through which the framework's interface renderer draws with the render backend. It
// owns the interface's GPU resources: two dynamic streams (vertices and 16-bit indices), four
// pools of 128 constant buffers recycled frame by frame (transform, colour, texture size, custom
// parameters), the state blocks of its programs, blends, stencil modes and samplers, two quad
// setups and a default depth target. Per pass it turns each `FwRenderBatch` into one draw command
// recorded in the frame arena and submits the recorded draws to the immediate context when the
// pass ends.
//
// Fixed limits: 1024 draws per pass (the next draw submits the pass so far and recording goes on
// in the same pass), 128 constant-buffer updates of one kind per frame (beyond that the program
// ends through fatal_error: the in-flight and free lists are never written past their ends).
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/ui/fw_named_proxy.h"
#include "render/command_list.h"
#include "render/dynamic_gpu_buffer.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "script/binding/arena.h"

// Pixels of a w x h surface (y down) to clip space, as a row-major matrix of row vectors.
inline void pixel_to_clip_matrix(float out[16], float w, float h) {
    for (int i = 0; i < 16; ++i) out[i] = 0.0f;
    out[0] = 2.0f / w;
    out[5] = -2.0f / h;
    out[10] = 1.0f;
    out[12] = -1.0f;
    out[13] = 1.0f;
    out[15] = 1.0f;
}


struct ShaderLibrary;

// Flag bits of a batch.
constexpr uint8_t kFwBatchColourWrites = 0x02;
constexpr uint8_t kFwBatchBlendShift = 2;    // bits 2-3: 0 opaque, 1 premultiplied alpha, 2 dual source
constexpr uint8_t kFwBatchStencilShift = 4;  // bits 4-5: 0 off, 1 equal, 2 increment, 3 decrement
constexpr uint8_t kFwBatchWireframe = 0x40;

// One framework draw.
struct FwRenderBatch {
    struct Texture {
        FwNamedProxy* proxy;
        uint8_t sampler_key;  // (filter << 3) | (mip << 4) | address row
    };
    uint8_t program;
    uint8_t flags;
    uint8_t stencil_ref;
    uint32_t vertex_offset;  // bytes into the last mapped vertex range
    uint32_t first_index;    // into the last mapped index range
    uint32_t index_count;
    Texture textures[5];
    const float* parameters;
    uint32_t parameter_count;
    uint32_t parameter_key;
    const float* transform;  // 4 x 4
    uint32_t transform_key;
    const int32_t* int_parameter;
    uint32_t int_key;
    const float* colour;       // 4 floats
    uint32_t colour_key;
    const float* colour_pair;  // 8 floats
    uint32_t colour_pair_key;
};

// Programs of the bridge; a batch's selector names one through kFwProgramOfSelector.
constexpr int32_t kFwProgramCount = 9;
extern const char* const kFwProgramNames[kFwProgramCount];
// Selectors of the programs other framework code draws with by purpose.
constexpr uint8_t kFwProgramTexture = 1;  // "ui_texture"
constexpr uint8_t kFwProgramText = 3;     // "ui_text"
// The vertex format all interface programs read: position (2 floats), texture coordinates
// (2 floats), colour (4 bytes).
constexpr uint32_t kFwVertexStride = 20;
extern const char* const kFwVertexFormatName;
// The program whose constant-buffer layouts give the pools their templates, and the layouts.
extern const char* const kFwConstantSourceProgram;
extern const char* const kFwConstantBufferNames[4];
extern const char* const kFwQuadProgramNames[2];
uint8_t fw_program_of_selector(uint8_t selector);
// Sampler combination byte -> grid column (0-35); bytes that name no combination give 0.
uint8_t fw_sampler_slot(uint8_t combination);
constexpr uint8_t fw_sampler_key(uint32_t filter, uint32_t mip, uint32_t address) {
    return static_cast<uint8_t>((filter << 3) | (mip << 4) | address);
}

constexpr uint32_t kFwVertexStreamBytes = 16777216;
constexpr uint32_t kFwIndexStreamBytes = 2097152;
constexpr int32_t kFwPoolSize = 128;
constexpr int32_t kFwMaxDraws = 1024;
constexpr uint32_t kFwPoolBufferFlags = 0x85;

struct FwConstantBufferPool {
    struct InFlight {
        ConstantBufferHandle handle;
        uint32_t frame;
    };
    ConstantBufferHandle template_handle = kNoConstantBuffer;
    ConstantBufferHandle current = kNoConstantBuffer;
    int32_t in_flight_count = 0;
    int32_t in_flight_capacity = kFwPoolSize;
    InFlight in_flight[kFwPoolSize] = {};
    int32_t free_count = 0;
    int32_t free_capacity = kFwPoolSize;
    ConstantBufferHandle free_handles[kFwPoolSize] = {};
    uint32_t size = 0;  // bytes of each buffer

    // Every in-flight entry written in another frame goes back to the free stack.
    void recycle(uint32_t frame);
    // A free buffer, recorded in flight for `frame`, becomes current; false (nothing taken) when
    // the frame has taken every buffer of the pool.
    bool take(uint32_t frame, ConstantBufferHandle* out);
    // Destroys every buffer of the pool.
    void release(RenderDevice* device);
};

class FwRenderBridge : public FwObject {
public:
    explicit FwRenderBridge(RenderDevice* device);
    ~FwRenderBridge() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // ---- resources ----
    // A colour (flags 0x83, format 0) and a depth-stencil (flags 0x282, format 29) texture of the
    // size, cleared, in two owning proxies. Null when the target object cannot be made.
    virtual FwRenderTarget* create_render_target(const char* name, int32_t width, int32_t height);
    // A colour texture described like the given target's colour texture; the depth proxy is shared.
    virtual FwRenderTarget* create_render_target_over(const char* name, FwRenderTarget* like);
    // flags 0x10000002; format 36 with the alternate flag, else 0.
    virtual FwNamedProxy* create_texture(const char* name, int32_t width, int32_t height, int32_t mips, bool alternate);
    // Copies the pixels into the texture at (x, y) through a temporary texture released after the
    // frame.
    virtual void update_texture(FwNamedProxy* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                const void* pixels);

    // ---- frames ----
    // The arena in which passes and draws of a frame are recorded; required before the first pass.
    void set_frame_arena(ArenaScope* arena) { frame_arena = arena; }
    virtual void begin_frame();
    // Null: the back buffer with the default depth target.
    virtual void set_render_target(FwRenderTarget* target);
    virtual void end_pass();
    virtual void end_pass_and_forget();
    virtual void clear_scissor() { scissor_block = nullptr; }
    // {x, y, width, height} with y up from the bottom of a target `target_height` high.
    virtual void set_clip_rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t target_height);
    // Write pointers into the streams (0: the rest of the buffer); null when refused.
    virtual void* map_vertices(uint32_t bytes);
    virtual void unmap_vertices();
    virtual void* map_indices(uint32_t bytes);
    virtual void unmap_indices();
    virtual void draw_batch(const FwRenderBatch& batch);
    void set_layer_name(const char* name);
    const char* layer_name() const { return layer_name_ ? layer_name_->c_str() : ""; }

    // ---- state, public for the owner and for inspection ----
    struct ProgramEntry {
        uint32_t program;  // technique reference, 0 when the library has no such program
        uint32_t vertex_format;
    };
    struct QuadSetup {
        BufferHandle vertices = kNoBuffer;
        const RenderStateBlock* block = nullptr;
        int32_t technique = -1;
    };

    // Size of the glyph atlas the framework's text renderer makes on first use and keeps here.
    int32_t atlas_width = 1024;
    int32_t atlas_height = 1024;
    FwPtr<FwObject> glyph_atlas;
    FwPtr<FwObject> attached;
    RenderDevice* device;
    QuadSetup quads[2];
    ConstantBufferHandle view_constants = kNoConstantBuffer;
    ArenaScope* frame_arena = nullptr;
    TextureHandle bound_colour = kNoTexture, bound_depth = kNoTexture;
    TextureHandle back_buffer = kNoTexture;
    TextureHandle default_depth = kNoTexture;
    ProgramEntry programs[kFwProgramCount] = {};
    int32_t program_records[kFwProgramCount] = {};  // technique index in the library, -1 none
    const RenderStateBlock* rasterizer_blocks[2] = {};  // solid, wireframe
    const RenderStateBlock* blend_blocks[4] = {};       // opaque, premultiplied, dual source, no writes
    const RenderStateBlock* depth_blocks[5] = {};       // off, equal, increment, decrement, always-zero
    const RenderStateBlock* sampler_grid[5][36] = {};
    const RenderStateBlock* scissor_block = nullptr;
    RenderPass* current_pass = nullptr;
    uint32_t last_transform_key = 0, last_colour_key = 0, last_size_key = 0, last_parameter_key = 0;
    FwConstantBufferPool pools[4];  // transform, colour, texture size, parameters
    DynamicGpuBuffer* vertex_stream = nullptr;
    DynamicGpuBuffer* index_stream = nullptr;
    CommandList* recorder = nullptr;
    int32_t draw_count = 0;
    int32_t draw_capacity = kFwMaxDraws;
    const uint8_t* draws[kFwMaxDraws] = {};
    uint32_t frame_number = 0;
    float colour_values[12] = {};  // colour, then the colour pair
    int32_t int_value = 0;
    uint8_t back_buffer_blend = 0;
    // Draws refused because no pass was open or no frame arena was given.
    uint32_t dropped_draws = 0;
    uint8_t reported_starved_pool = 0;

private:
    void build_programs();
    void build_quads();
    void build_state_blocks();
    void build_default_depth();
    void flush();
    bool open_recorder();
    void record(const uint8_t* command);
    // False when a pool had no buffer left this frame (the batch is then not drawn).
    bool update_constants(const FwRenderBatch& batch);
    bool upload(FwConstantBufferPool& pool, const void* data, uint32_t size, uint32_t offset);
    const ShaderLibrary* library() const;

    alignas(16) unsigned char arena_storage_[16384];
    Arena arena_region_{};
    ArenaScope arena_{};
    NameHandle* layer_name_ = nullptr;
    struct RecorderHolder {
        CommandList* list;
    };
    RecorderHolder* recorder_holder_ = nullptr;
};

// The name of a layer of the screen manager (any other index: the bridge's default name).
extern const char* const kFwDefaultLayerName;
