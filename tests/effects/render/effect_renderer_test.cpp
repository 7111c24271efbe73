// The effect renderer and the sprite builder on the headless device: what reaches the call log,
// the per-draw snapshots and the mapped vertex region.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "anim/named_resource.h"
#include "effects/render/effect_renderer.h"
#include "effects/render/effect_sprite_builder.h"
#include "script/binding/arena.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;
using namespace effect_test;

namespace {

// Fixture for the sprite, ring, ribbon and track tests. A test calls begin(), drives a builder or
// the manager, reads the vertices while the region is still mapped, calls end() on the renderer
// and then looks at the call log and the draw snapshots.
class EffectRendererTest : public ExecutionTest {
protected:
    // The shader library has to be loaded before the renderer is constructed, and the arena scope
    // begun before the command list that takes it.
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        // The buffer holds the camera at byte 0, the projection at byte 64 and two floats at byte
        // 128. The 0xEE filling is unlike any value the tests expect there, so a part the renderer
        // leaves unwritten does not pass for a written one.
        const uint32_t cb = w.add_constant_buffer(0, std::vector<uint8_t>(160, 0xEE));
        for (const char* name : EffectRenderer::kProgramNames) {
            ShaderLibraryWriter::Technique t;
            t.name = name;
            t.passes = {{{0x1, 1}, {0, 0}}};
            t.layouts = {{EffectRenderer::kConstantBufferName, 0, cb, {}}};
            w.add_technique(t);
        }
        ASSERT_EQ(load_library(w), 0);
        arena_.init(region_.data(), region_.size());
        scope_.begin(&arena_, 0);
        list_ = std::make_unique<CommandList>(device_, &scope_);
        renderer_ = new EffectRenderer(device_);
        target_ = texture(kTextureRenderTarget | kTextureShaderResource);
    }
    // Teardown runs against the order of construction: the renderer goes while its device still
    // exists, the command list before the scope it was built on, and the base fixture, which holds
    // the device, last.
    void TearDown() override {
        delete manager_owned_builder_;
        renderer_->destroy();
        list_.reset();
        scope_.end();
        ExecutionTest::TearDown();
    }
    // The pointers refer to entries of the device's log, which begin() clears, so a result must be
    // used before the next frame is started.
    std::vector<const gpu::GpuCall*> calls(GpuCallOp op) {
        std::vector<const gpu::GpuCall*> out;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == op) out.push_back(&c);
        return out;
    }
    // Keeps the snapshots of indexed draws alone, so that entry i here belongs to entry i of
    // calls(kDrawIndexed).
    std::vector<const gpu::PipelineSnapshot*> draw_snapshots() {
        std::vector<const gpu::PipelineSnapshot*> out;
        for (const gpu::PipelineSnapshot& s : GpuControl::snapshots(immediate()))
            if (s.op == GpuCallOp::kDrawIndexed) out.push_back(&s);
        return out;
    }
    // Clearing the log first makes later counts cover a single frame. A failed ASSERT in here
    // leaves this helper but not the calling test, which runs on without a started frame.
    void begin() {
        GpuControl::clear_log(immediate());
        ASSERT_TRUE(renderer_->begin(list_.get(), target_, kNoTexture, nullptr, nullptr));
    }
    // A unit quad with unaltered axes, moved to (x, y, z): rows 0 to 2 of the transform are the
    // axes, row 3 the position. Corners run (-,-), (+,-), (-,+), (+,+), the order in which the
    // vertices are written. The low colour byte is the corner number and the high byte an alpha of
    // 255, so corner 2 is stored as the bytes 2, 0, 0, 255.
    EffectSpriteInstance quad_at(float x, float y, float z) {
        EffectSpriteInstance i = EffectSpriteInstance::empty();
        const float t[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}};
        std::memcpy(i.transform, t, sizeof t);
        const EffectVec2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
        for (int c = 0; c < 4; ++c) {
            i.corner_positions[c] = corners[c];
            i.corner_colours[c] = 0xFF000000u | static_cast<uint32_t>(c);
        }
        return i;
    }
    // Takes a byte offset into the whole vertex buffer, while region() points at the current half,
    // hence the subtraction. In a frame whose base is 0x100000, offset 0x100060 would be byte 96
    // of the mapped memory. Call it between begin() and end(), as the region is unmapped
    // afterwards.
    const EffectVertex* vertices(int32_t offset) const {
        return reinterpret_cast<const EffectVertex*>(renderer_->region() + (offset - static_cast<int32_t>(renderer_->region_base())));
    }

    // Backing memory of the arena. It is declared ahead of the arena and the scope and so outlives
    // both.
    std::vector<uint8_t> region_ = std::vector<uint8_t>(1 << 20);
    Arena arena_{};
    ArenaScope scope_{};
    std::unique_ptr<CommandList> list_;
    EffectRenderer* renderer_ = nullptr;
    EffectSpriteBuilder* manager_owned_builder_ = nullptr;
    TextureHandle target_ = kNoTexture;
};

TEST_F(EffectRendererTest, BuffersProgramsAndIndexPattern) {
    ASSERT_NE(renderer_->vertex_buffer().value, 0);
    ASSERT_NE(renderer_->index_buffer().value, 0);
    // Two regions of 1 MiB, written in alternate frames. The index buffer holds 4000 quads x 6
    // indices x 2 bytes = 48000 bytes; 16-bit indices suffice because the highest vertex is 4 *
    // 3999 + 3 = 15999.
    EXPECT_EQ(device_->buffer(renderer_->vertex_buffer())->size, 2u * 0x100000u);
    EXPECT_EQ(device_->buffer(renderer_->index_buffer())->size, 48000u);
    for (int p = 0; p < EffectRenderer::kProgramCount; ++p) EXPECT_NE(renderer_->program(p), 0u) << p;
    EXPECT_NE(renderer_->pool(0).template_buffer, kNoConstantBuffer);
    // Quad q owns vertices 4q to 4q + 3 and is drawn as the triangles (3, 1, 0) and (3, 0, 2),
    // each offset by 4q. For q = 3999 the offset is 15996. The builders' vertex order has to fit
    // this pattern.
    const uint32_t first[6] = {3, 1, 0, 3, 0, 2};
    const uint32_t last[6] = {15999, 15997, 15996, 15999, 15996, 15998};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(effect_quad_index(0, k), first[k]);
        EXPECT_EQ(effect_quad_index(3999, k), last[k]);
    }
    EXPECT_EQ(renderer_->quad_capacity(), 4000);
}

// The region is mapped at begin(), before it is known whether anything will be drawn, so end()
// must unmap it even in an empty frame. Its false result says that nothing was submitted, and in
// that case no render target is bound.
TEST_F(EffectRendererTest, AFrameWithoutSubmitUnmapsAndAppliesNoPass) {
    begin();
    EXPECT_TRUE(renderer_->mapped());
    EXPECT_FALSE(renderer_->end());
    EXPECT_FALSE(renderer_->mapped());
    EXPECT_EQ(calls(GpuCallOp::kUnmap).size(), 1u);
    EXPECT_TRUE(calls(GpuCallOp::kOmSetRenderTargets).empty());
    EXPECT_TRUE(calls(GpuCallOp::kDrawIndexed).empty());
    // The next frame writes the other region.
    EXPECT_EQ(renderer_->region_base(), 0x100000u);
}

TEST_F(EffectRendererTest, SpriteBatchReachesTheLogWithOffsetsCountsAndStates) {
    EffectSpriteBuilder builder(renderer_);
    EffectSpriteParams params;
    // Mode 2 takes the quad's axes from the instance's transform and not from the camera. The
    // camera scaled by 2 therefore leaves the vertices alone and shows up in the constant buffer
    // only.
    params.billboard = 2;
    params.blend = 1;
    params.depth_test = 1;
    EffectMat44 cam{};
    for (int i = 0; i < 4; ++i) cam.m[i][i] = 2.0f;
    renderer_->set_camera(cam);
    begin();
    // A first batch of one quad, then a second of three.
    builder.begin(params, 1, nullptr);
    builder.render(params, quad_at(1, 2, 3), nullptr);
    const EffectVertex* v = vertices(0);
    // Corner plus position: (-0.5, -0.5) + (1, 2) = (0.5, 1.5), and so on in corner order.
    const float expected[4][2] = {{0.5f, 1.5f}, {1.5f, 1.5f}, {0.5f, 2.5f}, {1.5f, 2.5f}};
    // The texture's v runs against the quad's y: the two lower corners get v = 1, the two upper
    // ones v = 0.
    const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(v[c].x, expected[c][0]) << c;
        EXPECT_FLOAT_EQ(v[c].y, expected[c][1]) << c;
        EXPECT_FLOAT_EQ(v[c].z, 3.0f);
        EXPECT_EQ(v[c].colour[0], c);
        EXPECT_EQ(v[c].colour[3], 255);
        EXPECT_EQ(v[c].u, uv[c][0]);
        EXPECT_EQ(v[c].v, uv[c][1]);
    }
    builder.end(params, nullptr);
    builder.begin(params, 3, nullptr);
    for (int i = 0; i < 3; ++i) builder.render(params, quad_at(0, 0, static_cast<float>(i)), nullptr);
    builder.end(params, nullptr);
    EXPECT_EQ(renderer_->draw_count(), 2);
    // One quad and three quads at 6 indices each: 6 + 18 = 24.
    EXPECT_EQ(renderer_->frame_index_count(), 24);
    const uint8_t* shadow = device_->constant_buffer(renderer_->last_constant_buffer())->shadow();
    float floats[2];
    std::memcpy(floats, shadow + 128, 8);
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[1], 1.0f);
    float m00;
    std::memcpy(&m00, shadow, 4);
    EXPECT_EQ(m00, 2.0f);  // the camera at byte 0
    std::memcpy(&m00, shadow + 64, 4);
    EXPECT_EQ(m00, 1.0f);  // the identity projection at byte 64
    renderer_->end();

    const std::vector<const gpu::GpuCall*> draws = calls(GpuCallOp::kDrawIndexed);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->count, 6u);
    EXPECT_EQ(draws[1]->count, 18u);
    const std::vector<const gpu::PipelineSnapshot*> snaps = draw_snapshots();
    ASSERT_EQ(snaps.size(), 2u);
    // Batches share one vertex region and differ in the bound byte offset. The first quad took 4
    // vertices x 24 bytes = 96 bytes, so the second batch starts there, and its vertices again
    // count from 0 as the fixed index pattern requires.
    EXPECT_EQ(snaps[0]->state.vertex_offsets[0], 0u);
    EXPECT_EQ(snaps[1]->state.vertex_offsets[0], 96u);
    EXPECT_EQ(snaps[0]->state.vertex_strides[0], 24u);
    EXPECT_EQ(snaps[0]->state.index_buffer, device_->buffer(renderer_->index_buffer())->buffer);
    // Blend 1: source alpha over one minus source alpha; depth test on with "greater", no writes.
    ASSERT_NE(snaps[0]->state.blend, nullptr);
    const gpu::RenderTargetBlendDesc& blend = snaps[0]->state.blend->desc().render_target[0];
    EXPECT_TRUE(blend.blend_enable);
    EXPECT_EQ(blend.src_blend, static_cast<uint32_t>(gpu::kBlendSrcAlpha));
    EXPECT_EQ(blend.dest_blend, static_cast<uint32_t>(gpu::kBlendInvSrcAlpha));
    ASSERT_NE(snaps[0]->state.depth_stencil, nullptr);
    const gpu::DepthStencilDesc& depth = snaps[0]->state.depth_stencil->desc();
    EXPECT_TRUE(depth.depth_enable);
    EXPECT_EQ(depth.depth_func, static_cast<uint32_t>(gpu::kComparisonGreater));
    EXPECT_EQ(depth.depth_write_mask, 0u);
}

// One draw per frame needs one constant buffer per frame. The first three frames create a new one
// each, and the fourth takes the first one up again. Reuse any earlier would leave fewer than
// three created and would overwrite data of a frame that may still be in flight.
TEST_F(EffectRendererTest, ConstantBuffersAreReusedInTheFourthFrame) {
    EffectSpriteBuilder builder(renderer_);
    EffectSpriteParams params;
    params.billboard = 2;
    std::vector<ConstantBufferHandle> used;
    for (int frame = 0; frame < 4; ++frame) {
        begin();
        builder.begin(params, 1, nullptr);
        builder.render(params, quad_at(0, 0, 0), nullptr);
        builder.end(params, nullptr);
        used.push_back(renderer_->last_constant_buffer());
        renderer_->end();
    }
    EXPECT_EQ(renderer_->constant_buffers_created(), 3);
    EXPECT_EQ(used[3], used[0]);
    EXPECT_NE(used[1], used[0]);
    EXPECT_NE(used[2], used[1]);
}

TEST_F(EffectRendererTest, CapacityLimitsAndOutOfTableIndices) {
    EffectSpriteBuilder builder(renderer_);
    EffectSpriteParams params;
    params.billboard = 2;
    params.blend = 99;  // outside the table: entry 0
    params.filter = -3;
    params.texture_index = 7;  // no texture source: no texture
    begin();
    builder.begin(params, 4001, nullptr);
    // The index buffer serves 4000 quads in one draw, so the 4001st instance is dropped and the
    // batch still draws. The vertex region is not the limit here: 4000 quads x 96 bytes = 384000
    // of its 1048576 bytes.
    for (int i = 0; i < 4001; ++i) builder.render(params, quad_at(0, 0, 0), nullptr);
    EXPECT_EQ(builder.quads(), 4000);
    builder.end(params, nullptr);
    // Sorted: every instance kept until the end, the first 4,000 in sort order drawn.
    params.sort_mode = 1;
    builder.begin(params, 4001, nullptr);
    // The depths rise from 0 to 4000, so the instance cut off is the one that sorts last.
    for (int i = 0; i < 4001; ++i) builder.render(params, quad_at(0, 0, static_cast<float>(i)), nullptr);
    builder.end(params, nullptr);
    EXPECT_EQ(builder.quads(), 4000);
    // An empty batch submits nothing.
    builder.begin(params, 0, nullptr);
    builder.end(params, nullptr);
    EXPECT_EQ(renderer_->draw_count(), 2);
    // A reservation past the region fails and writes nowhere.
    int32_t offset = -5;
    // No free space can hold a full region after two batches. The offset is overwritten even on
    // failure, so callers must test the returned pointer and not the offset. That the value is the
    // 8000th quad's offset, 767904, also shows that sprites reserve quad by quad.
    EXPECT_EQ(renderer_->reserve(0x100000, &offset), nullptr);
    EXPECT_EQ(offset, 96 * 7999);  // the last good offset: the last quad of the second batch
    // Draws beyond 500 in a frame are skipped.
    EffectDrawRecord r{};
    r.vertex_count = 4;
    // Two draws are already counted, so 498 of these 600 are accepted and 102 are skipped. The
    // limit belongs to the frame, not to a batch.
    for (int i = 0; i < 600; ++i) renderer_->submit(r, renderer_->camera(), renderer_->projection());
    EXPECT_EQ(renderer_->draw_count(), 500);
    renderer_->end();
    EXPECT_EQ(calls(GpuCallOp::kDrawIndexed).size(), 500u);
}

TEST_F(EffectRendererTest, SortedBatchDrawsInAscendingKeyOrder) {
    EffectSpriteBuilder builder(renderer_);
    EffectSpriteParams params;
    params.billboard = 2;
    params.sort_mode = 1;
    EffectMat44 cam{};
    for (int i = 0; i < 4; ++i) cam.m[i][i] = 1.0f;
    renderer_->set_camera(cam);  // front (0, 0, 1)
    begin();
    builder.begin(params, 3, nullptr);
    // Given out of order on purpose. The sort key grows along the camera's front, here z, so 5,
    // -2, 1 is written as -2, 1, 5.
    for (float z : {5.0f, -2.0f, 1.0f}) builder.render(params, quad_at(0, 0, z), nullptr);
    builder.end(params, nullptr);
    // Read after the builder's end() because a sorted batch holds its instances back until then;
    // unsorted quads can be read straight after render(). Quads begin at vertices 0, 4 and 8.
    const EffectVertex* v = vertices(0);
    EXPECT_EQ(v[0].z, -2.0f);
    EXPECT_EQ(v[4].z, 1.0f);
    EXPECT_EQ(v[8].z, 5.0f);
    renderer_->end();
}

// Every byte of a transformed quad: corners through the axis rows (a quarter turn about z,
// scaled by 2 and 3), the four colours in corner order and the texture rectangle's corners, with
// no two texture values alike so that a swapped pair shows.
TEST_F(EffectRendererTest, TransformedQuadWritesEachCornerItsOwnBytes) {
    EffectSpriteBuilder builder(renderer_);
    EffectSpriteParams params;
    params.billboard = 2;
    begin();
    EffectSpriteInstance i = EffectSpriteInstance::empty();
    const float t[4][3] = {{0, 2, 0}, {-3, 0, 0}, {0, 0, 1}, {10, 20, 30}};
    std::memcpy(i.transform, t, sizeof t);
    // The half sizes differ, 1 along x and 0.5 along y, so that exchanged axes give other numbers.
    // Corner 0 comes out as x = -0.5 * -3 + 10 = 11.5 and y = -1 * 2 + 20 = 18.
    const EffectVec2 corners[4] = {{-1, -0.5f}, {1, -0.5f}, {-1, 0.5f}, {1, 0.5f}};
    const uint32_t colours[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF01u};
    for (int c = 0; c < 4; ++c) i.corner_positions[c] = corners[c], i.corner_colours[c] = colours[c];
    i.uv[0] = 0.25f, i.uv[1] = 0.125f, i.uv[2] = 0.5f, i.uv[3] = 0.375f;
    builder.begin(params, 1, nullptr);
    builder.render(params, i, nullptr);
    // (x, y) -> x (0, 2, 0) + y (-3, 0, 0) + (10, 20, 30); texture (u, v + h), (u + w, v + h), (u, v), (u + w, v).
    const float expected[4][5] = {{11.5f, 18, 30, 0.25f, 0.5f},
                                  {11.5f, 22, 30, 0.75f, 0.5f},
                                  {8.5f, 18, 30, 0.25f, 0.125f},
                                  {8.5f, 22, 30, 0.75f, 0.125f}};
    // Exact comparison works because all inputs and results are short binary fractions, which
    // floats hold without rounding.
    const EffectVertex* v = vertices(0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(v[c].x, expected[c][0]) << c;
        EXPECT_EQ(v[c].y, expected[c][1]) << c;
        EXPECT_EQ(v[c].z, expected[c][2]) << c;
        uint32_t colour;
        // The colour is compared as a whole word, so its four bytes must reach the vertex in the
        // order they have in memory.
        std::memcpy(&colour, v[c].colour, 4);
        EXPECT_EQ(colour, colours[c]) << c;
        EXPECT_EQ(v[c].u, expected[c][3]) << c;
        EXPECT_EQ(v[c].v, expected[c][4]) << c;
    }
    builder.end(params, nullptr);
    renderer_->end();
}

TEST_F(EffectRendererTest, FacingModeUsesTheCameraFront) {
    EffectSpriteBuilder builder(renderer_);
    EffectSpriteParams params;
    // Mode 0 turns the quad towards the camera and builds its axes from the camera's orientation.
    params.billboard = 0;
    EffectMat44 cam{};
    for (int i = 0; i < 4; ++i) cam.m[i][i] = 1.0f;
    cam.m[3][0] = 4.0f;  // a translation: position (-4, 0, 0), front (0, 0, 1)
    renderer_->set_camera(cam);
    EXPECT_EQ(renderer_->camera_position().x, -4.0f);
    EXPECT_EQ(renderer_->camera_front().z, 1.0f);
    begin();
    EffectSpriteInstance i = quad_at(10, 0, 0);
    // Corner 1 lies one unit along the quad's x axis and has no y part, so the vertex shows that
    // axis directly: 10 + 1 = 11 on x. The camera's own position at x = -4 must not leak into it.
    i.corner_positions[1] = {1.0f, 0.0f};
    builder.begin(params, 1, nullptr);
    builder.render(params, i, nullptr);
    const EffectVertex* v = vertices(0);
    EXPECT_NEAR(v[1].x, 11.0f, 1e-4f);
    EXPECT_NEAR(v[1].y, 0.0f, 1e-4f);
    EXPECT_NEAR(v[1].z, 0.0f, 1e-4f);
    builder.end(params, nullptr);
    renderer_->end();
}

TEST_F(EffectRendererTest, PlayedSpritesDrawThroughTheManager) {
    EffectManager* manager = new EffectManager;
    // The manager draws sprite nodes through whichever builder is registered for that kind. The
    // test does not delete the builder after handing it over.
    manager->set_renderer(kEffectRendererSprite, renderer_->create_sprite_builder());
    NodeDesc sprite = plain_node(kEffectNodeSprite, 100);
    sprite.common.max_generation = 3;
    sprite.common.generation_interval = {1, 1};
    sprite.fade_in_kind = 1;  // half faded at age 5 of 10 fade-in frames
    sprite.fade_in_frames = 10.0f;
    sprite.fade_in_easing = {0, 0, 1};
    EffectData* e = make_effect(plain_file({sprite}));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    // Seven updates in all: enough to generate the three sprites and bring the oldest to age 5.
    for (int i = 0; i < 6; ++i) manager->update(1.0f);
    begin();
    manager->draw();
    EXPECT_EQ(renderer_->draw_count(), 1);
    // Generated at parent ages 0, 1 and 2: now 5, 4 and 3 frames old after aging from the 2nd update.
    const EffectVertex* v = vertices(0);
    // The first vertex belongs to the oldest sprite. Age 5 of 10 fade-in frames gives 0.5, and 0.5
    // * 255 = 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(v[0].colour[3], 127);  // fade 0.5 of 255
    renderer_->end();
    // The three sprites share one batch: 3 x 6 = 18 indices.
    EXPECT_EQ(calls(GpuCallOp::kDrawIndexed)[0]->count, 18u);
    // A removed play is drawn until the next flip, not after.
    manager->remove(h);
    begin();
    manager->draw();
    EXPECT_EQ(renderer_->draw_count(), 1);
    renderer_->end();
    // This update is the flip that takes the removed play out of the drawn state; remove() alone
    // leaves the next draw unchanged.
    manager->update(1.0f);
    begin();
    manager->draw();
    EXPECT_EQ(renderer_->draw_count(), 0);
    renderer_->end();
    manager->destroy();
    // The effect data is released after the manager that played it is gone.
    e->release();
}

}  // namespace

namespace {

class EffectRingTest : public EffectRendererTest {
protected:
    // A full ring about z. An edge is given as (radius, height): edge 1 has radius 2 at z = 1,
    // edge 2 radius 1 at z = 0. The three lines are opaque red, green and blue in memory order, so
    // one colour byte tells which line a vertex lies on.
    EffectRingInstance ring_at(float x, float y, float z) {
        EffectRingInstance r{};
        const float t[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}};
        std::memcpy(r.transform, t, sizeof t);
        r.view_angle = 360.0f;
        r.edge1 = {2.0f, 1.0f};
        r.edge2 = {1.0f, 0.0f};
        r.centre_ratio = 0.0f;  // the centre line on edge 2
        r.edge1_colour = 0xFF0000FFu;
        r.centre_colour = 0xFF00FF00u;
        r.edge2_colour = 0xFFFF0000u;
        r.uv[2] = r.uv[3] = 1.0f;
        return r;
    }
};

// A ring on its own keeps its vertices in local space and passes its transform through the draw's
// matrix. With two or more rings one draw cannot carry several transforms, so their vertices are
// moved on the CPU. Code that reads the vertices has to know which case applies.
TEST_F(EffectRingTest, LoneRingDrawsThroughItsMatrixAndSeveralAreTransformedHere) {
    EffectRingBuilder builder(renderer_);
    EffectRingParams params;
    params.billboard = 2;
    params.segments = 4;
    begin();
    builder.begin(params, 1, nullptr);
    builder.render(params, ring_at(5, 6, 7), nullptr);
    // A segment has two quads, edge 1 to the centre line and the centre line to edge 2, so 4
    // segments make 8.
    EXPECT_EQ(builder.quads(), 8);
    // Local vertices: segment 0 from angle 0 to a quarter turn; the translation in the matrix.
    const EffectVertex* v = vertices(0);
    EXPECT_NEAR(v[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(v[0].z, 1.0f, 1e-5f);
    EXPECT_NEAR(v[2].y, 2.0f, 1e-4f);
    EXPECT_NEAR(v[1].x, 1.0f, 1e-5f);  // centre = edge 2 at ratio 0
    EXPECT_EQ(v[1].colour[1], 255);
    // The second quad starts on the vertex where the first one reached the centre line, so the two
    // bands meet without a gap.
    EXPECT_EQ(std::memcmp(&v[4], &v[1], sizeof(EffectVertex)), 0);
    EXPECT_NEAR(v[5].u, 0.0f, 1e-6f);
    // The texture's u follows the angle: one segment of four ends at 1 / 4.
    EXPECT_NEAR(v[7].u, 0.25f, 1e-6f);
    EXPECT_EQ(v[7].v, 1.0f);
    EXPECT_EQ(builder.local_matrix().m[3][0], 5.0f);
    EXPECT_EQ(builder.local_matrix().m[3][3], 1.0f);
    builder.end(params, nullptr);
    // The draw's camera is local_matrix x camera: the translation row lands in the buffer.
    float row3[4];
    // Row 3 starts at byte 3 x 16 = 48. No camera was set in this test, and the translation
    // arrives unchanged.
    std::memcpy(row3, device_->constant_buffer(renderer_->last_constant_buffer())->shadow() + 48, 16);
    EXPECT_EQ(row3[0], 5.0f);
    EXPECT_EQ(row3[2], 7.0f);

    builder.begin(params, 2, nullptr);
    builder.render(params, ring_at(5, 6, 7), nullptr);
    builder.render(params, ring_at(0, 0, 0), nullptr);
    builder.end(params, nullptr);
    // The lone ring used 8 quads x 4 = 32 vertices of 24 bytes, so the second batch starts at byte
    // 768. Its first vertex is the local (2, 0, 1) plus (5, 6, 7) = (7, 6, 8).
    const EffectVertex* w = vertices(32 * 24);
    EXPECT_NEAR(w[0].x, 7.0f, 1e-5f);
    EXPECT_NEAR(w[0].y, 6.0f, 1e-5f);
    EXPECT_NEAR(w[0].z, 8.0f, 1e-5f);
    renderer_->end();
    const std::vector<const gpu::GpuCall*> draws = calls(GpuCallOp::kDrawIndexed);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->count, 8u * 6u);
    EXPECT_EQ(draws[1]->count, 16u * 6u);
    const std::vector<const gpu::PipelineSnapshot*> snaps = draw_snapshots();
    EXPECT_EQ(snaps[1]->state.vertex_offsets[0], 32u * 24u);
}

TEST_F(EffectRingTest, NoSegmentsDrawNothingAndRingsThatDoNotFitAreDropped) {
    EffectRingBuilder builder(renderer_);
    EffectRingParams params;
    params.billboard = 2;
    params.segments = 0;
    begin();
    builder.begin(params, 1, nullptr);
    builder.render(params, ring_at(0, 0, 0), nullptr);
    builder.end(params, nullptr);
    EXPECT_EQ(renderer_->draw_count(), 0);
    // 1,500 segments: 3,000 quads a ring; the second ring does not fit and is not counted.
    params.segments = 1500;
    builder.begin(params, 2, nullptr);
    builder.render(params, ring_at(0, 0, 0), nullptr);
    builder.render(params, ring_at(1, 0, 0), nullptr);
    // The quad limit decides, not the memory: 6000 quads would need 576000 bytes, which the region
    // could hold, but one draw has indices for 4000. A ring that does not fit is left out whole,
    // never cut in the middle, and the first ring still draws.
    EXPECT_EQ(builder.rings_written(), 1);
    builder.end(params, nullptr);
    renderer_->end();
    const std::vector<const gpu::GpuCall*> draws = calls(GpuCallOp::kDrawIndexed);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->count, 3000u * 6u);
}

}  // namespace

namespace {

// One cross-section of a ribbon, at (x, y). Its edge points lie 0.5 to either side along the
// transform's x axis. The group's count and this index tell the builder where in the ribbon the
// section belongs.
EffectStripInstance strip(int32_t count, int32_t index, float x, float y) {
    EffectStripInstance r{};
    r.group_count = count;
    r.group_index = index;
    const float t[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, 0}};
    std::memcpy(r.transform, t, sizeof t);
    r.left_colour = r.right_colour = r.next_left_colour = r.next_right_colour = 0xFFFFFFFFu;
    r.left_offset = -0.5f;
    r.right_offset = 0.5f;
    r.uv[2] = r.uv[3] = 1.0f;
    return r;
}

using EffectRibbonTest = EffectRendererTest;

// A group of n instances with division d gives (n - 1) x d quads: 1 x 1 = 1 for the first, 2 x 4 =
// 8 for the second. The draws are submitted by end_group(), one per group, and so the test never
// calls the builder's end().
TEST_F(EffectRibbonTest, StripsThroughEveryEdgePoint) {
    EffectRibbonBuilder builder(renderer_);
    EffectRibbonParams params;
    params.spline_division = 1;
    begin();
    builder.begin(params, 2, nullptr);
    builder.begin_group(params, 2, nullptr);
    builder.render(params, strip(2, 0, 0, 0), nullptr);
    builder.render(params, strip(2, 1, 0, 4), nullptr);
    builder.end_group(params, 2, nullptr);
    EXPECT_EQ(builder.quads(), 1);
    const EffectVertex* v = vertices(0);
    const float expected[4][3] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {-0.5f, 4, 1}, {0.5f, 4, 1}};  // x, y, texture v
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(v[c].x, expected[c][0]) << c;
        EXPECT_EQ(v[c].y, expected[c][1]) << c;
        EXPECT_EQ(v[c].v, expected[c][2]) << c;
    }
    // Three instances, division 4: 8 quads; the spline passes through every edge point.
    params.spline_division = 4;
    builder.begin(params, 3, nullptr);
    builder.begin_group(params, 3, nullptr);
    // The sections stand at (0, 0), (1, 2) and (4, 4), a bent path, so a straight line between the
    // ends would miss the middle one.
    for (int i = 0; i < 3; ++i) builder.render(params, strip(3, i, static_cast<float>(i * i), static_cast<float>(2 * i)), nullptr);
    builder.end_group(params, 3, nullptr);
    EXPECT_EQ(builder.quads(), 8);
    const EffectVertex* w = vertices(96);
    // Pairs k = 0, 4, 8 lie on the instances: pair k sits at vertices 0 (k = 0), 4k - 2 (inside), 30 (last).
    EXPECT_NEAR(w[0].x, -0.5f, 1e-5f);
    // Pair 4 is the middle instance: its left vertex is number 14, at x = 1 - 0.5 = 0.5 and y = 2.
    EXPECT_NEAR(w[4 * 4 - 2].x, 0.5f, 1e-5f);
    EXPECT_NEAR(w[4 * 4 - 2].y, 2.0f, 1e-5f);
    EXPECT_NEAR(w[30].x, 3.5f, 1e-5f);
    EXPECT_NEAR(w[31].y, 4.0f, 1e-5f);
    // Every other pair is written twice in a row: quad k ends where quad k + 1 begins.
    EXPECT_EQ(std::memcmp(&w[2], &w[4], 2 * sizeof(EffectVertex)), 0);
    // Division 0 reserves and writes nothing; a group of one draws nothing.
    params.spline_division = 0;
    builder.begin_group(params, 3, nullptr);
    for (int i = 0; i < 3; ++i) builder.render(params, strip(3, i, 0, static_cast<float>(i)), nullptr);
    builder.end_group(params, 3, nullptr);
    builder.begin_group(params, 1, nullptr);
    builder.render(params, strip(1, 0, 0, 0), nullptr);
    builder.end_group(params, 1, nullptr);
    renderer_->end();
    const std::vector<const gpu::GpuCall*> draws = calls(GpuCallOp::kDrawIndexed);
    // Both empty groups have a quad count of zero, 2 x 0 and 0 x 0, and reach no draw; the two
    // draws are those of the earlier groups.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1]->count, 8u * 6u);
    EXPECT_EQ(draw_snapshots()[1]->state.vertex_offsets[0], 96u);
}

// The spline takes points in order, compute() must run before at(), and at(k, t) evaluates segment
// k with t from 0 to 1. Segments have equal parameter length whatever their distance: at(2, 0.25)
// is x = 2.25 and so y = 4.5. On a straight, evenly spaced line the quadratic coefficients in c
// vanish.
TEST(EffectSplineTest, CollinearPointsAndRepeatsStayStraight) {
    EffectSpline s;
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) s.add({x, 2 * x, 0});
    s.compute();
    for (const EffectVec3& c : s.c) EXPECT_NEAR(c.x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.at(1, 0.5f).x, 1.5f, 1e-6f);
    EXPECT_NEAR(s.at(2, 0.25f).y, 4.5f, 1e-6f);
    EffectSpline r;
    for (float x : {0.0f, 1.0f, 1.0f, 3.0f}) r.add({x, 0, 0});
    r.compute();
    // One flag per segment, not per point: four points have three segments, and the middle one
    // joins two equal points. Evaluating it gives that point exactly for t = 0.7.
    EXPECT_EQ(r.repeats, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(r.at(1, 0.7f).x, 1.0f);
    // A natural spline through (0, 1, 0): the middle second derivative solves 4 c1 = 3 (0 - 2 + 0).
    EffectSpline bump;
    for (float y : {0.0f, 1.0f, 0.0f}) bump.add({0, y, 0});
    bump.compute();
    EXPECT_NEAR(bump.c[1].y, -1.5f, 1e-6f);
    // At t = 1 the first segment must reach the second point. With c1 = -1.5 its linear part is
    // 1.5 and its cubic part -0.5, which add up to 1.
    EXPECT_NEAR(bump.at(0, 1.0f).y, 1.0f, 1e-6f);
}

}  // namespace

namespace {

// One point of a track on the x axis. The sizes 2, 4 and 6 all differ, so a width shows which of
// them was used; black ends and a white middle do the same for the colours.
EffectTrackInstance track(int32_t count, int32_t index, float x) {
    EffectTrackInstance r{};
    r.group_count = count;
    r.group_index = index;
    const float t[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, 0, 0}};
    std::memcpy(r.transform, t, sizeof t);
    for (int s = 0; s < 3; ++s) {
        r.end_colours[s] = 0xFF000000u;
        r.middle_colours[s] = 0xFFFFFFFFu;
    }
    r.size_front = 2.0f;
    r.size_middle = 4.0f;
    r.size_back = 6.0f;
    r.uv[2] = r.uv[3] = 1.0f;
    return r;
}

using EffectTrackTest = EffectRendererTest;

TEST_F(EffectTrackTest, BandsWidenToTheMiddleAndFaceTheCamera) {
    EffectMat44 cam{};
    for (int i = 0; i < 4; ++i) cam.m[i][i] = 1.0f;
    renderer_->set_camera(cam);  // front (0, 0, 1): V = (0, 0, -1)
    EffectTrackBuilder builder(renderer_);
    EffectTrackParams params;
    params.spline_division = 1;
    begin();
    // Two instances along x: one block of two quads; the side is d x V = (1, 0, 0) x (0, 0, -1) = (0, 1, 0).
    builder.begin_group(params, 2, nullptr);
    builder.render(params, track(2, 0, 0), nullptr);
    builder.render(params, track(2, 1, 10), nullptr);
    builder.end_group(params, 2, nullptr);
    // A block joins two neighbouring points with one quad on either side of the centre line, so a
    // group of n points has 2 x (n - 1) x division quads. Centre vertices are stored once for each
    // side, which makes 8 vertices a block.
    EXPECT_EQ(builder.quads(), 2);
    const EffectVertex* v = vertices(0);
    // Block: left 0, centre 0, left 1, centre 1, centre 0, right 0, centre 1, right 1.
    EXPECT_EQ(v[1].x, 0.0f);
    EXPECT_EQ(v[3].x, 10.0f);
    // The first instance is in the front half (size_front 2 at e = 0): right edge 0.5 x 2 = 1
    // from the centre, left edge -0.5 x 2; the second in the back half (size_back 6 at e = 0).
    EXPECT_NEAR(v[5].y, -1.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 1.0f, 1e-4f);
    // Half of size_back: 6 x 0.5 = 3. The track is not of equal width here; it runs from 2 at the
    // first point to 6 at the second.
    EXPECT_NEAR(v[7].y, -3.0f, 1e-4f);
    EXPECT_EQ(v[0].colour[0], 0);  // the end colours at both ends
    EXPECT_EQ(v[7].colour[0], 0);
    EXPECT_EQ(v[2].v, 1.0f);
    // Three instances: the middle one shows the middle colours and size.
    builder.begin_group(params, 3, nullptr);
    for (int i = 0; i < 3; ++i) builder.render(params, track(3, i, static_cast<float>(5 * i)), nullptr);
    builder.end_group(params, 3, nullptr);
    // The first group took 2 quads x 96 = 192 bytes.
    const EffectVertex* w = vertices(192);
    EXPECT_EQ(w[3].x, 5.0f);         // centre 1
    EXPECT_EQ(w[3].colour[0], 255);  // middle colour
    EXPECT_NEAR(w[7].y, -2.0f, 1e-4f);  // right 1: 0.5 x size_middle 4
    // A group of one draws nothing.
    builder.begin_group(params, 1, nullptr);
    builder.render(params, track(1, 0, 0), nullptr);
    builder.end_group(params, 1, nullptr);
    renderer_->end();
    const std::vector<const gpu::GpuCall*> draws = calls(GpuCallOp::kDrawIndexed);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->count, 12u);
    // Three points give two blocks, so 4 quads x 6 = 24 indices, and the group of one adds no
    // draw.
    EXPECT_EQ(draws[1]->count, 24u);
}

TEST_F(EffectTrackTest, EveryDrawingKindPlaysThroughTheManager) {
    EffectManager* manager = new EffectManager;
    manager->set_renderer(kEffectRendererSprite, renderer_->create_sprite_builder());
    manager->set_renderer(kEffectRendererRing, renderer_->create_ring_builder());
    manager->set_renderer(kEffectRendererRibbon, renderer_->create_ribbon_builder());
    manager->set_renderer(kEffectRendererTrack, renderer_->create_track_builder());
    std::vector<NodeDesc> nodes;
    // One node per drawing kind. The draws come out in this order, which the list of counts at the
    // end relies on.
    for (int32_t type : {kEffectNodeSprite, kEffectNodeRing, kEffectNodeRibbon, kEffectNodeTrack}) {
        NodeDesc n = plain_node(type, 100);
        n.common.max_generation = 3;
        n.common.generation_interval = {1, 1};
        n.translation_kind = 1;
        // The motion spreads the three instances along a line. Ribbons and tracks are built
        // between successive positions and need these to differ.
        n.translation_motion = {{{0, 0, 0}, {0, 0, 0}}, {{1, 0.5f, 0}, {1, 0.5f, 0}}, {{0, 0, 0}, {0, 0, 0}}};
        n.segments = 4;
        n.spline_division = 2;
        n.ring_colours[0].kind = n.ring_colours[1].kind = n.ring_colours[2].kind = 0;
        for (ColourDesc& c : n.track_colours) c.kind = 0;
        n.edge1 = {0, {2, 1}, {}, {}};
        n.edge2 = {0, {1, 0}, {}, {}};
        n.view_angle = {0, 360.0f, {0, 0}, {}};
        n.centre_ratio = {0, 0.5f, {0, 0}, {}};
        nodes.push_back(n);
    }
    EffectData* e = make_effect(plain_file(nodes));
    manager->play(e, {0, 0, 0});
    // With one instance generated per frame, five updates are enough for all three to exist in
    // each node.
    for (int i = 0; i < 5; ++i) manager->update(1.0f);
    begin();
    manager->draw();
    renderer_->end();
    // Sprites: one batch of 3 quads; rings: 3 rings of 4 segments (24 quads); ribbon: 3
    // instances, division 2 (4 quads); track: 4 blocks (8 quads).
    std::vector<uint32_t> counts;
    for (const gpu::GpuCall* c : calls(GpuCallOp::kDrawIndexed)) counts.push_back(c->count);
    // Index counts at 6 per quad: 3 x 6 = 18, 24 x 6 = 144, 4 x 6 = 24 and 8 x 6 = 48.
    EXPECT_EQ(counts, (std::vector<uint32_t>{18, 144, 24, 48}));
    manager->destroy();
    e->release();
}

}  // namespace

namespace {

// The record is resolved to a handle when it is needed: a missing record or a handle the device
// does not know gives 0, which draws without a texture and is not an error.
TEST_F(EffectRendererTest, TextureRecordsBindTheirTextureOrNone) {
    const TextureHandle t = texture();
    EffectTextureData with{4, 4, nullptr, t};
    // A handle value 40 past the last created texture, so the device has nothing under it.
    EffectTextureData stale{4, 4, nullptr, TextureHandle(static_cast<uint16_t>(t.value + 40))};
    EXPECT_EQ(effect_texture_handle(&with, device_), t);
    EXPECT_EQ(effect_texture_handle(&stale, device_).value, 0);
    EXPECT_EQ(effect_texture_handle(nullptr, device_).value, 0);
    // A resource's own texture wins over the record's handle; a resource without one and without
    // a registry (no default of its kind) binds nothing.
    NamedResource own;
    own.texture = t;
    EffectTextureData named{4, 4, &own, kNoTexture};
    EXPECT_EQ(effect_texture_handle(&named, device_), t);
    own.texture = kNoTexture;
    EXPECT_EQ(effect_texture_handle(&named, device_).value, 0);
    begin();
    EffectDrawRecord r{};
    // Four vertices make one quad, the smallest record that gives a draw to inspect.
    r.vertex_count = 4;
    r.texture = &with;
    renderer_->submit(r, renderer_->camera(), renderer_->projection());
    renderer_->end();
    const std::vector<const gpu::PipelineSnapshot*> snaps = draw_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    // The record's texture must end up as the shader view in slot 0 of the pixel stage.
    EXPECT_EQ(snaps[0]->state.stages[gpu::kStagePixel].shader_resources[0], device_->texture(t)->shader_view);
}

}  // namespace
