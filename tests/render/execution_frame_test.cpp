// Per-frame helpers: the dynamic buffer, the upload ring and named buffers, the GPU frame timer,
// the render-scale controller, the state presets, constant blocks and the tinted pass.
#include <memory>

#include "render/constant_blocks.h"
#include "render/dynamic_gpu_buffer.h"
#include "render/gpu_timer.h"
#include "render/render_scale.h"
#include "render/render_state_presets.h"
#include "render/tinted_pass.h"
#include "render/upload_ring.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

class FrameTest : public ExecutionTest {};

// The buffer holds 96 bytes, so three reservations of 32 fill it to the last byte and the fourth
// has to start over at offset 0. Starting over must hand out new memory, because the GPU may still
// be reading the first bytes.
TEST_F(FrameTest, DynamicBufferWrapsWithDiscardAndRefusesOversizedRequests) {
    DynamicGpuBuffer b(device_, test_name("dyn"), kBufferVertex, 96, 0);
    ASSERT_NE(b.buffer.value, 0);
    gpu::GpuBuffer* gpu_buffer = device_->buffer(b.buffer)->buffer;
    auto* first = static_cast<uint8_t*>(b.reserve(ctx(), 32));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x11, 32);  // data of a frame still in flight
    b.unmap(ctx());
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_NE(b.reserve(ctx(), 32), nullptr);
        b.unmap(ctx());
    }
    EXPECT_EQ(b.write_offset, 96u);  // exactly full: no wrap yet
    EXPECT_EQ(b.last_offset, 64u);
    const uint32_t version = gpu_buffer->subresource(0).version;
    // Clearing the log here makes entry 0 the map issued by the wrapping reservation.
    GpuControl::clear_log(immediate());
    auto* wrapped = static_cast<uint8_t*>(b.reserve(ctx(), 32));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(b.last_offset, 0u);
    EXPECT_EQ(b.write_offset, 32u);
    EXPECT_EQ(b.reuse_frame, device_->release_frame());
    EXPECT_EQ(GpuControl::calls(immediate())[0].op, GpuCallOp::kMap);
    EXPECT_EQ(GpuControl::calls(immediate())[0].args[0], gpu::kMapWriteDiscard);
    EXPECT_GT(gpu_buffer->subresource(0).version, version);  // fresh memory, the old bytes untouched
    std::memset(wrapped, 0x22, 32);
    b.unmap(ctx());

    EXPECT_EQ(b.reserve(ctx(), 97), nullptr);  // larger than the buffer
    EXPECT_EQ(b.write_offset, 32u);
    // Starting over while a reservation is still mapped would overwrite it: refused.
    ASSERT_NE(b.reserve(ctx(), 48), nullptr);
    // The 48 bytes above moved the position from 32 to 80. Another 32 would end at 112, past the
    // 96 available, so this request could only be met by starting over.
    EXPECT_EQ(b.reserve(ctx(), 32), nullptr);
    b.unmap(ctx());
    // A zero-byte reservation maps the rest of the buffer and leaves the position alone.
    const uint32_t before = b.write_offset;
    ASSERT_NE(b.reserve(ctx(), 0), nullptr);
    EXPECT_EQ(b.write_offset, before);
    EXPECT_EQ(b.range.size, 96u - before);
    b.unmap(ctx());
}

// Asked for three segments of 40 bytes, the buffer rounds each one up to 64, which gives 192 bytes
// in total. The steps between segments use the rounded size.
TEST_F(FrameTest, NamedBufferSegmentsWrapAround) {
    NamedBuffer nb;
    nb.create(device_, 40, 3, kBufferShaderResource | kBufferRaw, "skin matrices", BufferFormatDesc{0, 0, 0});
    ASSERT_NE(nb.buffer.value, 0);
    EXPECT_EQ(device_->buffer(nb.buffer)->size, 3u * 64u);
    EXPECT_STREQ(nb.name, "skin matrices");
    nb.used = 12;
    EXPECT_EQ(nb.advance(), 12u);
    EXPECT_EQ(nb.segment_offset, 64u);
    // Two more steps go from 64 to 128 and then back to 0, because there are only three segments.
    nb.advance();
    nb.advance();
    EXPECT_EQ(nb.segment_offset, 0u);
    ASSERT_NE(nb.map(ctx()), nullptr);
    EXPECT_EQ(nb.mapped_size, 64u);
    ctx().unmap_buffer(&nb.range, nb.buffer);
    nb.destroy(device_);
}

// One push as the ring placed it. Offsets are comparable only between spans with the same
// node_buffer, because each node of the ring has a buffer of its own.
struct Span {
    uint64_t frame, node_buffer, offset, size;
};

// Records where each push landed and compares it with the pushes of the same frame and the frame
// before. Those bytes may still be read by the GPU, so an overlap would mean that the ring
// overwrote live data.
TEST_F(FrameTest, UploadRingNeverHandsOutBytesOfTheLastTwoFrames) {
    UploadRing head{};
    ASSERT_TRUE(UploadRing::init_node(&head, device_, 256, kBufferVertex));
    std::vector<Span> spans;
    uint8_t bytes[200] = {};
    // The values 1, 100 and 130 are no multiples of 16 and so exercise the rounding. Frames 0 and
    // 1 together take 128 + 224 = 352 bytes, more than the first node holds.
    const uint32_t sizes[] = {48, 64, 16, 100, 32, 80, 1, 130};
    for (uint64_t frame = 0; frame < 40; ++frame) {
        for (uint32_t k = 0; k < 3; ++k) {
            // Three steps per frame through eight entries start neighbouring frames at different
            // sizes: frame 2 pushes entries 6, 7 and 0, that is 1, 130 and 48 bytes. The pattern
            // repeats after eight frames.
            const uint32_t size = sizes[(frame * 3 + k) % 8];
            BufferRange r = head.push(ctx(), bytes, size);
            ASSERT_NE(r.word & 0x10000, 0u);
            // The low 16 bits of the word name the buffer and the high 32 bits give the offset.
            // The size is rounded up to 16 so that padding counts as taken: 100 becomes 112 and 1
            // becomes 16.
            const Span s{frame, r.word & 0xFFFF, r.word >> 32, (size + 15u) & ~15u};
            for (const Span& o : spans) {
                // Spans two or more frames old may be reused and are skipped. Adding 1 to the old
                // frame, not subtracting from the current one, keeps the unsigned comparison right
                // in frame 0.
                if (o.node_buffer != s.node_buffer || o.frame + 1 < frame) continue;
                const bool overlap = s.offset < o.offset + o.size && o.offset < s.offset + s.size;
                ASSERT_FALSE(overlap) << "frame " << frame << " reuses bytes of frame " << o.frame;
            }
            spans.push_back(s);
        }
        head.end_frame(device_);
    }
    UploadRing::destroy(&head, device_);
}

TEST_F(FrameTest, UploadRingGrowsAndRetiresSpareNodes) {
    UploadRing head{};
    ASSERT_TRUE(UploadRing::init_node(&head, device_, 64, kBufferVertex));
    std::vector<uint8_t> big(100, 7);
    const BufferRange r = head.push(ctx(), big.data(), 100);
    ASSERT_NE(head.next, nullptr);
    // A new node starts from four times the request, 400 bytes. The second term is (400 + 8388607)
    // mod 8388608 = 399, which makes 799.
    EXPECT_EQ(head.next->capacity, 400u + (400u + 8388607u) % 8388608u);  // 799
    EXPECT_EQ(r.word & 0xFFFF, head.next->buffer.value);
    for (uint32_t f = 0; f < UploadRing::kRetireFrames - 1; ++f) head.end_frame(device_);
    ASSERT_NE(head.next, nullptr);  // the pushed data is protected for two frame ends, then idle
    // The node may go at either of the next two frame ends; the loop stops once it has gone.
    for (uint32_t f = 0; f < 2 && head.next; ++f) head.end_frame(device_);
    EXPECT_EQ(head.next, nullptr);

    head.push(ctx(), big.data(), 100);
    // The push above has grown the chain again. Marked dirty, it drops the spare node within three
    // frame ends, while the unmarked one above lasted at least kRetireFrames.
    head.mark_chain_dirty();
    head.end_frame(device_);
    head.end_frame(device_);
    head.end_frame(device_);
    EXPECT_EQ(head.next, nullptr);
    // One- and two-byte pushes get a node that holds them, and only one.
    UploadRing tiny{};
    ASSERT_TRUE(UploadRing::init_node(&tiny, device_, 16, kBufferVertex));
    const uint8_t two[2] = {1, 2};
    EXPECT_NE(tiny.push(ctx(), two, 1).word, 0u);
    EXPECT_NE(tiny.push(ctx(), two, 2).word, 0u);
    ASSERT_NE(tiny.next, nullptr);
    EXPECT_EQ(tiny.next->next, nullptr);
    UploadRing::destroy(&tiny, device_);
    UploadRing::destroy(&head, device_);
}

TEST_F(FrameTest, UploadRingHoldsBytesToTheEndOfTheFrameAfterTheirUpload) {
    UploadRing head{};
    ASSERT_TRUE(UploadRing::init_node(&head, device_, 256, kBufferVertex));
    uint8_t bytes[300] = {};
    head.push(ctx(), bytes, 32);
    // A caller keeps these two counters with its pushed bytes and passes them back later. With
    // frames_ended at N, the bytes hold at N and N + 1 and are given up at N + 2.
    const uint64_t frames = head.frames_ended;
    const uint32_t setup = head.setups;
    EXPECT_TRUE(head.still_holds(&head, frames, setup)) << "the frame of the upload";
    head.end_frame(device_);
    EXPECT_TRUE(head.still_holds(&head, frames, setup)) << "the frame after";
    head.end_frame(device_);
    EXPECT_FALSE(head.still_holds(&head, frames, setup)) << "two frames on the bytes may be handed out again";

    // Bytes in a second node of the chain; a pointer that is no node of the chain holds nothing.
    head.push(ctx(), bytes, 300);
    ASSERT_NE(head.next, nullptr);
    EXPECT_TRUE(head.still_holds(head.next, head.frames_ended, head.setups));
    UploadRing other{};
    EXPECT_FALSE(head.still_holds(&other, head.frames_ended, head.setups));
    // A ring set up again holds nothing of what it held before.
    const uint64_t now = head.frames_ended;
    UploadRing::destroy(&head, device_);
    ASSERT_TRUE(UploadRing::init_node(&head, device_, 256, kBufferVertex));
    // The node address is the same as before, so the pointer cannot reveal the new set-up. The
    // set-up count passed here is still the one from the first init_node.
    EXPECT_FALSE(head.still_holds(&head, now, setup));
    UploadRing::destroy(&head, device_);
}

// At 1 MHz one tick is a microsecond. The clock moves 100, then 4000 inside the scaled section,
// then 900, so the frame takes 5000 ticks and the scaled part 4000.
TEST_F(FrameTest, TimerReadsTheOldestSlotOnceItsQueriesAreReady) {
    GpuControl::set_gpu_frequency(1000000);
    // One poll has to fail before results arrive, which is why the first collect below returns
    // false and the second succeeds.
    GpuControl::set_query_latency(1);
    GpuFrameTimer timer;
    timer.issue(ctx(), 0);
    timer.issue(ctx(), 1);
    GpuControl::advance_gpu_clock(100);
    timer.begin_scaled(ctx(), 0.5f);
    GpuControl::advance_gpu_clock(4000);
    timer.end_scaled(ctx());
    GpuControl::advance_gpu_clock(900);
    timer.issue(ctx(), 2);
    device_->immediate->finish_frame();  // ends the interval query
    timer.advance();
    timer.advance();  // the slot just recorded is now the oldest
    GpuFrameTiming t{};
    EXPECT_FALSE(timer.collect(ctx(), &t));  // not ready yet: nothing reset
    EXPECT_FLOAT_EQ(timer.slots[0].scale_used, 0.5f);
    ASSERT_TRUE(timer.collect(ctx(), &t));
    EXPECT_FLOAT_EQ(t.frame_ms, 5.0f);   // 5000 ticks at 1 MHz
    EXPECT_FLOAT_EQ(t.scaled_ms, 4.0f);
    EXPECT_FLOAT_EQ(t.scale_used, 0.5f);
    EXPECT_FLOAT_EQ(timer.slots[0].scale_used, 0.0f);
    EXPECT_FALSE(timer.collect(ctx(), &t));  // slot consumed: no frequency any more
}

TEST(RenderScale, SizesFloorsAndForcedUpdates) {
    // The first six fields are inputs and the last three the expected result. Mode 1 narrows the
    // width alone; mode 2 shrinks both sides by the square root of the scale, so the returned
    // scale is a share of the pixels.
    struct Case {
        int32_t mode;
        uint16_t w, h;
        float budget, frame_ms, scaled_ms;
        uint16_t out_w, out_h;
        float scale;
    };
    // Budget max(b, 4) - 0.5 - min(0, d) against scaled cost per unit scale.
    const Case cases[] = {
        {1, 1920, 1080, 4.5f, 8.0f, 8.0f, 960, 1080, 0.5f},   // 4.0 of 8.0 per unit: 0.5
        {2, 1920, 1080, 4.5f, 8.0f, 8.0f, 1356, 760, 0.5f},
        {2, 1920, 1080, 4.5f, 80.0f, 80.0f, 960, 540, 0.25f},  // floor 960 x 540 / p
        {2, 3840, 2160, 4.5f, 400.0f, 400.0f, 1280, 720, 1280.0f * 720.0f / (3840.0f * 2160.0f)},
        {2, 1920, 1080, 100.0f, 8.0f, 8.0f, 1920, 1080, 1.0f},
    };
    // In the first two rows the budget is 4.5 - 0.5 = 4.0 against a cost of 8.0, a scale of 0.5.
    // Mode 2 then gets 1920 x 0.707 = 1357.6, cut to 1356, and 1080 x 0.707 = 763.7, cut to 760.
    // Row three asks for 4 / 80 = 0.05 but stops at the floor; in the last row 99.5 / 8 is capped
    // at 1.
    for (const Case& c : cases) {
        RenderScaleController rs;
        rs.mode = c.mode;
        RenderSize size{0, c.w, 0, c.h};
        RenderOutputSource out{{0, 0}, {c.w, c.h}, 0};
        RenderTimingInput t{c.budget, {c.frame_ms, c.scaled_ms, 0, 1.0f}, 1};
        // The size goes in as the full output and comes back scaled. The last argument forces the
        // update, so one call gives the unsmoothed target.
        const float s = rs.update(&size, out, t, false, true);
        EXPECT_NEAR(s, c.scale, 1e-5f) << c.mode << " " << c.w;
        EXPECT_EQ(size.width, c.out_w);
        EXPECT_EQ(size.height, c.out_h);
    }
    // Unforced growth is smoothed; a forced update and the two after it are not.
    RenderScaleController rs;
    rs.mode = 1;
    rs.smoothed_scale = 0.5f;
    RenderOutputSource out{{0, 0}, {1920, 1080}, 0};
    RenderTimingInput fast{100.0f, {1.0f, 1.0f, 0, 1.0f}, 1};
    RenderSize size{0, 1920, 0, 1080};
    EXPECT_NEAR(rs.update(&size, out, fast, false, false), 0.525f, 1e-5f);  // min(0.5 x 1.05, 0.55)
    // The starting point is put back before the next check, so that no call builds on the scale
    // the one before it reached.
    rs.smoothed_scale = 0.5f;
    size = {0, 1920, 0, 1080};
    EXPECT_FLOAT_EQ(rs.update(&size, out, fast, false, true), 1.0f);
    for (int i = 0; i < 2; ++i) {
        rs.smoothed_scale = 0.5f;
        size = {0, 1920, 0, 1080};
        EXPECT_FLOAT_EQ(rs.update(&size, out, fast, false, false), 1.0f) << i;
    }
    rs.smoothed_scale = 0.5f;
    EXPECT_LT(rs.update(&size, out, fast, false, false), 1.0f);
    rs.mode = 0;
    EXPECT_FLOAT_EQ(rs.update(&size, out, fast, false, false), 1.0f);
}

TEST_F(FrameTest, PresetsShareEqualStates) {
    RenderStatePresets* b = RenderStatePresets::build(device_);
    // Blocks hold keys into the device's state tables, so equal keys mean one shared state object.
    auto blend = [&](uint32_t i) { return kKeyBlend.get(b->blocks[i]->key); };
    EXPECT_EQ(blend(1), blend(3));
    EXPECT_NE(blend(1), blend(2));
    EXPECT_NE(blend(8), 0u);
    // Key fields count from 1, with 0 for no state, so the table index is the key minus 1.
    const BlendKeyValue& v = device_->blend_keys.value<BlendKeyValue>(static_cast<int32_t>(blend(8) - 1));
    gpu::BlendDesc d{};
    v.state->get_desc(&d);
    EXPECT_EQ(d.render_target[0].src_blend, gpu::kBlendSrcAlpha);
    EXPECT_EQ(d.render_target[0].dest_blend, gpu::kBlendInvSrcAlpha);
    RenderStatePresets::release();
    EXPECT_EQ(b->blocks[0], nullptr);

    RenderStateBlock** depth = DepthStatePresets::create(device_);
    // Presets 1 and 2 describe the same state and share its key; every other pair differs.
    uint32_t dk[DepthStatePresets::kCount];
    for (uint32_t i = 0; i < DepthStatePresets::kCount; ++i) dk[i] = kKeyDepthStencil.get(depth[i]->key);
    for (uint32_t i = 0; i < DepthStatePresets::kCount; ++i) {
        EXPECT_NE(dk[i], 0u) << i;
        for (uint32_t j = i + 1; j < DepthStatePresets::kCount; ++j) {
            if (i == 1 && j == 2) {
                EXPECT_EQ(dk[i], dk[j]);
            } else {
                EXPECT_NE(dk[i], dk[j]) << i << " " << j;
            }
        }
    }
    const uint32_t d0 = dk[0];
    const auto& ds = device_->depth_stencil_keys.value<DepthStencilKeyValue>(static_cast<int32_t>(d0 - 1));
    gpu::DepthStencilDesc dd{};
    ds.state->get_desc(&dd);
    EXPECT_EQ(dd.depth_func, gpu::kComparisonGreaterEqual);
    EXPECT_EQ(dd.depth_write_mask, gpu::kDepthWriteAll);
    DepthStatePresets::release();

    RenderStateBlock** raster = RasterStatePresets::create(device_);
    EXPECT_EQ(kKeyRasterizer.get(raster[3]->key), kKeyRasterizer.get(raster[5]->key));
    const auto& rv = device_->rasterizers.value<RasterizerValue>(static_cast<int32_t>(kKeyRasterizer.get(raster[4]->key) - 1));
    gpu::RasterizerDesc rd{};
    rv.variants[0]->get_desc(&rd);
    EXPECT_EQ(rd.fill_mode, gpu::kFillWireframe);
    EXPECT_EQ(rd.cull_mode, gpu::kCullNone);
    RasterStatePresets::release();
}

// Adds to the test library the technique that the tinted pass looks up, under the pass's own
// names. Its 16-byte constant buffer starts as zeros, so a tint of 1 seen later must come from the
// pass. Register 2 and image slot 0 are what the draw test checks in the bound state.
ShaderLibraryWriter tinted_writer() {
    ShaderLibraryWriter w = test_library_writer();
    std::vector<uint8_t> defaults(16, 0);
    const uint32_t cb = w.add_constant_buffer(0x85, defaults);
    ShaderLibraryWriter::Technique t;
    t.name = TintedFullscreenPass::kTechniqueName;
    t.passes = {{{0, 0}}};
    t.layouts = {{TintedFullscreenPass::kConstantBufferName, 2, cb, {{"tint", 0}}}};
    t.groups = {{TintedFullscreenPass::kResourceGroupName, 0, {{"Image", 0}, {"Mask", 1}}}};
    w.add_technique(t);
    return w;
}

TEST_F(FrameTest, ConstantBlocksAndResourceSetBindings) {
    ASSERT_EQ(load_library(tinted_writer()), 0);
    const ShaderLibrary* lib = shader_library_in_slot(device_, 0);
    const int32_t tech = lib->find_technique(TintedFullscreenPass::kTechniqueName);
    const ConstantBufferLayout* layout = ShaderLibrary::find_constant_buffer(device_, "Tint", tech, 0);
    ConstantBlock block;
    block.create(device_, layout, 0, nullptr);
    ASSERT_NE(block.handle, kNoConstantBuffer);
    EXPECT_NE(block.handle, lib->constant_buffer_handle(layout->buffer_index));  // private, not the library's
    EXPECT_EQ(block.size, 16u);
    EXPECT_STREQ(block.name, "Tint");
    EXPECT_EQ(block.data, device_->constant_buffer(block.handle)->shadow());
    block.release(device_);
    EXPECT_EQ(block.handle, kNoConstantBuffer);
    block.create(device_, nullptr, 0, nullptr);
    EXPECT_EQ(block.layout, nullptr);

    ResourceSetBinding set{};
    set.init(device_, ShaderLibrary::find_resource_slot("Source", tech, 0));
    ASSERT_NE(set.set, kNoResourceSet);
    EXPECT_EQ(set.count, 2u);
    EXPECT_EQ(device_->resource_set(set.set)->count, 2u);
    EXPECT_EQ(set.slot_by_name("mask"), 1);  // case folded
    EXPECT_EQ(set.slot_by_name("IMAGE"), 0);
    EXPECT_EQ(set.slot_by_name("other"), -1);
    set.release(device_);
    EXPECT_EQ(set.group, nullptr);
}

TEST_F(FrameTest, TintedPassUploadsTheTintAndDraws) {
    ASSERT_EQ(load_library(tinted_writer()), 0);
    const TextureHandle target = texture(kTextureRenderTarget | kTextureShaderResource);
    const TextureHandle source = texture();
    TintedFullscreenPass pass;
    pass.init(device_, target, source);
    ASSERT_NE(pass.draw, nullptr);
    ASSERT_NE(pass.pass, nullptr);
    EXPECT_EQ(pass.pass->colour_count, 1);
    EXPECT_EQ(pass.pass->kind, 3);
    GpuControl::clear_log(immediate());
    pass.run(ctx(), 0.0f);
    float tint[4];
    std::memcpy(tint, pass.constants.data, 16);
    EXPECT_FLOAT_EQ(tint[0], 1.0f);
    EXPECT_FLOAT_EQ(tint[3], 0.0f);
    // The tint is checked in the CPU copy and again in the GPU buffer, because filling the copy
    // without an upload would leave the shader with the old zeros.
    gpu::GpuBuffer* buffer = device_->constant_buffer(pass.constants.handle)->buffer;
    float uploaded[4];
    std::memcpy(uploaded, buffer->data(), 16);
    EXPECT_FLOAT_EQ(uploaded[1], 1.0f);
    EXPECT_FLOAT_EQ(uploaded[3], 0.0f);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDraw), 1u);
    const auto& snap = GpuControl::snapshots(immediate()).back().state;
    EXPECT_EQ(snap.render_targets[0], device_->texture(target)->target_view);
    EXPECT_EQ(snap.stages[gpu::kStagePixel].constant_buffers[2], buffer);
    EXPECT_EQ(snap.stages[gpu::kStagePixel].shader_resources[0], device_->texture(source)->shader_view);
    pass.release(device_);

    TintedFullscreenPass no_target;
    no_target.init(device_, kNoTexture, source);
    EXPECT_EQ(no_target.pass->colour_count, 0);
    no_target.release(device_);
}

}  // namespace
