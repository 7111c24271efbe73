// Ring batches: the mesh, and what drawing records on the headless device.
#include <cmath>
#include <cstring>

#include "game/data/rig/ring_batch.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Rings lie flat in the XZ plane, so height plays no part in the radius.
float radius(const RingVertex& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Four segments with outer radius 2, inner radius 1 and feather 0.25. Each band has 5 steps of 2
// vertices, so three bands make 30.
TEST(RingMesh, ThreeBandsWithFeatheredRims) {
    DynArray<16> mesh;
    mesh.init(-1);
    RingBatch::append_mesh(mesh, 4, 1.0f, 2.0f, 0.25f);
    ASSERT_EQ(mesh.count, 30);
    // Bands run from the outside in: the outer feather from 2 + 0.25 to 2, the solid ring from 2
    // to 1, the inner feather from 1 to 1 - 0.25. Colour fades to transparent at the two outermost
    // rims.
    const struct {
        float first, second;
        uint32_t first_colour, second_colour;
    } bands[3] = {{2.25f, 2.0f, kRingTransparent, kRingOpaque},
                  {2.0f, 1.0f, kRingOpaque, kRingOpaque},
                  {1.0f, 0.75f, kRingOpaque, kRingTransparent}};
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i <= 4; ++i) {
            // Band b starts at vertex b * 10 and step i adds a pair, so b = 1, i = 4 gives
            // vertices 18 and 19.
            const RingVertex& v0 = mesh.as<RingVertex>(b * 10 + 2 * i);
            const RingVertex& v1 = mesh.as<RingVertex>(b * 10 + 2 * i + 1);
            EXPECT_NEAR(radius(v0), bands[b].first, 1e-5f) << b << " " << i;
            EXPECT_NEAR(radius(v1), bands[b].second, 1e-5f) << b << " " << i;
            EXPECT_EQ(v0.colour, bands[b].first_colour);
            EXPECT_EQ(v1.colour, bands[b].second_colour);
            EXPECT_EQ(v0.y, 0.0f);
        }
        // Angle 0 and a full turn meet.
        const RingVertex& first = mesh.as<RingVertex>(b * 10);
        // Offset 8 is the first vertex of the fifth step, a full turn after offset 0.
        const RingVertex& last = mesh.as<RingVertex>(b * 10 + 8);
        EXPECT_NEAR(first.x, last.x, 1e-5f);
        EXPECT_NEAR(first.z, last.z, 1e-5f);
    }
    EXPECT_NEAR(mesh.as<RingVertex>(2).x, 0.0f, 1e-5f);  // a quarter turn: (0, 0, 2.25)
    EXPECT_NEAR(mesh.as<RingVertex>(2).z, 2.25f, 1e-5f);
    // An inner radius below the feather width gives an inner rim of radius 0.
    mesh.count = 0;
    // With the count reset, appending starts again at vertex 0, so the indices used above still
    // apply.
    RingBatch::append_mesh(mesh, 4, 0.1f, 2.0f, 0.25f);
    // Vertex 21 is the second vertex of the third band. 0.1 - 0.25 would be -0.15, which radius()
    // would report as 0.15, so a 0 here proves the clamp.
    EXPECT_FLOAT_EQ(radius(mesh.as<RingVertex>(21)), 0.0f);
    mesh.release();
}

// Puts the constant block in slot 1, unlike the script test's slot 0, and capitalises the member
// names to exercise the case-folded lookup.
class RingBatchTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        const uint32_t cb = w.add_constant_buffer(0, std::vector<uint8_t>(80, 0));
        ShaderLibraryWriter::Technique t;
        t.name = RingBatch::kProgramName;
        t.passes = {{{0x1, 1}, {0, 0}}};
        t.layouts = {{RingBatch::kConstantBufferName, 1, cb, {{"Transform", 0}, {"Colour", 64}}}};
        w.add_technique(t);
        ASSERT_EQ(load_library(w), 0);
        target_ = texture(kTextureRenderTarget | kTextureShaderResource);
    }
    size_t draws() { return GpuControl::count(immediate(), GpuCallOp::kDraw); }
    // The pointers refer to the recorded snapshots, so take them after drawing and drop them
    // before the next clear_log.
    std::vector<const gpu::PipelineSnapshot*> draw_snapshots() {
        std::vector<const gpu::PipelineSnapshot*> out;
        for (const gpu::PipelineSnapshot& s : GpuControl::snapshots(immediate()))
            if (s.op == GpuCallOp::kDraw) out.push_back(&s);
        return out;
    }
    void set(RingBatch& batch, bool visible, int index, float x, float scale, float alpha) {
        // The fourth component is 0, yet the uploaded matrix row ends in 1: the position's w is
        // not carried over.
        const float p[4] = {x, 0, 2, 0};
        const float c[4] = {1, 0.5f, 0.25f, alpha};
        batch.set_ring(visible, index, p, scale, c);
    }
    TextureHandle target_ = kNoTexture;
};

TEST_F(RingBatchTest, VisibleRingsUploadTheirConstantsAndDrawTheFirstMesh) {
    RingBatch batch(3);
    batch.bind(device_);
    batch.build(device_, 4, 1.0f, 2.0f);
    ASSERT_NE(batch.vertex_buffer.value, 0);
    // One mesh copy per ring: 3 * 30 vertices * 16 bytes (three floats and a packed colour) =
    // 1440.
    EXPECT_EQ(device_->buffer(batch.vertex_buffer)->size, 3u * 30u * 16u);
    ASSERT_NE(batch.transform_member, nullptr);  // names compared with case folded
    ASSERT_NE(batch.colour_member, nullptr);
    set(batch, true, 0, 1.0f, 2.0f, 0.5f);
    set(batch, false, 1, 5.0f, 1.0f, 1.0f);
    set(batch, true, 2, 3.0f, 4.0f, 0.75f);
    GpuControl::clear_log(immediate());
    batch.draw(ctx(), target_, kNoTexture, nullptr);

    ASSERT_EQ(draws(), 2u);
    const std::vector<const gpu::PipelineSnapshot*> snaps = draw_snapshots();
    ASSERT_EQ(snaps.size(), 2u);
    const gpu::GpuBuffer* vb = device_->buffer(batch.vertex_buffer)->buffer;
    // The draws share one buffer at offset 0: what sets the rings apart is their constants, not
    // their vertices.
    for (const gpu::PipelineSnapshot* s : snaps) {
        EXPECT_EQ(s->state.vertex_buffers[0], vb);
        EXPECT_EQ(s->state.vertex_offsets[0], 0u);
        EXPECT_EQ(s->state.vertex_strides[0], 16u);
        EXPECT_NE(s->state.blend, nullptr);
    }
    // Ring 0 then ring 2, each with its own constant buffer in slot 1.
    const gpu::GpuBuffer* cb0 = device_->constant_buffer(batch.blocks[0].handle)->buffer;
    const gpu::GpuBuffer* cb2 = device_->constant_buffer(batch.blocks[2].handle)->buffer;
    EXPECT_EQ(snaps[0]->state.stages[gpu::kStagePixel].constant_buffers[1], cb0);
    EXPECT_EQ(snaps[1]->state.stages[gpu::kStagePixel].constant_buffers[1], cb2);
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kDraw) {
            EXPECT_EQ(c.count, 30u);  // 28 strip triangles through the first mesh's three bands
            EXPECT_EQ(c.start, 0u);
        }
    // Counts maps whose first object is ring 2's buffer; one visible ring should cost one upload
    // per draw.
    size_t uploads = 0;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kMap && !c.objects.empty() && c.objects[0] == cb2) ++uploads;
    EXPECT_EQ(uploads, 1u);
    // Ring 2's constants: scale 4 on the diagonal, the position in the fourth row, then the colour.
    float block[20];
    std::memcpy(block, batch.blocks[2].data, sizeof(block));
    // Floats 0, 5 and 10 are the scale, 12-15 the position (3, 0, 2, 1) and 16-19 the colour.
    const float expected[20] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 3, 0, 2, 1, 1, 0.5f, 0.25f, 0.75f};
    for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(block[i], expected[i]) << i;
    // The hidden ring was never uploaded.
    const gpu::GpuBuffer* cb1 = device_->constant_buffer(batch.blocks[1].handle)->buffer;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        EXPECT_FALSE(c.op == GpuCallOp::kMap && !c.objects.empty() && c.objects[0] == cb1);

    // Made visible again, it draws with its last values.
    batch.visible.as<uint8_t>(1) = 1;
    // Clearing the log again makes the count below cover the second draw alone: three visible
    // rings, three draws.
    GpuControl::clear_log(immediate());
    batch.draw(ctx(), target_, kNoTexture, nullptr);
    EXPECT_EQ(draws(), 3u);
    // Float 12 is the x position. set_ring stored 5 although it was called with visible false, so
    // showing the ring later needs no second call.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(batch.blocks[1].data)[12], 5.0f);
    batch.release(device_);
    EXPECT_EQ(batch.vertex_buffer.value, 0);
}

// Both batches go through the full bind, build, draw, release order, so release also has to cope
// with a batch that built no vertices.
TEST_F(RingBatchTest, NoRingsOrNoVisibleRingsDrawNothing) {
    RingBatch empty(0);
    empty.bind(device_);
    empty.build(device_, 8, 1.0f, 2.0f);
    EXPECT_EQ(empty.vertex_count, 0);
    GpuControl::clear_log(immediate());
    empty.draw(ctx(), target_, kNoTexture, nullptr);
    EXPECT_EQ(draws(), 0u);
    empty.release(device_);

    // No set_ring call follows, which relies on rings starting hidden.
    RingBatch hidden(2);
    hidden.bind(device_);
    hidden.build(device_, 8, 1.0f, 2.0f);
    GpuControl::clear_log(immediate());
    hidden.draw(ctx(), target_, kNoTexture, nullptr);
    EXPECT_EQ(draws(), 0u);
    // Visibility is settled before the pass begins, so a fully hidden batch leaves the bound
    // render targets as they were.
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargets), 0u);  // no pass begun
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kMap), 0u);
    hidden.release(device_);
}

}  // namespace
