#pragma once
// The vector-graphics backend over the render device. During a frame it records fill calls,
// copies their vertices and turns their paints into 256-byte uniform blocks; a flush uploads the
// vertices into a ring vertex buffer and draws each call at once on the device's immediate
// context: a lone convex path directly, any other path set with the two-pass stencil method
// (count coverage in the stencil buffer, then cover the bounds where the stencil is not zero).
#include <cstddef>
#include <cstdint>

#include "render/command_list.h"
#include "render/render_device.h"
#include "vector/vg/vg_context.h"

struct ArenaScope;
struct RenderStateBlock;

struct VgCall {
    int32_t type;  // 1 fill, 2 convex fill, 3 stroke
    int32_t image;
    int32_t path_offset;
    int32_t path_count;
    int32_t triangle_offset;
    int32_t triangle_count;
    int32_t uniform_offset;  // bytes into the uniform array
};
static_assert(sizeof(VgCall) == 28);

enum VgCallType : int32_t { kVgCallFill = 1, kVgCallConvexFill = 2, kVgCallStroke = 3 };

struct VgCallPath {
    int32_t fill_offset;
    int32_t fill_count;
    int32_t fringe_offset;
    int32_t fringe_count;
};
static_assert(sizeof(VgCallPath) == 16);

struct VgUniforms {
    float scissor_matrix[16];
    float scissor_extent[4];
    float scissor_scale[4];
    float paint_matrix[16];
    float paint_extent[4];
    float radius[4];
    float feather[4];
    float inner_colour[4];
    float outer_colour[4];
    float stroke_multiplier;
    float stroke_threshold;
    float pad[2];
};
static_assert(sizeof(VgUniforms) == 256 && offsetof(VgUniforms, scissor_extent) == 64 &&
              offsetof(VgUniforms, scissor_scale) == 80 && offsetof(VgUniforms, paint_matrix) == 96 &&
              offsetof(VgUniforms, paint_extent) == 160 && offsetof(VgUniforms, radius) == 176 &&
              offsetof(VgUniforms, feather) == 192 && offsetof(VgUniforms, inner_colour) == 208 &&
              offsetof(VgUniforms, outer_colour) == 224 && offsetof(VgUniforms, stroke_multiplier) == 240 &&
              offsetof(VgUniforms, stroke_threshold) == 244);

struct VgTextureSlot {
    int32_t id, width, height, kind, flags;
};
static_assert(sizeof(VgTextureSlot) == 20);

// The program the backend draws with, found by the FNV-1a hash of this name.
constexpr const char* kVgProgramName = "vector_fill";
constexpr uint32_t kVgVertexBufferBytes = 0xFFFF0;
constexpr int32_t kVgMaxVertices = 65535;
constexpr uint32_t kVgViewBlockBytes = 80;

enum VgPipeline : int32_t { kVgPipelineStencil = 0, kVgPipelineCover = 1, kVgPipelineConvex = 2, kVgPipelineMask = 3 };

// The device side: where a frame draws and the objects it draws with.
struct VgTarget {
    ArenaScope* arena;  // the renderer's per-frame arena, set at each frame start
    RenderDevice* device;
    RenderContext* context;
    TextureHandle colour;
    TextureHandle depth_stencil;
    uint8_t has_viewport;
    PassViewport viewport;
    uint32_t program;
    BufferHandle vertex_buffer;
    uint32_t vertex_write_offset;
    uint32_t base_offset;  // of the current flush's vertices
    BufferHandle fan_indices;
    ConstantBufferHandle view_block;
    ConstantBufferHandle uniform_block;
    RenderStateBlock* pipelines[4];

    // Releases the device objects (the vertex and index buffers, both constant buffers, the
    // pipeline blocks).
    void release();
};

struct VgBackend {
    VgTextureSlot* textures;
    int32_t texture_count, texture_capacity;
    int32_t next_texture_id;
    int32_t uniform_stride;
    int32_t flags;
    VgCall* calls;
    int32_t call_count, call_capacity;
    VgCallPath* paths;
    int32_t path_count, path_capacity;
    VgVertex* vertices;
    int32_t vertex_count, vertex_capacity;
    uint8_t* uniforms;
    int32_t uniform_count, uniform_capacity;  // in blocks
    int32_t max_vertices;
    VgTarget* target;
    uint32_t skipped_flushes;  // flushes whose vertices exceeded what one upload holds

    // A backend drawing through the target; null when the record cannot be allocated.
    static VgBackend* make(VgTarget* target, int32_t flags);
    // The callback table over this backend.
    VgParams params(int32_t antialias);

    // The callbacks.
    static int32_t create(void* user);
    static int32_t create_texture(void* user, int32_t kind, int32_t width, int32_t height, int32_t flags,
                                  const uint8_t* data);
    static int32_t delete_texture(void* user, int32_t id);
    static int32_t update_texture(void* user, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                  const uint8_t* data);
    static int32_t texture_size(void* user, int32_t id, int32_t* width, int32_t* height);
    static void viewport(void* user, float width, float height);
    static void cancel(void* user);
    static void flush(void* user);
    static void record_fill(void* user, const VgPaint* paint, const VgScissor* scissor, float fringe,
                            const float* bounds, const VgPath* paths, int32_t path_count);
    static void record_stroke(void* user, const VgPaint* paint, const VgScissor* scissor, float fringe,
                              float stroke_width, const VgPath* paths, int32_t path_count);
    static void triangles(void* user, const VgPaint* paint, const VgScissor* scissor, const VgVertex* vertices,
                          int32_t count);
    static void destroy(void* user);

    // The uniform block of a paint (the paint's matrix, radius and feather only without texture).
    static void convert_paint(VgUniforms* out, const VgPaint& paint, const VgScissor& scissor, float width,
                              float fringe, float stroke_threshold);
    VgUniforms* uniform_at(int32_t byte_offset) { return reinterpret_cast<VgUniforms*>(uniforms + byte_offset); }

private:
    void stencil_fill(const VgCall& call);
    void convex_fill(const VgCall& call);
    void draw_fan_paths(const VgCall& call, const RenderStateBlock* pipeline, bool first_clears);
    RenderStateBlock* call_block(bool indexed);
    void execute(const uint8_t* command, const ClearValues* clear);
    void upload_uniforms(int32_t byte_offset);
};
