#pragma once
// A script-created batch of flat, soft-edged rings: each ring an annulus in the horizontal plane
// with feathered inner and outer edges, placed, scaled and coloured per ring and drawn when visible.
// One vertex buffer holds a mesh per ring slot; every ring draws from the first mesh with its own
// constant buffer (transform and colour).
#include <cstdint>

#include "render/command_list.h"
#include "render/constant_blocks.h"
#include "script/binding/dyn_array.h"

// A vertex: position (y always 0) and a packed colour.
struct RingVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(RingVertex) == 16);

constexpr uint32_t kRingOpaque = 0xffffffffu;
constexpr uint32_t kRingTransparent = 0x00ffffffu;

class RingBatchBase {
public:
    virtual ~RingBatchBase() = default;
};

class RingBatch : public RingBatchBase {
public:
    static constexpr const char* kConstantBufferName = "RingConstants";
    static constexpr const char* kTransformName = "transform";
    static constexpr const char* kColourName = "colour";
    static constexpr const char* kProgramName = "ring_batch";
    static constexpr const char* kVertexBufferName = "ring mesh";
    static constexpr float kFeatherWidth = 0.05f;

    explicit RingBatch(int32_t count);
    ~RingBatch() override;
    RingBatch(const RingBatch&) = delete;
    RingBatch& operator=(const RingBatch&) = delete;

    void bind(RenderDevice* device);
    void build(RenderDevice* device, int32_t segments, float inner_radius, float outer_radius);
    // index is 0-based; an index outside the slots is ignored.
    void set_ring(bool visible, int32_t index, const float position[4], float scale, const float colour[4]);
    // Draws every visible ring into a pass of kind 1 on `colour` (0: the context's current
    // target) with the depth target and viewport (null: none).
    void draw(RenderContext& context, TextureHandle colour, TextureHandle depth, const PassViewport* viewport);
    void release(RenderDevice* device);

    // Appends one ring mesh of 6 (segments + 1) vertices to out.
    static void append_mesh(DynArray<16>& out, int32_t segments, float inner, float outer, float feather);

    int32_t count;
    const RenderStateBlock* default_block;  // the render system's shared block, taken by bind
    RenderStateBlock* common_block;
    BufferHandle vertex_buffer;
    ConstantBlock* blocks;             // count, engine heap
    DynArray<8> ring_blocks;           // RenderStateBlock* per ring
    const LayoutParameter* transform_member;
    const LayoutParameter* colour_member;
    DrawDesc draw_desc;
    DynArray<16> positions;
    DynArray<16> colours;
    DynArray<4> scales;
    DynArray<1> visible;

    // Vertices of the last build, kept for inspection.
    int32_t vertex_count;
};
