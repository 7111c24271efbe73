/*
 * Turns batches of effect quads into indexed draws. The constructor prepares what stays the same
 * between frames: the index data, the state ids and the constant buffer templates. A frame then
 * goes through begin, any number of reserve and submit calls, and end; submit does nothing without
 * the command list that begin stores, and the recorded commands reach the context in end. The
 * frame counter that end advances decides when begin may recycle constant buffers. Lifetime is by
 * reference count, with destroy as the step that gives up the GPU objects.
 */
#include "effects/render/effect_renderer.h"

#include <cstdio>
#include <cstring>

#include "effects/render/effect_sprite_builder.h"
#include "render/render_device.h"
#include "render/render_state.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"

namespace {

// The vertex stream of one draw as a vertex input record: head, one offset, one handle, one
// stride.
struct EffectVertexInput {
    // The head must stay first: a draw's bindings receive a pointer to it alone, and the stream
    // fields are found behind it.
    VertexInputDesc head;
    uint32_t offset;
    uint16_t handle;
    uint8_t stride;
    uint8_t pad;
};
static_assert(sizeof(EffectVertexInput) == 16);

}  // namespace

// Each quad owns four vertices and becomes two triangles sharing the edge between corners 0 and 3.
// Quad 2 gives 11, 9, 8 and 11, 8, 10.
uint32_t effect_quad_index(int32_t quad, int32_t corner) {
    static constexpr uint32_t kPattern[6] = {3, 1, 0, 3, 0, 2};
    return static_cast<uint32_t>(quad) * 4 + kPattern[corner];
}

EffectRenderer::EffectRenderer(RenderDevice* device) : device_(device), context_(device->immediate) {
    vertex_buffer_.create(device, kRegionSize, kRegionCount, kBufferVertex, "effect vertices", BufferFormatDesc{0, {}, 0});
    projection_ = camera_ = camera_projection_ = EffectMat44::identity();

    auto* indices = static_cast<uint16_t*>(engine_heap().allocate(kIndexBytes));
    if (indices) {
        // The largest index is 3999 x 4 + 3 = 15,999, so 16 bits are enough. Raising the quad
        // capacity beyond 16,384 would overflow them.
        for (int32_t q = 0; q < kQuadCapacity; ++q)
            for (int32_t k = 0; k < 6; ++k) indices[q * 6 + k] = static_cast<uint16_t>(effect_quad_index(q, k));
        FixedName128 name;
        FixedName128::assign(&name, "effect indices");
        index_buffer_ = device->create_buffer(name, indices, kIndexBytes, kBufferIndex16, 0, BufferFormatDesc{0, {}, 0}, kNoBuffer);
        engine_heap().free(indices);
    }

    // The shader library has to be loaded before the renderer is built. Without it, or without the
    // technique, a pool has no template and its buffers start as zeros.
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    for (int32_t p = 0; p < kProgramCount; ++p) {
        programs_[p] = device->find_program(library_name_hash(kProgramNames[p]));
        EffectConstantPool& pool = pools_[p];
        pool.in_use.reserve(256);
        const int32_t technique = lib ? lib->find_technique(kProgramNames[p]) : -1;
        const ConstantBufferLayout* layout =
            technique >= 0 ? ShaderLibrary::find_constant_buffer(device, kConstantBufferName, technique, 0) : nullptr;
        pool.template_buffer = layout ? lib->constant_buffer_handle(layout->buffer_index) : kNoConstantBuffer;
        const ConstantBufferRecord* t = device->constant_buffer(pool.template_buffer);
        // The size is at least kConstantBytes because submit writes the first 136 bytes of the
        // shadow unchecked. A template of 160 bytes gives 160, one of 100 gives 144.
        pool.size = t && t->size >= kConstantBytes ? t->size : kConstantBytes;
    }

    RenderStateBuilder builder{nullptr, device, {}};
    for (uint32_t c = 0; c < 3; ++c) raster_ids_[c] = builder.rasterizer_id(RasterizerDesc{c, 2, 0, 0, 0, 0});
    // Engine factors: 0 zero, 1 one, 2 source colour, 4 source alpha, 5 one minus source alpha;
    // operations 0 add, 2 reverse subtract.
    const struct {
        uint8_t on;
        int32_t src, dst, op;
    } blends[5] = {{0, 1, 0, 0}, {1, 4, 5, 0}, {1, 4, 1, 0}, {1, 4, 1, 2}, {1, 0, 2, 0}};
    // In order these are opaque, alpha blend, additive, subtractive and multiply. For entry 1, a
    // source of 1.0 with alpha 0.25 over 0.4 gives 0.25 + 0.3 = 0.55; entry 3 gives destination
    // minus source times alpha.
    for (int i = 0; i < 5; ++i) {
        BlendDesc b;
        b.blend_enable = blends[i].on;
        b.src_color = blends[i].src;
        b.dst_color = blends[i].dst;
        b.color_op = blends[i].op;
        blend_ids_[i] = device->get_blend_state(b);
    }
    for (int t = 0; t < 2; ++t)
        for (int w = 0; w < 2; ++w) {
            DepthStencilDesc d{};
            d.depth_test = static_cast<uint8_t>(t);
            d.depth_write = static_cast<uint8_t>(w);
            // A fragment passes when its depth exceeds the stored one, so the projection must make
            // depth grow towards the viewer.
            d.depth_func = 4;  // greater
            depth_ids_[t][w] = builder.depth_stencil_id(d);
        }
    for (int f = 0; f < 2; ++f)
        for (int w = 0; w < 2; ++w) {
            SamplerDesc s{};
            // Filter 0: point throughout; filter 1: linear minification and magnification, point mips.
            s.min_filter = f == 0 ? 1 : 2;
            s.mag_filter = f == 0 ? 1 : 2;
            s.mip_filter = 1;
            s.address_u = s.address_v = s.address_w = w == 0 ? 0 : 2;
            s.max_lod = 255;
            sampler_ids_[f][w] = static_cast<uint16_t>(device->get_sampler_state(s));
        }
}

EffectRenderer::~EffectRenderer() { draws_.clear(); }

// The count is kept in a local because the object may be gone by the return. A caller that gets 0
// must not use the pointer again.
int32_t EffectRenderer::release() {
    const int32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

// The template buffers are left alone, since their handles come from the shader library. Other
// holders of a reference keep a live object, but one without its buffers.
void EffectRenderer::destroy() {
    if (index_buffer_) device_->destroy_buffer(index_buffer_);
    index_buffer_ = kNoBuffer;
    vertex_buffer_.destroy(device_);
    for (EffectConstantPool& pool : pools_) {
        for (ConstantBufferHandle h : pool.free) device_->destroy_constant_buffer(h);
        for (const EffectConstantPool::InUse& u : pool.in_use) device_->destroy_constant_buffer(u.handle);
        pool.free.clear();
        pool.in_use.clear();
    }
    // Must come last, as it may delete this object.
    release();
}

bool EffectRenderer::begin(CommandList* list, TextureHandle colour, TextureHandle depth, const RenderStateBlock* extra,
                           const PassViewport* viewport) {
    used_.store(0);
    // If mapping fails, reserve hands out null for the whole frame, yet begin still returns true.
    region_ = static_cast<uint8_t*>(vertex_buffer_.map(*context_));
    region_size_ = region_ ? vertex_buffer_.mapped_size : 0;
    extra_block_ = extra;
    command_list_ = list;
    pass_ = list ? list->begin_pass(0, nullptr, colour ? 1 : 0, &colour, depth, viewport, nullptr) : nullptr;
    last_constant_buffer_ = kNoConstantBuffer;
    // Moves old constant buffers to the free list and packs the rest down in place. One stamped in
    // frame 10 becomes free in frame 13, so that the GPU is done reading it before its contents
    // are overwritten.
    for (EffectConstantPool& pool : pools_) {
        size_t kept = 0;
        for (const EffectConstantPool::InUse& u : pool.in_use) {
            if (frame_counter_ - u.stamp >= kReuseFrames)
                pool.free.push_back(u.handle);
            else
                pool.in_use[kept++] = u;
        }
        pool.in_use.resize(kept);
    }
    return true;
}

ConstantBufferHandle EffectRenderer::acquire_constant_buffer(int32_t program) {
    EffectConstantPool& pool = pools_[program];
    ConstantBufferHandle h = kNoConstantBuffer;
    if (!pool.free.empty()) {
        h = pool.free.back();
        pool.free.pop_back();
    } else {
        // A new buffer starts from the template's contents, so bytes that submit does not write
        // keep the template's values. Recycled buffers keep what they last held.
        std::vector<uint8_t> initial(pool.size, 0);
        if (ConstantBufferRecord* t = device_->constant_buffer(pool.template_buffer))
            std::memcpy(initial.data(), t->shadow(), std::min(t->size, pool.size));
        FixedName128 name;
        FixedName128::assign(&name, kConstantBufferName);
        h = device_->create_constant_buffer(name, initial.data(), pool.size, 0x85, kNoConstantBuffer);
        if (h) ++constant_buffers_created_;
    }
    // The stamp starts the reuse delay. A failed creation is not tracked, and the caller gets the
    // null handle.
    if (h) pool.in_use.push_back({h, frame_counter_});
    return h;
}

void EffectRenderer::submit(const EffectDrawRecord& record, const EffectMat44& camera, const EffectMat44& projection) {
    if (!command_list_ || static_cast<int32_t>(draws_.size()) >= kMaxDraws) return;  // the 501st draw is skipped
    // Leftover vertices are dropped: 10 vertices make 2 quads. The cap is what the index buffer
    // covers.
    const int32_t quads = std::min(record.vertex_count / 4, kQuadCapacity);
    if (quads <= 0) return;
    const ConstantBufferHandle cb = acquire_constant_buffer(0);
    if (ConstantBufferRecord* r = device_->constant_buffer(cb)) {
        uint8_t* s = r->shadow();
        // Shadow layout: camera at byte 0, projection at 64, then the two flip floats at 128 and
        // 132. It must match the constant buffer the shader declares.
        std::memcpy(s, camera.m, 64);
        std::memcpy(s + 64, projection.m, 64);
        const float a = flip_mode_ == 1 ? 1.0f : 0.0f;
        const float b = flip_mode_ == 1 ? -1.0f : 1.0f;
        std::memcpy(s + 128, &a, 4);
        std::memcpy(s + 132, &b, 4);
        context_->upload_constant_buffer(cb);
    }
    last_constant_buffer_ = cb;
    frame_index_count_ += 6 * quads;

    // Indices outside their tables select entry 0.
    const auto pick = [](int32_t v, int32_t n) { return v >= 0 && v < n ? v : 0; };
    // The record's offset is the byte offset reserve gave for the whole buffer. Applying it to the
    // stream lets each draw use the index buffer from its start.
    const EffectVertexInput input{{0, index_buffer_.value, 1, 0}, static_cast<uint32_t>(record.vertex_offset),
                                  vertex_buffer_.buffer.value, static_cast<uint8_t>(sizeof(EffectVertex)), 0};
    DrawBindings b{};
    draw_bindings_reset(b);
    b.vertex_input = &input.head;
    b.constant_buffer_mask = 0x1;
    b.constant_buffers[0] = cb.value;
    b.sampler_mask = 0x1;
    b.samplers[0] = sampler_ids_[pick(record.filter, 2)][pick(record.wrap, 2)];
    if (record.texture) {
        const TextureHandle t = effect_texture_handle(record.texture, device_);
        if (t) {
            b.resource_set_mask = 0x1;
            b.resource_sets[0] = static_cast<uint16_t>(t.value | 0x4000);
        }
    }
    RenderStateBlock* block = RenderStateBlock::create(
        nullptr, static_cast<int32_t>(programs_[0]), blend_ids_[pick(record.blend, 5)],
        depth_ids_[record.depth_test ? 1 : 0][record.depth_write ? 1 : 0], raster_ids_[pick(record.cull, 3)], nullptr,
        nullptr, &b);
    // By now the draw has already taken a constant buffer and been added to the index count.
    if (!block) return;
    const RenderStateBlock* blocks[2];
    uint32_t n = 0;
    if (extra_block_) blocks[n++] = extra_block_;
    blocks[n++] = block;
    // The count is in triangles: 3 quads give 6, which read 18 indices.
    const DrawDesc draw{static_cast<uint32_t>(2 * quads), 0, 0, kNoBuffer, 0, 0, kDrawIndexed, kPrimitiveTriangleList};
    const uint8_t* command = command_list_->add_draw_blocks(draw, n, blocks);
    engine_heap().free(block);
    // A command that could not be added does not count towards the draw limit.
    if (command) draws_.push_back(command);
}

bool EffectRenderer::end() {
    // The vertices must be unmapped before the draws below read them.
    if (region_) {
        context_->unmap_buffer(&vertex_buffer_.range, vertex_buffer_.buffer);
        vertex_buffer_.mapped_flag = 0;
        region_ = nullptr;
    }
    // A frame without draws applies no pass.
    if (!draws_.empty() && pass_) {
        context_->begin_pass(*pass_, nullptr);
        for (const uint8_t* command : draws_) context_->apply_state_key(command);
    }
    pass_ = nullptr;
    draws_.clear();
    // The next frame writes to the other region, leaving this one to the GPU.
    vertex_buffer_.advance();
    used_.store(0);
    // Empty frames count too, so pooled buffers keep ageing.
    ++frame_counter_;
    frame_index_count_ = 0;
    command_list_ = nullptr;
    extra_block_ = nullptr;
    return false;
}

// Takes a row-vector view matrix, so the front is its third column and the position is the
// translation undone through the transposed rotation. With no rotation and a translation of (0, 0,
// 5) the camera sits at (0, 0, -5). This holds only while the 3x3 part has no scale. The combined
// camera_projection_ is not updated here.
void EffectRenderer::set_camera(const EffectMat44& m) {
    camera_ = m;
    camera_front_ = {m.m[0][2], m.m[1][2], m.m[2][2]};
    float p[3];
    for (int i = 0; i < 3; ++i) p[i] = -(m.m[3][0] * m.m[i][0] + m.m[3][1] * m.m[i][1] + m.m[3][2] * m.m[i][2]);
    camera_position_ = {p[0], p[1], p[2]};
}

int32_t EffectRenderer::aux_value() const {
    if (aux_value_available_) return aux_value_;
    std::printf("effect renderer: no aux value\n");
    return 0;
}

// The renderer keeps no pointer to the builders it makes, so the caller owns them.
EffectSpriteBuilder* EffectRenderer::create_sprite_builder() { return new EffectSpriteBuilder(this); }
EffectRingBuilder* EffectRenderer::create_ring_builder() { return new EffectRingBuilder(this); }
EffectRibbonBuilder* EffectRenderer::create_ribbon_builder() { return new EffectRibbonBuilder(this); }
EffectTrackBuilder* EffectRenderer::create_track_builder() { return new EffectTrackBuilder(this); }
