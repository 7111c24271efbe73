/*
 * Draws a batch of flat, soft-edged rings in the XZ plane that share one program, one set of
 * render states and one draw description, while each ring has its own constant block for transform
 * and colour. The constructor sizes the per-ring arrays, bind creates the constant blocks and
 * finds their members, and build makes the mesh and the merged state blocks; bind must run before
 * build, which uses what it stored. set_ring only changes values in memory, and draw copies them
 * into the constant blocks, uploads these and submits one pass. GPU resources are given back by
 * release, which needs the device, and not by the destructor.
 */
#include "game/data/rig/ring_batch.h"

#include <cmath>
#include <cstring>

#include "render/shader_library.h"
#include "script/binding/heap.h"

namespace {

// The head must stay first, with the stream fields directly behind it: build passes only the
// address of `head`, and the buffer handle, offset and stride are reached from there.
struct RingVertexInput {
    VertexInputDesc head;
    uint32_t offset;
    uint16_t handle;
    uint8_t stride;
    uint8_t pad;
};
static_assert(sizeof(RingVertexInput) == 16);

// The program id of the rings, hashed from its name on first use.
uint32_t ring_program_id() {
    static const uint32_t id = library_name_hash(RingBatch::kProgramName);
    return id;
}

// Folds ASCII letters only. A null name matches nothing, not even another null.
bool name_equals_folded(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // The loop ends as soon as either string does, so comparing the two terminators rejects a mere
    // prefix: "ring" against "rings" ends with 0 against 's'.
    return *a == *b;
}

template <size_t N>
void fill_zeroed(DynArray<N>& a, int32_t n) {
    // The count stays at zero when n is 0 or the reserve fails, so count tells whether the
    // elements exist.
    a.init(-1);
    if (n > 0 && a.reserve(n)) {
        std::memset(a.data, 0, N * static_cast<size_t>(n));
        a.count = n;
    }
}

}  // namespace

// A negative count becomes 0. As the arrays start zeroed, each ring is hidden, with scale 0, until
// set_ring is called for it.
RingBatch::RingBatch(int32_t n)
    : count(n < 0 ? 0 : n),
      default_block(nullptr),
      common_block(nullptr),
      vertex_buffer(0),
      blocks(nullptr),
      transform_member(nullptr),
      colour_member(nullptr),
      draw_desc{},
      vertex_count(0) {
    fill_zeroed(positions, count);
    fill_zeroed(colours, count);
    fill_zeroed(scales, count);
    fill_zeroed(visible, count);
    fill_zeroed(ring_blocks, count);
    if (count > 0) {
        // This is raw heap memory on which no constructor runs, hence the clear of each block. If
        // the allocation fails, blocks stays null, and bind, build, draw and release all test for
        // that.
        blocks = static_cast<ConstantBlock*>(engine_heap().allocate(sizeof(ConstantBlock) * static_cast<size_t>(count)));
        if (blocks)
            for (int32_t i = 0; i < count; ++i) blocks[i].clear();
    }
}

RingBatch::~RingBatch() {
    positions.release();
    colours.release();
    scales.release();
    visible.release();
    ring_blocks.release();
    // GPU resources belong to release(); a batch destroyed without it only frees its memory.
    engine_heap().free(common_block);
    engine_heap().free(blocks);
}

void RingBatch::bind(RenderDevice* device) {
    default_block = g_render_system.global_default_block;
    if (!blocks) return;
    // One lookup serves all rings, so every block is created from the same layout. This is why the
    // members found in block 0 below hold for the others too.
    const ConstantBufferLayout* layout = ShaderLibrary::find_constant_buffer(device, kConstantBufferName, -1, 0);
    for (int32_t i = 0; i < count; ++i) blocks[i].create(device, layout, 0, nullptr);
    // Reset before the search, so that binding again does not keep pointers into an earlier layout
    // when the new one is absent or lacks a member.
    transform_member = colour_member = nullptr;
    const ConstantBufferLayout* l = count > 0 ? blocks[0].layout : nullptr;
    if (!l) return;
    // The table and the names are resolved from the address of the field that refers to them, so
    // the parameters are used in place; the two members kept are pointers into the layout, not
    // copies.
    const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&l->parameters));
    for (uint32_t p = 0; params && p < l->parameter_count; ++p) {
        const char* name = reinterpret_cast<const char*>(resolve_rel(&params[p].name));
        // The null test makes the first match win if a name occurs twice.
        if (!transform_member && name_equals_folded(name, kTransformName)) transform_member = &params[p];
        if (!colour_member && name_equals_folded(name, kColourName)) colour_member = &params[p];
    }
}

// Appends one ring as three bands from the outside in: a fade-in, the solid part and a fade-out.
// With a = 4, b = 5 and f = 0.5 they run from 5.5 to 5, 5 to 4 and 4 to 3.5.
void RingBatch::append_mesh(DynArray<16>& out, int32_t n, float a, float b, float f) {
    if (n < 1) return;
    const float step = 6.28318530717958f / static_cast<float>(n);
    // Stops the inner fade at the centre: with a = 0.2 and f = 0.5 the radius would be -0.3, which
    // puts vertices on the opposite side.
    const float r = a - f > 0.0f ? a - f : 0.0f;
    const struct {
        float first, second;
        uint32_t first_colour, second_colour;
    } bands[3] = {{b + f, b, kRingTransparent, kRingOpaque}, {b, a, kRingOpaque, kRingOpaque}, {a, r, kRingOpaque, kRingTransparent}};
    for (const auto& band : bands) {
        // The bound is inclusive so that the first angle is repeated and the band closes: n = 4
        // gives 5 pairs, 10 vertices a band and 30 a ring. Each band starts on the radius where
        // the last one ended, so the strip passes between them through triangles of practically no
        // area.
        for (int32_t i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) * step;
            const float c = std::cos(t), s = std::sin(t);
            out.push(RingVertex{c * band.first, 0.0f, s * band.first, band.first_colour});
            out.push(RingVertex{c * band.second, 0.0f, s * band.second, band.second_colour});
        }
    }
}

void RingBatch::build(RenderDevice* device, int32_t segments, float inner, float outer) {
    if (segments < 1) segments = 1;
    const int32_t per_ring = 6 * (segments + 1);
    DynArray<16> vertices;
    vertices.init(-1);
    vertices.reserve(per_ring * (count > 0 ? count : 1));
    for (int32_t i = 0; i < count; ++i) append_mesh(vertices, segments, inner, outer, kFeatherWidth);
    vertex_count = vertices.count;
    FixedName128 name;
    FixedName128::assign(&name, kVertexBufferName);
    // Build may be called again, for instance with other radii, so the earlier buffer is destroyed
    // before its handle is overwritten.
    if (vertex_buffer) device->destroy_buffer(vertex_buffer);
    vertex_buffer = vertices.count > 0 ? device->create_buffer(name, vertices.data, 16u * static_cast<uint32_t>(vertices.count),
                                                               kBufferVertex, 0, BufferFormatDesc{0, {}, 0}, kNoBuffer)
                                       : kNoBuffer;
    vertices.release();

    // Filled in after the buffer exists because it embeds the handle; a new buffer therefore
    // always needs a new common block as well. The stride of 16 is one vertex: three floats and a
    // packed colour.
    const RingVertexInput input{{0, 0, 1, 0}, 0, vertex_buffer.value, 16, 0};
    DrawBindings b{};
    draw_bindings_reset(b);
    b.vertex_input = &input.head;
    RenderStateBlock* program_block =
        RenderStateBlock::create(nullptr, static_cast<int32_t>(device->find_program(ring_program_id())), 0, 0, 0, nullptr,
                                 nullptr, &b);
    // Alpha blending over the target, depth tested but not written, no culling: made on this
    // batch's device, since state ids belong to the device whose caches hold them.
    BlendDesc blend;
    blend.blend_enable = 1;
    blend.src_color = 4;  // source alpha
    blend.dst_color = 5;  // one minus source alpha
    RenderStateBuilder builder{nullptr, device, {}};
    DepthStencilDesc depth{};
    depth.depth_test = 1;
    depth.depth_write = 0;
    depth.depth_func = 3;  // less or equal
    RenderStateBlock* blend_block = RenderStateBlock::create(nullptr, 0, device->get_blend_state(blend), 0, 0, nullptr, nullptr, nullptr);
    RenderStateBlock* depth_block = RenderStateBlock::create(nullptr, 0, 0, builder.depth_stencil_id(depth),
                                                             builder.rasterizer_id(RasterizerDesc{2, 2, 0, 0, 0, 0}), nullptr,
                                                             nullptr, nullptr);
    // Each part sets only its own share of the state. default_block is what bind stored, and is
    // still null if bind has not run.
    const RenderStateBlock* parts[4] = {program_block, blend_block, depth_block, default_block};
    engine_heap().free(common_block);
    common_block = RenderStateBlock::build(nullptr, 4, parts);
    // The three temporary parts are freed only after the merge has read them. default_block is
    // left alone, as it is borrowed from the render system.
    engine_heap().free(program_block);
    engine_heap().free(blend_block);
    engine_heap().free(depth_block);

    for (int32_t i = 0; i < count; ++i) {
        auto*& slot = ring_blocks.as<RenderStateBlock*>(i);
        // The old block is dropped and the slot nulled before the layout test, so a ring skipped
        // there holds null, which draw reads as having no block of its own.
        engine_heap().free(slot);
        slot = nullptr;
        if (!blocks || !blocks[i].layout) continue;
        DrawBindings rb{};
        draw_bindings_reset(rb);
        blocks[i].bind_to(rb);
        slot = RenderStateBlock::create(nullptr, 0, 0, 0, 0, nullptr, nullptr, &rb);
    }
    // The first value is the triangle count of a strip, its vertices minus two: 4 segments give 30
    // vertices and 28 triangles. One description fits all rings, since they differ only in their
    // constant blocks.
    draw_desc = DrawDesc{static_cast<uint32_t>(6 * (segments + 1) - 2), 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleStrip};
}

// Touches memory only and needs no device; the new values reach the GPU at the next draw. An index
// outside the batch is ignored.
void RingBatch::set_ring(bool is_visible, int32_t index, const float position[4], float scale, const float colour[4]) {
    if (index < 0 || index >= count) return;
    visible.as<uint8_t>(index) = is_visible ? 1 : 0;
    std::memcpy(positions.at(index), position, 16);
    scales.as<float>(index) = scale;
    std::memcpy(colours.at(index), colour, 16);
}

void RingBatch::draw(RenderContext& context, TextureHandle colour, TextureHandle depth, const PassViewport* viewport) {
    // Nothing is drawn before the first build, or between a release and the next build.
    if (!common_block || !blocks) return;
    RenderDevice* device = context.owner;
    CommandList recording(device, nullptr);
    RenderPass* pass = recording.begin_pass(1, nullptr, colour ? 1 : 0, &colour, depth, viewport, nullptr);
    DynArray<8> draws;
    draws.init(-1);
    for (int32_t i = 0; i < count; ++i) {
        if (!visible.as<uint8_t>(i)) continue;
        ConstantBlock& block = blocks[i];
        if (block.data) {
            const float s = scales.as<float>(i);
            const float* p = reinterpret_cast<const float*>(positions.at(i));
            // Uniform scale on the diagonal and the translation in elements 12 to 14; the
            // position's fourth value is not used. With scale 2 and position (1, 0, 3), the vertex
            // (5, 0, 0) lands at (11, 0, 3).
            const float m[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, p[0], p[1], p[2], 1};
            // The matrix takes 64 bytes and must fit whole: in an 80-byte block offset 16 is
            // written and offset 32 is skipped. A member that bind did not find is skipped too,
            // and the block is still uploaded.
            if (transform_member && transform_member->byte_offset + 64 <= block.size)
                std::memcpy(block.data + transform_member->byte_offset, m, 64);
            if (colour_member && colour_member->byte_offset + 16 <= block.size)
                std::memcpy(block.data + colour_member->byte_offset, colours.at(i), 16);
            // All uploads happen before the first draw is submitted, which works because each ring
            // has its own buffer; with a shared one, the last ring's values would replace the
            // others.
            context.upload_constant_buffer(block.handle);
        }
        const RenderStateBlock* parts[2] = {common_block, ring_blocks.as<RenderStateBlock*>(i)};
        uint8_t* command = recording.add_draw_blocks(draw_desc, parts[1] ? 2 : 1, parts);
        if (command) draws.push(command);
    }
    // With no visible ring the pass is not begun on the context at all.
    if (draws.count > 0 && pass) {
        context.begin_pass(*pass, nullptr);
        for (int32_t i = 0; i < draws.count; ++i) context.apply_state_key(draws.as<uint8_t*>(i));
    }
    // The commands are freed here one by one, after the last has been applied, because releasing
    // the list gives back only its array of pointers.
    for (int32_t i = 0; i < draws.count; ++i) engine_heap().free(draws.as<uint8_t*>(i));
    draws.release();
    if (pass) engine_heap().free(pass);
    CommandList::free_finished(recording.finish());
}

// Freed pointers are cleared, so a later release or the destructor does not free them twice, and
// the null common_block keeps draw idle. Drawing again takes a new bind and build; positions,
// scales, colours and visibility are kept.
void RingBatch::release(RenderDevice* device) {
    if (blocks)
        for (int32_t i = 0; i < count; ++i) blocks[i].release(device);
    for (int32_t i = 0; i < ring_blocks.count; ++i) {
        engine_heap().free(ring_blocks.as<RenderStateBlock*>(i));
        ring_blocks.as<RenderStateBlock*>(i) = nullptr;
    }
    engine_heap().free(common_block);
    common_block = nullptr;
    if (vertex_buffer) device->destroy_buffer(vertex_buffer);
    vertex_buffer = kNoBuffer;
    // The block array itself stays (emptied) so that the batch can be bound and built again.
    transform_member = colour_member = nullptr;
}
