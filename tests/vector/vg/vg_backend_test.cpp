// The vector-graphics backend on the headless device: its device objects, the uniform blocks of
// fills, the convex and stencil pipelines seen in the per-draw snapshots, the fan-length limit,
// the vertex ring across flushes and fills too large for one upload.
#include <cmath>
#include <cstring>
#include <vector>

#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"
#include "vector/vg/vg_backend.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Device codes the snapshots carry.
constexpr uint32_t kD3dStencilIncr = 7, kD3dStencilDecr = 8, kD3dStencilZero = 2, kD3dStencilKeep = 1;
// The numbers equal the Direct3D 11 enumerants and have meaning only within their own enumeration:
// 8 is "always" as a comparison but "decrement" as a stencil operation.
constexpr uint32_t kD3dAlways = 8, kD3dNotEqual = 6;
constexpr uint32_t kD3dCullNone = 1, kD3dCullBack = 3;
constexpr uint32_t kD3dBlendOne = 2, kD3dBlendInvSrcAlpha = 6, kD3dBlendOpMin = 4;

// Gives each test a backend with an open 64 x 64 frame. Fills are only queued in the backend's
// arrays; end_frame turns them into device calls, which the helpers below read from the immediate
// context's log.
class VgBackendTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        // The library has to be loaded before the backend is set up, because the vector program is
        // found in it by name.
        ShaderLibraryWriter w = test_library_writer();
        ShaderLibraryWriter::Technique t;
        t.name = kVgProgramName;
        t.passes = {{{0x1, 1}, {0, 0}}};
        w.add_technique(t);
        ASSERT_EQ(load_library(w), 0);
        colour_ = device_->create_texture(test_name("vg colour"), kTextureRenderTarget | kTextureShaderResource, 64, 64, 1,
                                          1, 0, nullptr, kNoTexture, nullptr);
        depth_ = device_->create_texture(test_name("vg depth"), kTextureDepthStencil, 64, 64, 1, 1, 25, nullptr, kNoTexture, nullptr);
        ASSERT_NE(colour_.value, 0);
        ASSERT_NE(depth_.value, 0);
        // The arena hands out parts of this block, so it must outlive the scope and whatever was
        // allocated through it.
        block_ = static_cast<unsigned char*>(engine_heap().allocate(1 << 16, 16));
        arena_.init(block_, 1 << 16);
        scope_.begin(&arena_, 0);
        target_ = VgTarget{};
        // The target is filled in before the backend receives its address; the backend works
        // through this same object, and the tests read its buffers and offsets back.
        target_.device = device_;
        target_.arena = &scope_;
        target_.colour = colour_;
        target_.depth_stencil = depth_;
        backend_ = VgBackend::make(&target_, 3);
        ASSERT_NE(backend_, nullptr);
        // The argument 1 turns anti-aliasing on; tests that need exact vertex counts build a
        // second context with 0.
        ctx_ = VgContext::create(backend_->params(1));
        ASSERT_NE(ctx_, nullptr);
        ctx_->begin_frame(64, 64, 1);
    }
    // Runs in the reverse order of SetUp: the context goes while its target is still valid, and
    // the block is freed only after the arena scope has ended.
    void TearDown() override {
        VgContext::destroy(ctx_);
        target_.release();
        scope_.end();
        engine_heap().free(block_);
        ExecutionTest::TearDown();
    }
    // Adds one closed subpath to the current path and needs at least one point. It leaves
    // begin_path to the caller, so two calls in a row give a path with two polygons.
    void polygon(const std::vector<std::pair<float, float>>& pts) {
        ctx_->move_to(pts[0].first, pts[0].second);
        for (size_t i = 1; i < pts.size(); ++i) ctx_->line_to(pts[i].first, pts[i].second);
        ctx_->close_path();
    }
    // The pointers lead into the log itself, so they must be used before the log is cleared or
    // recorded into again.
    std::vector<const gpu::PipelineSnapshot*> draws() {
        std::vector<const gpu::PipelineSnapshot*> out;
        for (const gpu::PipelineSnapshot& s : GpuControl::snapshots(immediate())) out.push_back(&s);
        return out;
    }
    // Maps of the vertex ring (constant-buffer uploads map too).
    std::vector<const gpu::GpuCall*> vertex_maps() {
        std::vector<const gpu::GpuCall*> out;
        // The buffer is looked up on each call, since a test may have rebuilt the target's device
        // objects.
        const void* vb = device_->buffer(target_.vertex_buffer)->buffer;
        for (const gpu::GpuCall* c : calls_of(GpuCallOp::kMap))
            if (!c->objects.empty() && c->objects[0] == vb) out.push_back(c);
        return out;
    }
    std::vector<const gpu::GpuCall*> calls_of(GpuCallOp op) {
        std::vector<const gpu::GpuCall*> out;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == op) out.push_back(&c);
        return out;
    }

    TextureHandle colour_ = kNoTexture, depth_ = kNoTexture;
    unsigned char* block_ = nullptr;
    Arena arena_{};
    ArenaScope scope_;
    // Shared by the backend and the tests: it carries the device handles as well as the ring's
    // write position, which one test moves by hand.
    VgTarget target_{};
    VgBackend* backend_ = nullptr;
    VgContext* ctx_ = nullptr;
};

TEST_F(VgBackendTest, DeviceObjectsAndTheFanIndexBuffer) {
    EXPECT_NE(target_.program, 0u);
    const BufferEntry* vb = device_->buffer(target_.vertex_buffer);
    ASSERT_NE(vb, nullptr);
    // 0xFFFF0 is 1,048,560 bytes, or 65,535 vertices of 16 bytes.
    EXPECT_EQ(vb->size, 0xFFFF0u);
    const BufferEntry* ib = device_->buffer(target_.fan_indices);
    ASSERT_NE(ib, nullptr);
    // 65,535 indices of two bytes make exactly 21,845 triangles.
    EXPECT_EQ(ib->size, 65535u * 2);
    std::vector<uint16_t> indices(65535);
    std::memcpy(indices.data(), ib->buffer->data(), 65535 * 2);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 9), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    // ... and so on to the last triangle (0, 21845, 21846), which ends the buffer.
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 3, indices.end()), (std::vector<uint16_t>{0, 21845, 21846}));
    // Triangle k is (0, k + 1, k + 2): every triangle shares vertex 0, so one fixed buffer serves
    // fans of different lengths.
    for (int i = 0; i < 65535; i += 3)
        ASSERT_TRUE(indices[i] == 0 && indices[i + 1] == i / 3 + 1 && indices[i + 2] == i / 3 + 2) << "triangle " << i / 3;
    EXPECT_EQ(backend_->call_capacity, 256);
    EXPECT_EQ(backend_->path_capacity, 32768);
    EXPECT_EQ(backend_->vertex_capacity, 262144);
    EXPECT_EQ(backend_->uniform_capacity, 256);
    EXPECT_EQ(backend_->uniform_stride, 256);

    // The frame's viewport reaches the view block as floats 16 and 17.
    const ConstantBufferRecord* view = device_->constant_buffer(target_.view_block);
    ASSERT_NE(view, nullptr);
    // Just long enough to reach floats 16 and 17; the 64s come from begin_frame in SetUp.
    float f[18];
    std::memcpy(f, const_cast<ConstantBufferRecord*>(view)->shadow(), sizeof f);
    EXPECT_EQ(f[16], 64.0f);
    EXPECT_EQ(f[17], 64.0f);

    // Textures are bookkeeping only.
    EXPECT_EQ(VgBackend::create_texture(backend_, 1, 8, 4, 0, nullptr), 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(VgBackend::texture_size(backend_, 1, &w, &h), 1);
    EXPECT_EQ(w, 8);
    // No texture 2 was created, so the deletion reports 0.
    EXPECT_EQ(VgBackend::delete_texture(backend_, 2), 0);
}

TEST_F(VgBackendTest, FillCallsAndTheirUniformBlocks) {
    ctx_->fill_colour_rgba(255, 0, 0, 128);
    ctx_->begin_path();
    polygon({{2, 2}, {30, 2}, {16, 30}});
    ctx_->fill();
    ASSERT_EQ(backend_->call_count, 1);
    const VgCall& c = backend_->calls[0];
    EXPECT_EQ(c.type, kVgCallConvexFill);
    // Even a convex fill stores the six vertices of its cover quad, although its draw uses only
    // the fan.
    EXPECT_EQ(c.triangle_count, 6);
    EXPECT_EQ(backend_->uniform_count, 1);
    const VgUniforms* u = backend_->uniform_at(c.uniform_offset);
    // Red 255 is 1.0 and is multiplied by the alpha 128 / 255, so red and alpha come out equal.
    EXPECT_FLOAT_EQ(u->inner_colour[0], 128.0f / 255.0f) << "premultiplied";
    EXPECT_FLOAT_EQ(u->inner_colour[3], 128.0f / 255.0f);
    EXPECT_EQ(u->stroke_threshold, -1.0f);
    EXPECT_EQ(u->stroke_multiplier, 1.0f);
    EXPECT_EQ(u->scissor_extent[0], 1.0f) << "no scissor";
    EXPECT_EQ(u->feather[0], 1.0f);
    float bytes[64];
    // Reading the block as raw floats checks the byte offsets that the shader relies on, which
    // access by field name would not.
    std::memcpy(bytes, u, 256);
    EXPECT_EQ(bytes[61], -1.0f) << "the threshold is at byte 244";
    // The cover quad spans the bounds.
    const VgVertex* q = backend_->vertices + c.triangle_offset;
    // The triangle spans 2 to 30 on both axes. The quad starts at the left edge with the largest y
    // and ends at the smallest y.
    EXPECT_EQ(q[0].x, 2.0f);
    EXPECT_EQ(q[0].y, 30.0f);
    EXPECT_EQ(q[5].y, 2.0f);

    ctx_->begin_path();
    polygon({{2, 2}, {10, 2}, {6, 10}});
    polygon({{20, 2}, {30, 2}, {25, 10}});
    ctx_->fill();
    // Nothing has been flushed since the first fill, so its call and uniform block are still
    // counted here.
    ASSERT_EQ(backend_->call_count, 2);
    EXPECT_EQ(backend_->calls[1].type, kVgCallFill) << "two convex paths take the stencil path";
    // One block from the convex fill plus two from this one: the first for the stencil pass, the
    // second for the cover.
    EXPECT_EQ(backend_->uniform_count, 3);
    const VgUniforms* first = backend_->uniform_at(backend_->calls[1].uniform_offset);
    EXPECT_EQ(first->stroke_threshold, -1.0f);
    EXPECT_EQ(first->inner_colour[3], 0.0f) << "the stencil block carries no paint";
    VgBackend::cancel(backend_);
    EXPECT_EQ(backend_->call_count, 0);
    EXPECT_EQ(backend_->vertex_count, 0);
}

TEST_F(VgBackendTest, ConvexFillsDrawDirectlyWithPipelineCOrMaskD) {
    ctx_->fill_colour_rgba(255, 255, 255, 255);
    ctx_->begin_path();
    polygon({{2, 2}, {30, 2}, {30, 30}, {2, 30}});
    ctx_->fill();
    // The path survives fill(), so the second fill covers the same square, now as a mask.
    ctx_->mask_gradient(0, 0, 0, 64, 255, 0);
    ctx_->fill();
    // Cleared just before the flush, so that uploads and state changes from the set-up do not
    // count.
    GpuControl::clear_log(immediate());
    ctx_->end_frame();
    const auto d = draws();
    ASSERT_EQ(d.size(), 2u) << "one draw per convex fill, no stencil or cover pass";
    for (const gpu::PipelineSnapshot* s : d) {
        EXPECT_EQ(s->op, GpuCallOp::kDrawIndexed);
        ASSERT_NE(s->state.depth_stencil, nullptr);
        EXPECT_FALSE(s->state.depth_stencil->desc().stencil_enable);
        EXPECT_FALSE(s->state.depth_stencil->desc().depth_enable);
        ASSERT_NE(s->state.rasterizer, nullptr);
        EXPECT_EQ(s->state.rasterizer->desc().cull_mode, kD3dCullBack);
        EXPECT_EQ(s->state.index_buffer, device_->buffer(target_.fan_indices)->buffer);
    }
    const auto& c = d[0]->state.blend->desc().render_target[0];
    EXPECT_TRUE(c.blend_enable);
    // The source factor is one because the colours are already multiplied by alpha; source alpha
    // would darken them twice.
    EXPECT_EQ(c.src_blend, kD3dBlendOne);
    EXPECT_EQ(c.dest_blend, kD3dBlendInvSrcAlpha);
    EXPECT_EQ(c.render_target_write_mask, 0xF);
    const auto& m = d[1]->state.blend->desc().render_target[0];
    EXPECT_EQ(m.render_target_write_mask, 0x8) << "the mask writes alpha only";
    // With the minimum operation a mask can lower the alpha already in the target but never raise
    // it.
    EXPECT_EQ(m.blend_op_alpha, kD3dBlendOpMin);
    // Four fill vertices: two triangles, six indices.
    const auto indexed = calls_of(GpuCallOp::kDrawIndexed);
    ASSERT_EQ(indexed.size(), 2u);
    // A fan of n vertices takes 3 x (n - 2) indices: 3 x 2 = 6.
    EXPECT_EQ(indexed[0]->count, 6u);
}

TEST_F(VgBackendTest, StencilFillsCountCoverageThenCoverWhereItIsNotZero) {
    ctx_->begin_path();
    polygon({{2, 2}, {10, 2}, {6, 10}});
    polygon({{20, 2}, {30, 2}, {25, 10}});
    ctx_->fill();
    GpuControl::clear_log(immediate());
    ctx_->end_frame();
    const auto d = draws();
    // Each path gets a stencil draw of its own, while a single quad covers both.
    ASSERT_EQ(d.size(), 3u) << "two stencil draws and one cover";
    for (int i = 0; i < 2; ++i) {
        const gpu::DepthStencilDesc& ds = d[i]->state.depth_stencil->desc();
        EXPECT_TRUE(ds.stencil_enable);
        EXPECT_EQ(ds.stencil_write_mask, 0xFF);
        EXPECT_EQ(ds.front_face.stencil_func, kD3dAlways);
        EXPECT_EQ(ds.front_face.stencil_pass_op, kD3dStencilIncr);
        // Front faces count up and back faces down, so areas wound in opposite directions cancel
        // to zero and stay unpainted, as the non-zero rule demands.
        EXPECT_EQ(ds.back_face.stencil_pass_op, kD3dStencilDecr);
        EXPECT_EQ(ds.front_face.stencil_fail_op, kD3dStencilKeep);
        EXPECT_EQ(d[i]->state.blend->desc().render_target[0].render_target_write_mask, 0) << "no colour";
        // Culling must be off here, or one of the two winding directions would never be counted.
        EXPECT_EQ(d[i]->state.rasterizer->desc().cull_mode, kD3dCullNone);
    }
    EXPECT_EQ(d[2]->op, GpuCallOp::kDraw);
    const gpu::DepthStencilDesc& cover = d[2]->state.depth_stencil->desc();
    EXPECT_EQ(cover.front_face.stencil_func, kD3dNotEqual);
    // Painting a pixel also resets its count, so a later stencil fill does not inherit the
    // coverage of this one.
    EXPECT_EQ(cover.front_face.stencil_pass_op, kD3dStencilZero);
    EXPECT_EQ(cover.back_face.stencil_fail_op, kD3dStencilZero);
    EXPECT_EQ(calls_of(GpuCallOp::kDraw)[0]->count, 6u);
    // The first stencil pass clears the stencil to 0.
    const auto clears = calls_of(GpuCallOp::kClearDepthStencilView);
    // One clear for two stencil draws: a second clear between them would erase the coverage of the
    // first path.
    ASSERT_EQ(clears.size(), 1u);
}

TEST_F(VgBackendTest, FansLongerThanTheIndexBufferAreSkipped) {
    // Fill vertices without anti-aliasing are the points themselves: a polygon of n points.
    VgContext::destroy(ctx_);
    // The fixture's context adds anti-aliasing vertices, so it is replaced by one made with
    // params(0).
    backend_ = VgBackend::make(&target_, 3);
    target_.release();
    ctx_ = VgContext::create(backend_->params(0));
    ASSERT_NE(ctx_, nullptr);
    ctx_->begin_frame(64, 64, 1);
    // The two sizes sit on either side of the limit: 21,846 points need 65,532 indices and are
    // drawn, 21,847 need 65,535. That equals the buffer's length but is still skipped.
    for (int32_t n : {21846, 21847}) {
        ctx_->begin_path();
        // A convex polygon of n points on a circle (radius large enough to keep points apart).
        for (int32_t i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            // Neighbouring points are about 5.7 units apart (2 x pi x 20,000 / 21,846). The shape
            // lies far outside the 64 x 64 target, which does not matter as only the recorded
            // calls are checked.
            const float x = static_cast<float>(30000 + 20000 * std::cos(a)), y = static_cast<float>(30000 + 20000 * std::sin(a));
            if (i == 0)
                ctx_->move_to(x, y);
            else
                ctx_->line_to(x, y);
        }
        ctx_->close_path();
        ctx_->fill();
        // Guards the premise: had the path code merged close points, the fan would miss the size
        // under test.
        ASSERT_EQ(ctx_->cache->paths[0].fill_count, n);
        GpuControl::clear_log(immediate());
        ctx_->end_frame();
        const auto indexed = calls_of(GpuCallOp::kDrawIndexed);
        if (n == 21846) {
            ASSERT_EQ(indexed.size(), 1u);
            EXPECT_EQ(indexed[0]->count, 3u * 21844);
        } else {
            EXPECT_TRUE(indexed.empty()) << "3 x 21,845 indices do not fit below 65,535";
        }
    }
}

TEST_F(VgBackendTest, TwoFlushesFollowEachOtherInTheRingAndAFullRingDiscards) {
    auto one_fill = [&] {
        ctx_->begin_path();
        polygon({{2, 2}, {30, 2}, {16, 30}});
        ctx_->fill();
        // Read while the fill is still queued, before end_frame consumes the vertices.
        const int32_t n = backend_->vertex_count;
        ctx_->end_frame();
        return n;
    };
    const int32_t n = one_fill();
    EXPECT_EQ(target_.base_offset, 0u);
    one_fill();
    // base_offset is where the latest upload starts, in bytes, so the second one begins right
    // after the n vertices of the first.
    EXPECT_EQ(target_.base_offset, static_cast<uint32_t>(n) * 16) << "appended after the first flush";
    // Leaves room for a single 16-byte vertex, less than any fill needs, so the next upload has to
    // wrap.
    target_.vertex_write_offset = 0xFFFF0 - 16;
    GpuControl::clear_log(immediate());
    one_fill();
    EXPECT_EQ(target_.base_offset, 0u) << "a full ring starts again at 0";
    const auto maps = vertex_maps();
    ASSERT_FALSE(maps.empty());
    // On a wrap the device may still be reading older vertices; discard asks for fresh memory
    // instead of overwriting them.
    EXPECT_EQ(maps.back()->args[0], 4u) << "mapped with discard";
}

TEST_F(VgBackendTest, FlushesBeyondOneUploadDrawInPiecesAndSkipOversizedCalls) {
    // Four fills of about 20,000 vertices each: two pieces, every fill drawn once.
    VgContext::destroy(ctx_);
    backend_ = VgBackend::make(&target_, 3);
    target_.release();
    ctx_ = VgContext::create(backend_->params(0));
    ASSERT_NE(ctx_, nullptr);
    ctx_->begin_frame(64, 64, 1);
    auto big_fill = [&](int32_t n) {
        ctx_->begin_path();
        for (int32_t i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            // The larger radius keeps even 70,000 points about 2.7 units apart.
            const float x = static_cast<float>(40000 + 30000 * std::cos(a)), y = static_cast<float>(40000 + 30000 * std::sin(a));
            if (i == 0)
                ctx_->move_to(x, y);
            else
                ctx_->line_to(x, y);
        }
        ctx_->close_path();
        ctx_->fill();
    };
    for (int k = 0; k < 4; ++k) big_fill(20000);
    // Makes sure that the four fills together exceed the 65,535 vertices of one upload.
    ASSERT_GT(backend_->vertex_count, 65535);
    GpuControl::clear_log(immediate());
    ctx_->end_frame();
    EXPECT_EQ(calls_of(GpuCallOp::kDrawIndexed).size(), 4u) << "every fill drawn, in pieces";
    // Three fills come to about 60,000 vertices and fit one upload; the fourth would pass 65,535
    // and goes into a second. The split falls between calls, never inside one.
    EXPECT_EQ(vertex_maps().size(), 2u);
    EXPECT_EQ(backend_->skipped_flushes, 0u);

    // One call larger than an upload is skipped and reported; the next is drawn.
    big_fill(70000);
    big_fill(3000);
    GpuControl::clear_log(immediate());
    ctx_->end_frame();
    // The counter rises once for the dropped call, and the 3,000-point fill queued behind it in
    // the same flush is still drawn.
    EXPECT_EQ(backend_->skipped_flushes, 1u);
    EXPECT_EQ(calls_of(GpuCallOp::kDrawIndexed).size(), 1u);
}

}  // namespace
