// The render bridge on the headless device: what construction creates, targets and textures made
// on request, the stencil-reset draw of a clip rectangle, constant-buffer reuse by key, stream
// restarts, the draw limit of a pass, and that nothing the bridge made outlives it.
#include <cstring>
#include <string>
#include <vector>

#include "objects/ui/fw_canvas.h"
#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/icon_text.h"
#include "tests/objects/ui/ui_render_fixture.h"

using host::gpu::GpuCallOp;
using host::gpu::GpuControl;

namespace {

// Fixture for one bridge per test on the headless device. The UI shader library is loaded before a
// bridge exists, because the bridge looks up its programs in its constructor. Most drawing tests
// then follow one order: frame scope, frame arena, begin_frame, render target, draws, end of the
// pass. Draws are queued on the bridge and reach the device log when the pass ends, so tests clear
// the log just before that.
class RenderBridgeTest : public UiRenderTest {
protected:
    void SetUp() override {
        UiRenderTest::SetUp();
        ASSERT_GE(load_library(ui_library_writer()), 0);
    }
    // Hands the test a borrowed pointer; the reference stays in bridge_ and TearDown releases it.
    // Call it once per test, since a second call would overwrite the first pointer.
    FwRenderBridge* make_bridge() {
        bridge_ = fw_new<FwRenderBridge>(device_);
        return bridge_;
    }
    // The bridge goes before the base class tears down the device its buffers and textures were
    // made on. A test that releases the bridge itself must set bridge_ to null, or it would be
    // released twice here.
    void TearDown() override {
        if (bridge_) bridge_->release();
        bridge_ = nullptr;
        UiRenderTest::TearDown();
    }
    // One quad of solid colour streamed and drawn.
    FwRenderBatch quad_batch(const float* transform, uint32_t transform_key) {
        // Maps room for four zeroed vertices and 12 bytes of indices, which are six 16-bit values.
        // The batch carries no stream position of its own: it refers to the ranges mapped last, so
        // draw it before anything else is mapped.
        auto* v = static_cast<uint8_t*>(bridge_->map_vertices(4 * kFwVertexStride));
        // A fatal ASSERT_ returns void and cannot be used in a function with a result, so null is
        // reported here and then tested again before the write.
        EXPECT_NE(v, nullptr);
        if (v) std::memset(v, 0, 4 * kFwVertexStride);
        bridge_->unmap_vertices();
        auto* idx = static_cast<uint16_t*>(bridge_->map_indices(12));
        const uint16_t k[6] = {0, 1, 2, 0, 2, 3};
        if (idx) std::memcpy(idx, k, 12);
        bridge_->unmap_indices();
        // Zeroed first, so the batch uses program 0, first index 0, vertex offset 0 and no
        // textures or parameters until a test sets them. The transform is kept as a pointer and
        // must stay alive until draw_batch.
        FwRenderBatch b{};
        b.flags = kFwBatchColourWrites;
        b.index_count = 6;
        b.transform = transform;
        b.transform_key = transform_key;
        return b;
    }

    FwRenderBridge* bridge_ = nullptr;
    float identity_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TEST_F(RenderBridgeTest, ConstructionCreatesStreamsPoolsStatesAndDepthTarget) {
    FwRenderBridge* b = make_bridge();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->atlas_width, 1024);
    EXPECT_EQ(b->atlas_height, 1024);
    ASSERT_NE(b->vertex_stream, nullptr);
    EXPECT_EQ(device_->buffer(b->vertex_stream->buffer)->size, 16777216u);
    EXPECT_EQ(device_->buffer(b->index_stream->buffer)->size, 2097152u);
    EXPECT_EQ(device_->buffer(b->vertex_stream->buffer)->bind_flags, kBufferVertex);
    EXPECT_EQ(device_->buffer(b->index_stream->buffer)->bind_flags, kBufferIndex16);
    // Pool 0 holds the transform (16 floats, 64 bytes), pool 1 the colour, pool 2 the texture size
    // (4 floats) and pool 3 the parameters: a 16-byte head and 64 bytes behind it, 80 in all.
    const uint32_t sizes[4] = {64, 64, 16, 80};
    for (int32_t k = 0; k < 4; ++k) {
        const FwConstantBufferPool& p = b->pools[k];
        EXPECT_EQ(p.free_count, 128) << k;
        EXPECT_EQ(p.in_flight_count, 0) << k;
        EXPECT_EQ(p.in_flight_capacity, 128) << k;
        EXPECT_NE(p.template_handle, kNoConstantBuffer) << "the library's buffer is the template of pool " << k;
        EXPECT_EQ(p.current, p.template_handle);
        ConstantBufferRecord* r = device_->constant_buffer(p.free_handles[0]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->size, sizes[k]);
        // Just the low byte is compared; higher flag bits are left open.
        EXPECT_EQ(r->flags & 0xFF, 0x85u);
    }
    // The grid has one row per stage and one column per sampler combination, 5 x 36 = 180 entries.
    // The columns are the ones fw_sampler_slot returns.
    for (int32_t stage = 0; stage < 5; ++stage)
        for (int32_t slot = 0; slot < 36; ++slot) EXPECT_NE(b->sampler_grid[stage][slot], nullptr) << stage << " " << slot;
    for (const RenderStateBlock* s : b->depth_blocks) EXPECT_NE(s, nullptr);
    for (const RenderStateBlock* s : b->blend_blocks) EXPECT_NE(s, nullptr);
    for (int32_t i = 0; i < kFwProgramCount; ++i) EXPECT_NE(b->programs[i].program, 0u) << kFwProgramNames[i];
    const TextureInfo depth = device_->texture_info(b->default_depth);
    EXPECT_EQ(depth.format, 29u);
    EXPECT_EQ(depth.flags & 0xFFFF, 0x280u);
    EXPECT_EQ(depth.width, 1280u);
    EXPECT_EQ(depth.height, 720u);
    EXPECT_GE(GpuControl::count(immediate(), GpuCallOp::kClearDepthStencilView), 1u) << "the depth target is cleared";
    EXPECT_STREQ(b->layer_name(), kFwDefaultLayerName);
}

// The byte keeps h in its low three bits, d in bit 3 and g from bit 4 up. 2 x 3 x 6 gives 36
// combinations; as no two share a column and all columns lie below 36, each column is used exactly
// once.
TEST(RenderBridgeTables, SamplerCombinationBytesMapToThirtySixColumns) {
    bool seen[36] = {};
    for (uint32_t d = 0; d < 2; ++d)
        for (uint32_t g = 0; g < 3; ++g)
            for (uint32_t h = 0; h < 6; ++h) {
                const uint8_t byte = static_cast<uint8_t>((d << 3) | (g << 4) | h);
                const uint8_t slot = fw_sampler_slot(byte);
                // Fatal on purpose: the slot indexes seen[] on the next lines.
                ASSERT_LT(slot, 36);
                EXPECT_FALSE(seen[slot]) << "two combinations share column " << int(slot);
                seen[slot] = true;
            }
    // The key builder must pack the same layout: 1, 2, 5 gives 8 + 32 + 5 = 45.
    EXPECT_EQ(fw_sampler_key(1, 2, 5), (1 << 3) | (2 << 4) | 5);
}

TEST_F(RenderBridgeTest, TargetsAndTexturesOnRequest) {
    FwRenderBridge* b = make_bridge();
    const std::string long_name(200, 'n');
    FwRenderTarget* t = b->create_render_target(long_name.c_str(), 64, 32);
    ASSERT_NE(t, nullptr);
    const TextureInfo c = device_->texture_info(t->colour->texture_handle());
    const TextureInfo d = device_->texture_info(t->depth->texture_handle());
    EXPECT_EQ(c.flags & 0xFFFF, 0x83u);
    EXPECT_EQ(c.format, 0u);
    EXPECT_EQ(d.flags & 0xFFFF, 0x282u);
    EXPECT_EQ(d.format, 29u);
    EXPECT_EQ(t->colour->width(), 64);
    EXPECT_EQ(t->colour->height(), 32);
    EXPECT_EQ(t->colour->name()->length(), 127u) << "names keep 127 characters";
    EXPECT_TRUE(t->colour->owns_texture());

    // A target made over another one gets a colour texture of its own in the same size, here 64
    // wide, and takes a share of the depth proxy instead of creating a second depth texture.
    FwRenderTarget* over = b->create_render_target_over("copy", t);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->depth.get(), t->depth.get()) << "the depth member is shared";
    EXPECT_NE(over->colour->texture_handle(), t->colour->texture_handle());
    EXPECT_EQ(device_->texture_info(over->colour->texture_handle()).width, 64u);

    // The last argument of create_texture changes the format and nothing else checked here: 36
    // when set, 0 when not, with the same flags.
    struct Case {
        bool alternate;
        uint32_t format;
    } cases[] = {{true, 36}, {false, 0}};
    for (const Case& k : cases) {
        FwNamedProxy* p = b->create_texture("tex", 16, 8, 1, k.alternate);
        ASSERT_NE(p, nullptr);
        const TextureInfo info = device_->texture_info(p->texture_handle());
        EXPECT_EQ(info.format, k.format);
        EXPECT_EQ(info.flags, 0x10000002u);
        p->release();
    }
    over->release();
    t->release();
}

TEST_F(RenderBridgeTest, ZeroSizedTargetGoesToTheBackendUnchanged) {
    FwRenderBridge* b = make_bridge();
    // The counter also includes the default depth texture made by the constructor, so the test
    // compares the difference. The two calls are the colour and the depth texture: the bridge
    // passes the zero size on and does not stop early.
    const uint64_t before = GpuControl::call_count(host::gpu::GpuDeviceOp::kCreateTexture2d);
    FwRenderTarget* t = b->create_render_target("empty", 0, 0);
    // The backend refuses a texture without texels; the target still exists with null textures.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(GpuControl::call_count(host::gpu::GpuDeviceOp::kCreateTexture2d) - before, 2u);
    EXPECT_EQ(t->colour->width(), 0);
    t->release();
}

TEST_F(RenderBridgeTest, ClipRectangleSetsTheScissorAndResetsTheStencil) {
    FwRenderBridge* b = make_bridge();
    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(nullptr);
    // The arguments are x, y, width, height and the surface height, with y counted from the bottom
    // while the scissor counts from the top. So left = 10, right = 10 + 30 = 40, bottom = 100 - 20
    // = 80 and top = 80 - 40 = 40.
    b->set_clip_rect(10, 20, 30, 40, 100);
    ASSERT_NE(b->scissor_block, nullptr);
    const ScissorRect* s = b->scissor_block->scissor();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->left, 10);
    EXPECT_EQ(s->top, 40);
    EXPECT_EQ(s->right, 40);
    EXPECT_EQ(s->bottom, 80);
    // Setting the clip rectangle queues a draw by itself. With the scissor set it zeroes the
    // stencil inside the rectangle, before later batches are drawn.
    ASSERT_EQ(b->draw_count, 1);
    GpuControl::clear_log(immediate());
    b->end_pass_and_forget();
    EXPECT_EQ(draw_counts(), std::vector<uint32_t>{6}) << "two triangles of the quad";
    const auto& snaps = GpuControl::snapshots(immediate());
    ASSERT_EQ(snaps.size(), 1u);
    const auto& st = snaps[0].state;
    // The reset draw uses the bridge's own quad buffer, not the vertex stream, so it leaves the
    // last mapped ranges of the stream alone.
    EXPECT_EQ(st.vertex_buffers[0], device_->buffer(b->quads[0].vertices)->buffer);
    EXPECT_EQ(st.stencil_ref, 0u);
    EXPECT_EQ(st.scissor_count, 1u);
    EXPECT_EQ(st.scissors[0].left, 10);
    EXPECT_EQ(st.scissors[0].top, 40);
    EXPECT_EQ(st.scissors[0].right, 40);
    EXPECT_EQ(st.scissors[0].bottom, 80);
    ASSERT_NE(st.depth_stencil, nullptr);
    const auto& ds = st.depth_stencil->desc();
    EXPECT_TRUE(ds.stencil_enable);
    EXPECT_EQ(ds.front_face.stencil_func, 8u) << "always";
    EXPECT_EQ(ds.front_face.stencil_pass_op, 2u) << "zero";
    b->clear_scissor();
    EXPECT_EQ(b->scissor_block, nullptr);
    end_frame_scope();
}

TEST_F(RenderBridgeTest, ConstantBuffersAreWrittenOnlyWhenTheirKeyChanges) {
    FwRenderBridge* b = make_bridge();
    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(nullptr);
    float other[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float colour_a[4] = {1, 0, 0, 1}, colour_b[4] = {0, 1, 0, 1};
    FwRenderBatch batch = quad_batch(identity_, 7);
    batch.colour = colour_a;
    batch.colour_key = 3;
    b->draw_batch(batch);
    const ConstantBufferHandle first = b->pools[0].current;
    // Drawn again with both keys unchanged: the current buffers of pools 0 and 1 are bound again
    // and nothing is taken from the pools.
    b->draw_batch(batch);
    EXPECT_EQ(b->pools[0].in_flight_count, 1) << "same transform key: one buffer";
    EXPECT_EQ(b->pools[1].in_flight_count, 1);
    EXPECT_EQ(b->pools[0].current, first);
    ConstantBufferRecord* r = device_->constant_buffer(first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::memcmp(r->shadow(), identity_, 64), 0);

    // A colour key of the same XOR is the same colour; a different one writes a new buffer.
    FwRenderBatch second = quad_batch(other, 8);
    second.colour = colour_b;
    // The values are now colour_b but the key is still 3, so pool 1 keeps the buffer with
    // colour_a. The key decides, not the contents; a caller that changes values must change the
    // key as well.
    second.colour_key = 3;
    b->draw_batch(second);
    EXPECT_EQ(b->pools[0].in_flight_count, 2);
    EXPECT_EQ(b->pools[1].in_flight_count, 1);
    second.colour_key = 4;
    b->draw_batch(second);
    EXPECT_EQ(b->pools[1].in_flight_count, 2);
    float stored[4];
    std::memcpy(stored, device_->constant_buffer(b->pools[1].current)->shadow(), 16);
    EXPECT_EQ(stored[1], 1.0f);

    // The texture-size pool follows slot 3, else slot 2.
    FwNamedProxy* small = b->create_texture("s", 8, 4, 1, false);
    FwNamedProxy* large = b->create_texture("l", 32, 16, 1, false);
    FwRenderBatch sized = quad_batch(other, 8);
    sized.textures[2] = {small, 0};
    sized.textures[3] = {large, 0};
    // Both slots are filled and slot 3 wins. The key packs width and height as (32 << 16) | 16,
    // and the buffer holds the width first and 1 / height last.
    b->draw_batch(sized);
    EXPECT_EQ(b->last_size_key, (32u << 16) | 16u);
    float size_values[4];
    std::memcpy(size_values, device_->constant_buffer(b->pools[2].current)->shadow(), 16);
    EXPECT_EQ(size_values[0], 32.0f);
    EXPECT_EQ(size_values[3], 1.0f / 16.0f);
    // With slot 3 empty the size comes from slot 2, the 8 x 4 texture. The key changes with it, so
    // a new buffer is written.
    sized.textures[3] = {nullptr, 0};
    b->draw_batch(sized);
    EXPECT_EQ(b->last_size_key, (8u << 16) | 4u);

    // Parameters go behind the 16-byte head.
    const float params[3] = {5, 6, 7};
    sized.parameters = params;
    sized.parameter_count = 3;
    sized.parameter_key = 11;
    b->draw_batch(sized);
    // Seven floats are 28 bytes: four of head and three of parameters. The first parameter is
    // therefore at index 4 and the third at index 6.
    float head_and_params[7];
    std::memcpy(head_and_params, device_->constant_buffer(b->pools[3].current)->shadow(), 28);
    EXPECT_EQ(head_and_params[4], 5.0f);
    EXPECT_EQ(head_and_params[6], 7.0f);

    GpuControl::clear_log(immediate());
    b->end_pass_and_forget();
    // One draw for each of the seven draw_batch calls above. Sharing a constant buffer does not
    // merge draws.
    EXPECT_EQ(draw_counts().size(), 7u);
    for (uint32_t c : draw_counts()) EXPECT_EQ(c, 6u);

    // The next frame returns every buffer of the last one.
    device_->present(&window_, nullptr);
    b->begin_frame();
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(b->pools[k].in_flight_count, 0) << k;
        EXPECT_EQ(b->pools[k].free_count, 128) << k;
    }
    small->release();
    large->release();
    end_frame_scope();
}

TEST_F(RenderBridgeTest, FirstIndexAndVertexOffsetFollowTheLastMappedRanges) {
    FwRenderBridge* b = make_bridge();
    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(nullptr);
    ASSERT_NE(b->map_indices(100), nullptr);  // the next range starts at byte 100 = index 50
    b->unmap_indices();
    // The quad's indices are mapped behind the 100 bytes above, so its range starts at index 50
    // and the draw at 50 + 3 = 53. Its vertices are the first range of a fresh stream and start at
    // byte 0, so the bound offset is the batch's 40.
    FwRenderBatch batch = quad_batch(identity_, 1);
    batch.first_index = 3;
    batch.vertex_offset = 40;
    b->draw_batch(batch);
    GpuControl::clear_log(immediate());
    b->end_pass();
    const auto& calls = GpuControl::calls(immediate());
    // The log holds other calls of the flush too. The flag makes the test fail if no indexed draw
    // is among them, where the loop alone would pass.
    bool found = false;
    for (const auto& c : calls)
        if (c.op == GpuCallOp::kDrawIndexed) {
            EXPECT_EQ(c.start, 53u) << "index range start / 2 + the batch's first index";
            found = true;
        }
    EXPECT_TRUE(found);
    const auto& snaps = GpuControl::snapshots(immediate());
    ASSERT_FALSE(snaps.empty());
    EXPECT_EQ(snaps.back().state.vertex_offsets[0], 40u);
    EXPECT_EQ(snaps.back().state.vertex_strides[0], kFwVertexStride);
    end_frame_scope();
}

TEST_F(RenderBridgeTest, StreamRestartsAtZeroAndRefusesOversizedRequests) {
    FwRenderBridge* b = make_bridge();
    // Leaves 64 bytes at the end of the stream. The next request of 128 does not fit there and is
    // not split: it starts again at byte 0, and the write offset becomes 128.
    ASSERT_NE(b->map_vertices(kFwVertexStreamBytes - 64), nullptr);
    b->unmap_vertices();
    EXPECT_EQ(b->vertex_stream->write_offset, kFwVertexStreamBytes - 64);
    ASSERT_NE(b->map_vertices(128), nullptr) << "does not fit behind the last range";
    b->unmap_vertices();
    EXPECT_EQ(b->vertex_stream->last_offset, 0u);
    EXPECT_EQ(b->vertex_stream->write_offset, 128u);
    // One index more than the whole stream can hold. Starting again at zero cannot help, so the
    // answer is null.
    EXPECT_EQ(b->map_indices(kFwIndexStreamBytes + 2), nullptr) << "above the capacity";
}

TEST_F(RenderBridgeTest, MissingProgramLeavesAnEmptyEntryThatTheFlushSkips) {
    // Replaces the fixture's library with one built without some programs. The list and the global
    // pointer are cleared with the release so that neither keeps the old library, and the swap
    // comes before make_bridge because programs are looked up during construction.
    ShaderLibrary::release(device_, libraries_[0]);
    libraries_.clear();
    g_render_system.shader_library = nullptr;
    ASSERT_GE(load_library(ui_library_writer(false)), 0);
    FwRenderBridge* b = make_bridge();
    EXPECT_NE(b->programs[0].program, 0u);
    EXPECT_EQ(b->programs[1].program, 0u);
    EXPECT_EQ(b->program_records[1], -1);
    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(nullptr);
    FwRenderBatch batch = quad_batch(identity_, 1);
    batch.program = 1;
    // The draw with the empty program still takes a place in the pass, but its entry is null. That
    // is why draw_count is 2 below while the flush sends one draw.
    b->draw_batch(batch);
    batch.program = 0;
    b->draw_batch(batch);
    EXPECT_EQ(b->draw_count, 2);
    EXPECT_EQ(b->draws[0], nullptr);
    GpuControl::clear_log(immediate());
    b->end_pass();
    EXPECT_EQ(draw_counts(), std::vector<uint32_t>{6});
    end_frame_scope();
}

TEST_F(RenderBridgeTest, DrawPastTheLimitSubmitsThePassAndGoesOn) {
    FwRenderBridge* b = make_bridge();
    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(nullptr);
    // One batch is drawn over and over with the same transform key, so it takes a single buffer
    // from pool 0 and the test meets the draw limit, not the pool limit.
    FwRenderBatch batch = quad_batch(identity_, 1);
    GpuControl::clear_log(immediate());
    for (int32_t i = 0; i < kFwMaxDraws; ++i) b->draw_batch(batch);
    EXPECT_EQ(b->draw_count, kFwMaxDraws);
    EXPECT_TRUE(draw_counts().empty());
    // The pass is full, so this call first submits it and then queues its own draw in a new pass,
    // which leaves draw_count at 1.
    b->draw_batch(batch);
    EXPECT_EQ(draw_counts().size(), static_cast<size_t>(kFwMaxDraws)) << "the full pass went out";
    EXPECT_EQ(b->draw_count, 1);
    b->end_pass();
    EXPECT_EQ(draw_counts().size(), static_cast<size_t>(kFwMaxDraws + 1));
    end_frame_scope();
}

TEST_F(RenderBridgeTest, DrawsWithoutAFrameArenaAreDropped) {
    FwRenderBridge* b = make_bridge();
    // set_frame_arena is left out on purpose. No pass can be opened without an arena, and the draw
    // is counted in dropped_draws instead of draw_count.
    b->begin_frame();
    b->set_render_target(nullptr);
    EXPECT_EQ(b->current_pass, nullptr);
    FwRenderBatch batch{};
    b->draw_batch(batch);
    EXPECT_EQ(b->draw_count, 0);
    EXPECT_EQ(b->dropped_draws, 1u);
}

// A pool hands out its 128 buffers once a frame: the 129th take of a frame is refused, and the
// frame's buffers come back once another frame recycles them.
TEST_F(RenderBridgeTest, AnExhaustedPoolRefusesUntilTheNextFrame) {
    FwRenderBridge* b = make_bridge();
    FwConstantBufferPool& pool = b->pools[0];
    ConstantBufferHandle h = kNoConstantBuffer;
    for (int32_t i = 0; i < kFwPoolSize; ++i) ASSERT_TRUE(pool.take(1, &h)) << i;
    const ConstantBufferHandle last = h;
    EXPECT_FALSE(pool.take(1, &h));
    EXPECT_EQ(h, last) << "nothing taken";
    // The number is the frame. Buffers taken in frame 1 stay in flight while recycle is called
    // with 1 and become free with 2, so constants of a frame still being built are not
    // overwritten.
    pool.recycle(1);
    EXPECT_FALSE(pool.take(1, &h)) << "the same frame gets none back";
    pool.recycle(2);
    EXPECT_TRUE(pool.take(2, &h));
}

// A frame whose batches change their constants past a pool's buffers leaves those batches out,
// each counted, and reports it once; the batches before them are drawn.
TEST_F(RenderBridgeTest, DrawsPastAFramesConstantBuffersAreLeftOut) {
    FwRenderBridge* b = make_bridge();
    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(nullptr);
    testing::internal::CaptureStderr();
    // The keys run from 1 to 130 and no two are equal, so each batch needs a transform buffer of
    // its own. The first 128 get one and the last two are dropped.
    for (uint32_t i = 0; i < kFwPoolSize + 2; ++i) {
        FwRenderBatch batch = quad_batch(identity_, i + 1);
        b->draw_batch(batch);
    }
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b->draw_count, kFwPoolSize);
    EXPECT_EQ(b->dropped_draws, 2u);
    EXPECT_NE(reported.find("a frame changed its draw constants more than 128 times"), std::string::npos) << reported;
    // Looks for the phrase again from one character behind its first place. Two draws were left
    // out, but the report must not appear twice.
    EXPECT_EQ(reported.find("reported once", reported.find("reported once") + 1), std::string::npos) << reported;
    b->end_pass();
    end_frame_scope();
}

// Live objects other than state objects: those are the device's shared caches, kept until the
// device goes (the device fixture checks that nothing is left then).
int64_t live_resources() {
    using K = host::gpu::GpuObjectKind;
    return GpuControl::live_objects() - GpuControl::live_objects(K::kBlendState) -
           GpuControl::live_objects(K::kDepthStencilState) - GpuControl::live_objects(K::kRasterizerState) -
           GpuControl::live_objects(K::kSamplerState);
}

TEST_F(RenderBridgeTest, NoDeviceObjectOutlivesTheBridge) {
    // Released objects can wait for later frames before they go. Running frames here and again
    // after the release keeps such waiting objects out of both counts.
    run_frames();
    const int64_t before = live_resources();
    FwRenderBridge* b = make_bridge();
    FwRenderTarget* t = b->create_render_target("rt", 16, 16);
    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(t);
    FwRenderBatch batch = quad_batch(identity_, 1);
    b->draw_batch(batch);
    // Brings the bridge's quad buffers into use, so they are covered by the count as well.
    b->set_clip_rect(0, 0, 4, 4, 16);
    b->end_pass_and_forget();
    end_frame_scope();
    // Shows that the bridge did create resources; otherwise equal counts at the end would prove
    // nothing.
    EXPECT_GT(live_resources(), before);
    t->release();
    b->release();
    bridge_ = nullptr;
    run_frames();
    EXPECT_EQ(live_resources(), before);
}

TEST_F(RenderBridgeTest, ResourceProxyAnswersTheReloadedTexture) {
    FwRenderBridge* b = make_bridge();
    FwNamedProxy* first = b->create_texture("first", 32, 8, 1, false);
    FwNamedProxy* second = b->create_texture("second", 4, 4, 1, false);
    NamedResource resource{StringPool::instance().intern("ui/logo"), first->texture_handle()};
    // The proxy refers to the resource and asks it for the texture on each call, so the resource
    // must outlive the proxy. It lives on the stack here and the proxy is released first.
    FwNamedProxy* proxy = fw_new<FwNamedProxy>(&resource, device_);
    EXPECT_EQ(proxy->texture_handle(), first->texture_handle());
    EXPECT_EQ(proxy->width(), 32);
    EXPECT_EQ(proxy->height(), 8);
    EXPECT_STREQ(proxy->name()->c_str(), "ui/logo");
    EXPECT_FALSE(proxy->owns_texture());
    resource.texture = second->texture_handle();  // reloaded into another texture
    EXPECT_EQ(proxy->texture_handle(), second->texture_handle());
    proxy->release();
    EXPECT_NE(device_->texture(second->texture_handle()), nullptr) << "a resource proxy owns no texture";
    // Gives back the name reference taken by intern; the proxy's release does not do it.
    name_release(resource.name);
    first->release();
    second->release();
}

TEST_F(RenderBridgeTest, TextureRegionUpdateCopiesThroughATemporaryTexture) {
    FwRenderBridge* b = make_bridge();
    FwNamedProxy* t = b->create_texture("atlas", 16, 8, 1, false);
    ASSERT_NE(t, nullptr);
    // 4 x 4 pixels of four bytes each, tightly packed, as the update below expects.
    std::vector<uint32_t> pixels(16, 0xFF00FF00u);
    GpuControl::clear_log(immediate());
    const uint32_t pending = device_->immediate->pending_release_count;
    b->update_texture(t, 2, 2, 4, 4, pixels.data());
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopySubresourceRegion), 1u);
    for (const auto& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kCopySubresourceRegion) {
            EXPECT_EQ(c.args[0], 2u);
            EXPECT_EQ(c.args[1], 2u);
            EXPECT_EQ(c.objects[0], device_->texture(t->texture_handle())->resource);
        }
    EXPECT_EQ(device_->immediate->pending_release_count, pending + 1) << "the temporary goes after the frame";
    // 14 + 4 = 18 is past the width of 16. The region is refused as a whole, not clipped, so the
    // copy count stays at 1.
    b->update_texture(t, 14, 0, 4, 4, pixels.data());  // past the right edge: refused
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopySubresourceRegion), 1u);
    t->release();
}

// A canvas host's text reaches the device: the atlas texture is made and its glyphs copied in,
// the glyphs go out as one indexed draw, and the atlas goes with the bridge.
TEST_F(RenderBridgeTest, CanvasTextIsOneIndexedDrawFromTheGlyphAtlas) {
    run_frames();
    const int64_t before = live_resources();
    // The face lives on the stack and is registered by pointer, so it must be removed from
    // font_faces before the test returns. The text element finds it through the style name, which
    // has to be the same string.
    FixedMetricFace face;
    font_faces::add("device text", &face);
    FwRenderBridge* b = make_bridge();
    FwCanvas* canvas = fw_new<FwCanvas>();
    FwTextElement* t = fw_new<FwTextElement>();
    t->text = "Hi";
    t->font_size = 16.0f;
    t->style_name = fw_symbol_from_name("device text");
    canvas->add_child(t);
    // The canvas holds its own reference from add_child, so the test can drop its one now.
    t->release();
    FwCanvasHost* host = fw_new<FwCanvasHost>(canvas);
    host->set_size(1920, 1080);
    host->attach_bridge(b);

    begin_frame_scope();
    b->set_frame_arena(&frame_);
    b->begin_frame();
    b->set_render_target(nullptr);
    GpuControl::clear_log(immediate());
    // Copies the glyphs into the atlas at once, both in a single copy, but just queues the draw.
    // The indexed draw shows up after end_pass_and_forget: 2 glyphs x 6 indices = 12.
    host->draw(0);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopySubresourceRegion), 1u);
    b->end_pass_and_forget();
    EXPECT_EQ(draw_counts(), std::vector<uint32_t>{12}) << "two glyphs of two triangles";
    FwGlyphAtlas* atlas = fw_glyph_atlas(b);
    ASSERT_NE(atlas->texture.get(), nullptr);
    const TextureInfo info = device_->texture_info(atlas->texture->texture_handle());
    EXPECT_EQ(info.width, 1024u);
    EXPECT_EQ(info.height, 1024u);
    end_frame_scope();

    // The host lets go of the canvas and is released before the bridge it is attached to. The
    // atlas belongs to the bridge and goes with it, which the final count checks.
    host->detach_root();
    host->release();
    canvas->release();
    b->release();
    bridge_ = nullptr;
    font_faces::remove("device text");
    run_frames();
    EXPECT_EQ(live_resources(), before);
}

TEST(FwStreams, MemoryTextStreamStopsAtItsEnd) {
    const char text[] = "abcdef";
    // The length is 6, without the terminator. Reads of 4 give 4, then the remaining 2, then 0,
    // and the position stays at 6. The results are compared by length because the stream reports a
    // count.
    FwMemoryTextStream s{text, 6, 0};
    char buffer[8] = {};
    EXPECT_EQ(s.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(s.read(buffer, 4), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(s.read(buffer, 4), 0);
    EXPECT_EQ(s.position, 6);
}

TEST_F(RenderBridgeTest, ViewportFollowsTheOverrideRectangle) {
    FwViewport v = fw_viewport(device_);
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 720);
    device_->immediate->back_buffer_viewport = {10, 20, 640, 360, 0, 1};
    // The rectangle takes effect through this flag; while it is 0 the viewport is the whole 1280 x
    // 720 back buffer. It is cleared again at the end so that teardown runs without the override.
    device_->immediate->back_buffer_viewport_active = 1;
    v = fw_viewport(device_);
    EXPECT_EQ(v.x, 10);
    EXPECT_EQ(v.y, 20);
    EXPECT_EQ(v.width, 640);
    EXPECT_EQ(v.height, 360);
    device_->immediate->back_buffer_viewport_active = 0;
}

}  // namespace
